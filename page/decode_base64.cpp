/*
 * Decodes Base64 text with a chosen alphabet and pad character. It collects four 6-bit values per
 * group and writes three bytes for each full group. The pad ends the input, and its place in the
 * group fixes how many bytes the flushed last group keeps. The final length is clamped to the
 * bytes actually written.
 */
#include "page/decode_base64.h"

#include <algorithm>
#include <cstdint>

#include "foundation/base64.h"

namespace page {

namespace {

// The value of `c` in the standard alphabet, or -1.
int StandardValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeBase64(std::string_view text, std::string& alphabet, char pad) {
  if (alphabet.empty()) alphabet = foundation::kBase64Alphabet;
  if (alphabet.size() != 64) return {};
  if (pad == 0) pad = '=';
  if (text.empty()) return {};
  // The standard alphabet is read by arithmetic, with the pad checked only for non-alphabet
  // characters. Any other alphabet checks the pad first, so there a pad that is also in the
  // alphabet ends decoding.
  const bool standard = alphabet == foundation::kBase64Alphabet;

  std::string out;
  out.reserve(3 * (text.size() / 4) + 3);
  int slots[4] = {0, 0, 0, 0};
  int filled = 0;
  int groups = 0;
  int padPosition = 0;  // 1 to 4 once the pad character was met
  const auto writeGroup = [&] {
    // Four values give three bytes. For example, "TWFu" = 19,22,5,46 gives 77,97,110.
    out.push_back(static_cast<char>(slots[0] * 4 + slots[1] / 16));
    out.push_back(static_cast<char>((slots[1] * 16 + slots[2] / 4) % 256));
    out.push_back(static_cast<char>((slots[2] * 64 + slots[3]) % 256));
    ++groups;
    std::fill(std::begin(slots), std::end(slots), 0);
    filled = 0;
  };
  for (const char c : text) {
    int value = -1;
    if (standard) {
      value = StandardValue(static_cast<unsigned char>(c));
      if (value < 0 && c == pad) {
        padPosition = filled + 1;
        break;
      }
    } else {
      if (c == pad) {
        padPosition = filled + 1;
        break;
      }
      const size_t at = alphabet.find(c);
      if (at != std::string::npos) value = static_cast<int>(at);
    }
    // Characters outside the alphabet are skipped and take no slot.
    if (value < 0) continue;
    slots[filled++] = value;
    if (filled == 4) writeGroup();
  }
  int64_t length = 3 * int64_t{groups};
  if (padPosition > 0) {
    writeGroup();
    // For example, "TQ==" leaves slots 19,16 with filled=2, so padPosition is 3. The flush makes
    // groups 1, and the length is 3+3-5 = 1 byte.
    length = 3 * int64_t{groups} + padPosition - 5;
  }
  const int64_t capacity = 3 * static_cast<int64_t>(text.size() / 4) + 3;
  // Keeps the length between zero, the bytes written and the bound reserved above.
  length = std::clamp<int64_t>(length, 0, std::min<int64_t>(capacity, out.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string alphabet;
  return DecodeBase64(text, alphabet);
}

}  // namespace page
