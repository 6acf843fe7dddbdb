// The JSON tree's lenient parser: one pass over UTF-16 text with an explicit
// stack of open containers, so nesting depth costs no call stack. Keys may be
// unquoted, strings single- or double-quoted, empty array elements and a comma
// before a closing bracket are skipped, a comma may be missing after a nested
// container, and a second top-level container continues the root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/jsontree/json_node.h"

namespace foundation {

inline constexpr int32_t kParseOk = 0;
inline constexpr int32_t kParseNoText = -2;      // no root, or empty text
inline constexpr int32_t kParseNoMemory = -3;    // a node could not be made or stored
inline constexpr int32_t kParseMisplaced = -4;   // a character out of place
inline constexpr int32_t kParseUnclosed = -5;    // containers still open at the end
inline constexpr int32_t kParseBadToken = -6;    // a token that is no value
inline constexpr int32_t kParseOpenString = -7;  // the text ended inside a quoted string

// Reads `text` (up to its first NUL unit) into `root`, replacing what it held.
// `decodeUnicodeEscapes` turns "\u" and four hex digits into one unit;
// `containersOnly` skips text outside every container instead of reading it as
// a scalar root. On failure the root is left empty and `errorPosition` (when
// given) receives the unit index at which the parse stopped; it is 0 on success.
int32_t ParseText(JsonNode* root, std::u16string_view text, bool decodeUnicodeEscapes,
                  bool containersOnly, int32_t* errorPosition = nullptr);

// 0 null, 1 Double, 2 Int64, 3 Bool, -1 not a value (strings are told apart
// by their quotes before this is asked).
int32_t ClassifyToken(std::u16string_view token);
// Units of code 32 or below are ignored; a sign, digit or "." first, then
// digits, ".", "e", "E", "+", "-" with at most one point, one exponent mark and
// one later sign. A point, exponent mark or later sign makes it a Double.
bool IsNumberText(std::u16string_view token, bool* isDouble);
// Resolves backslash escapes in place. "\n" becomes CR LF unless it starts the
// text or follows a CR. A "\u" without four hex digits after it stays as it is.
void UnescapeInPlace(std::u16string& text, bool decodeUnicodeEscapes);

}  // namespace foundation
