// The key table that the keyboard operations type by: one line per key with
// the fields charCode, keyName, producesText, shift and virtualKeyCode,
// joined by ",".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace page {

// 134 lines joined by CR LF, none after the last. Shift, Control and Alt
// stand twice; a lookup finds the first.
extern const std::string_view kKeyTable;

// The comma key's line: its key name is the separator itself.
inline constexpr std::string_view kCommaKeyLine = "44,,,1,0,188";
inline constexpr std::string_view kEnterKeyLine = "13,Enter,1,0,13";

// The fields of one key-table line.
struct KeyTableLine {
  std::string charCode;
  std::string keyName;
  std::string producesText;  // "1": the key types its name (CR LF for Enter)
  std::string shift;         // "1": typed with shift, modifiers 8 unless given
  int32_t virtualKeyCode = 0;
};

// The fields of `line`: the comma line, or any text of exactly five fields;
// nothing for every other text. The code reads as a decimal integer, 0 when
// it is none.
std::optional<KeyTableLine> ReadKeyTableLine(std::string_view line);

// The line of one character ("," and CR LF included); empty when the table
// has no key of that name. Upper and lower case differ.
std::string LookupKeyTableLine(std::string_view character);

// The pause bounds of typing by the key table: 60 and 90 ms for values of 0
// or less, and in order, so that a shortest pause above the longest still
// gives a range.
struct PauseBounds {
  int32_t shortestMs = 0;
  int32_t longestMs = 0;
};
PauseBounds TypingPauseBounds(int32_t shortestMs, int32_t longestMs);

}  // namespace page
