// Cutting values out of received texts by their delimiters. Positions are
// 1-based byte positions in a code page 936 text, -1 means not found, and an
// extraction that fails gives the empty text; nothing reads outside the text,
// whatever the start.
//
// Two kinds of search lie underneath:
// - character search walks the text character by character (a byte with its
//   high bit set starts a two-byte character, and no match is tried at its
//   second byte); with ignore-case the ASCII letters match either case;
// - byte search compares exactly at every byte position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

// The first byte-exact occurrence of `sought` at or after `start` (0 counts as
// 1); with `ignoreCase` the letters A to Z match their lower case. -1 when
// either text is empty.
int FindText(std::string_view text, std::string_view sought, int start = 1,
             bool ignoreCase = false);

// The first byte-exact occurrence at or after `start` (below 1 counts as 1);
// -1 for an empty text, an empty sought text or a start past the end.
int FindTextFrom(std::string_view text, std::string_view sought, int start);

// The text between the first `left` at or after `start` and the first `right`
// after it, by character search. "#引号" (in code page 936) inside a delimiter
// stands for a double quote.
std::string ExtractBetween(std::string_view text, std::string_view left, std::string_view right,
                           int start = 1, bool ignoreCase = false);

inline constexpr int kReplaceAll = -1;

// Applies each find-and-replace pair in turn to the result of the one before:
// from `start` on, at most `count` non-overlapping matches (any negative count:
// all), letters matching either case unless `caseSensitive`. A replacement is
// never searched again; an empty find text changes nothing.
std::string ReplacePairs(std::string_view text,
                         const std::vector<std::pair<std::string_view, std::string_view>>& pairs,
                         int count = kReplaceAll, int start = 1, bool caseSensitive = false);

// The text between `left` and `right`: by default the first `left` from
// `start` (default 1) and the first `right` after it, by byte search. In
// `textMode` the search is by character, ignoring case. `backward` takes the
// last `right` within the text up to `start` (default its length) and the
// last `left` before it; `outermost` (looked at first) takes the first `left`
// of the whole text and its last `right`.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        std::optional<int> start = std::nullopt, bool textMode = false,
                        bool backward = false, bool outermost = false);

// Every byte after the last `delimiter` that lies before `start` (default the
// text's length, so one ending at the last character is not seen); `forward`
// takes the first one at or after `start` (default 1) instead. By character search.
std::string TextAfter(std::string_view text, std::string_view delimiter,
                      std::optional<int> start = std::nullopt, bool ignoreCase = false,
                      bool forward = false);

}  // namespace foundation
