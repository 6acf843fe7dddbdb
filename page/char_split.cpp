/*
 * Cuts a text into the pieces that typing sends one at a time, using either the code page 936
 * rules or UTF-8 lead bytes. Both splitters share one loop that asks a length rule at each
 * position and cuts there.
 */
#include "page/char_split.h"

#include <algorithm>
#include <cstdint>

#include "foundation/text.h"

namespace page {
namespace {

// Splits `bytes` into pieces whose lengths `lengthAt` gives by position.
template <typename LengthAt>
std::vector<std::string> SplitBy(std::string_view bytes, LengthAt lengthAt) {
  std::vector<std::string> characters;
  for (size_t at = 0; at < bytes.size();) {
    // A length that runs past the end is cut at the end. For example, lead 0xE4 with one byte left
    // gives a one-byte last piece.
    size_t length = std::min(lengthAt(at), bytes.size() - at);
    characters.emplace_back(bytes.substr(at, length));
    at += length;
  }
  return characters;
}

size_t Utf8SequenceLength(uint8_t lead) {
  // Bytes below 0xC0 stand alone, ASCII and stray continuation bytes alike. For example, 0xE4
  // falls under the 0xF0 test and gives 3.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return lead == 0xFE ? 7 : 8;
}

}  // namespace

std::vector<std::string> SplitCharsLocal(std::string_view text) {
  text = foundation::TextView(text);
  return SplitBy(text, [text](size_t at) -> size_t {
    // 0x80 itself is one byte; only bytes above it open a pair.
    if (static_cast<uint8_t>(text[at]) > 0x80) return 2;
    if (text.substr(at, 2) == "\r\n") return 2;
    return 1;
  });
}

std::vector<std::string> SplitCharsUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return SplitBy(
      bytes, [bytes](size_t at) { return Utf8SequenceLength(static_cast<uint8_t>(bytes[at])); });
}

}  // namespace page
