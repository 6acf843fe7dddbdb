/*
 * Converts between code page texts, UTF-16LE byte strings and UTF-8 through platform::ToWide and
 * FromWide, with UTF-16 as the middle form of every conversion. Each input is cut at its first
 * zero byte or NUL unit, and empty input returns early with an empty result. Wide output is packed
 * into byte strings low byte first and ends with two zero bytes unless a caller removes them.
 * gCodePage is read relaxed by AnsiToWide and WideToAnsi.
 */
#include "foundation/text.h"

#include <algorithm>

#include "platform/codepage.h"

namespace foundation {

// Starts at kCodePageAcp, so conversions that run before start-up sets it use the system page.
std::atomic<unsigned> gCodePage{kCodePageAcp};

namespace {

std::string_view UpToZeroByte(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

// Units of little-endian wide bytes up to the first NUL unit. An odd trailing
// byte reads as a unit whose high byte is zero, as it would once a NUL unit is
// appended behind it.
std::u16string UnitsUpToNul(std::string_view wide) {
  std::u16string units;
  units.reserve(wide.size() / 2 + 1);
  for (size_t i = 0; i < wide.size(); i += 2) {
    auto low = static_cast<unsigned char>(wide[i]);
    auto high = i + 1 < wide.size() ? static_cast<unsigned char>(wide[i + 1]) : 0u;
    // An odd final byte is read as the low byte of a unit whose high byte is zero, so "A\0B" gives
    // the units A and B.
    auto unit = static_cast<char16_t>(low | high << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

WideBytes ToWideBytes(std::u16string_view units, bool terminate) {
  WideBytes bytes;
  bytes.reserve(units.size() * 2 + 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  if (terminate) bytes.append(2, '\0');
  return bytes;
}

}  // namespace

std::string_view TextView(std::string_view text) {
  return UpToZeroByte(text);
}

WideBytes AnsiToWide(std::string_view text, bool cut) {
  WideBytes wide = CodePageToWide(TextView(text), gCodePage.load(std::memory_order_relaxed));
  // The conversion of a text holds no NUL but its terminator.
  if (cut && wide.size() >= 2) wide.resize(wide.size() - 2);
  return wide;
}

WideBytes CodePageToWide(std::string_view bytes, unsigned codePage) {
  bytes = UpToZeroByte(bytes);
  if (bytes.empty()) return {};
  std::u16string units = platform::ToWide(bytes, codePage);
  // A conversion that yields nothing gives no bytes at all, not a lone terminator.
  if (units.empty()) return {};
  return ToWideBytes(units, true);
}

WideBytes TrimWideAtNul(std::string_view wide, bool keepTerminator) {
  if (wide.size() < 2) return {};
  size_t stop = 0;
  const size_t wholeUnits = wide.size() / 2 * 2;
  while (stop < wholeUnits && (wide[stop] != '\0' || wide[stop + 1] != '\0')) stop += 2;
  if (stop == 0) return {};
  WideBytes trimmed(wide.substr(0, stop));
  if (keepTerminator) trimmed.append(2, '\0');
  return trimmed;
}

Bytes WideToCodePage(std::string_view wide, unsigned codePage) {
  std::u16string units = UnitsUpToNul(wide);
  if (units.empty()) return {};
  // The converted bytes are cut at their first zero byte as well, so the result reads as a text.
  return Bytes(UpToZeroByte(platform::FromWide(units, codePage)));
}

std::string WideToText(std::string_view wide, unsigned codePage) {
  return WideToCodePage(wide, codePage);
}

std::string WideToAnsi(std::string_view wide) {
  return WideToText(wide, gCodePage.load(std::memory_order_relaxed));
}

Bytes AnsiToUtf8(std::string_view text, int32_t& byteCount) {
  byteCount = 0;
  text = TextView(text);
  if (text.empty()) return {};
  // Reads the input as code page 936 whatever gCodePage holds.
  Bytes utf8 = platform::FromWide(platform::ToWide(text, kCodePageGbk), kCodePageUtf8);
  // byteCount is the UTF-8 length without a terminator; it stays 0 for empty input because it was
  // reset first.
  byteCount = static_cast<int32_t>(utf8.size());
  return utf8;
}

Bytes AnsiToUtf8(std::string_view text) {
  int32_t ignored;
  return AnsiToUtf8(text, ignored);
}

std::string Utf8ToAnsi(std::string_view utf8, int32_t& byteCount) {
  byteCount = 0;
  utf8 = UpToZeroByte(utf8);
  if (utf8.empty()) return {};
  std::string text = platform::FromWide(platform::ToWide(utf8, kCodePageUtf8), kCodePageGbk);
  byteCount = static_cast<int32_t>(text.size());
  return text;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  int32_t ignored;
  return Utf8ToAnsi(utf8, ignored);
}

std::string CopyCString(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace foundation
