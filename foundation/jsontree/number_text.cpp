/*
 * Converts numbers to and from UTF-16 text in a way that does not depend on the process locale.
 * Formatting uses std::to_chars, which ignores the locale. ReadDouble parses with strtod_l against
 * a "C" locale that is made once. The integer readers parse by hand and stop at the first unit
 * that is not a digit.
 */
#include "foundation/jsontree/number_text.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace foundation {
namespace {

std::u16string Widen(const char* begin, const char* end) {
  return std::u16string(begin, end);
}

bool IsBlank(char16_t unit) {
  // Space, or tab through carriage return (tab, LF, VT, FF, CR).
  return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

locale_t CLocale() {
  // Made on the first call and kept for the rest of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::u16string FormatDouble(double value) {
  char buffer[64];
  // Precision 13 in general form: 1.0 / 3 gives "0.3333333333333", 0.1 gives "0.1", and 1e20 gives
  // "1e+20".
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  if (ec != std::errc()) return u"0";
  return Widen(buffer, end);
}

std::u16string FormatInt64(int64_t value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return Widen(buffer, end);
}

double ReadDouble(std::u16string_view text) {
  // Only ASCII can be part of a number; the first other unit ends it.
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t unit : text) {
    if (unit == 0 || unit > 0x7F) break;
    narrow.push_back(static_cast<char>(unit));
  }
  // strtod_l stops at the first character it cannot use and gives 0 when no number starts the
  // text.
  return strtod_l(narrow.c_str(), nullptr, CLocale());
}

int64_t ReadInt64(std::u16string_view text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  // Accumulate the magnitude; beyond the range the value sticks at the limit.
  const uint64_t limit =
      negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    uint64_t digit = static_cast<uint64_t>(text[at] - u'0');
    // This test tells whether magnitude × 10 + digit would pass the limit. For a positive number,
    // 922337203685477580 followed by 8 sticks at 9223372036854775807, while followed by 7 it
    // reaches exactly that value. Once at the limit, every further digit keeps it there.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  // A magnitude of 2^63 cannot be negated as an int64_t, so it maps straight to the minimum.
  if (negative)
    return magnitude == limit ? std::numeric_limits<int64_t>::min()
                              : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

int32_t ReadInt32(std::u16string_view text) {
  size_t at = 0;
  bool negative = false;
  // Unlike ReadInt64, leading blanks are not skipped, so " 5" reads as 0.
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  uint32_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10u + static_cast<uint32_t>(text[at] - u'0');
  }
  // Unsigned arithmetic wraps mod 2^32 at each step: "4294967297" gives 1.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int64_t TruncateToInt64(double value) {
  // NaN fails every comparison below, so it is handled first.
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; everything at or beyond it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace foundation
