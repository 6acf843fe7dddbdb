#include "devtools/command_text.h"

#include "platform/codepage.h"

namespace devtools {

std::string EscapeNonAscii(std::u16string_view units) {
  if (!units.empty() && units.back() == 0) units.remove_suffix(1);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(units.size());
  for (char16_t unit : units) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    const char escape[6] = {'\\',
                            'u',
                            kHex[(unit >> 12) & 0xF],
                            kHex[(unit >> 8) & 0xF],
                            kHex[(unit >> 4) & 0xF],
                            kHex[unit & 0xF]};
    out.append(escape, sizeof escape);
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
  if (text.empty()) return {};
  return platform::ToWide(text, platform::kCodePageAnsi);
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  if (bytes.empty()) return {};
  return platform::ToWide(bytes, platform::kCodePageUtf8);
}

namespace {

// Most commands are ASCII already: they need no conversion at all.
bool IsPlainAscii(std::string_view bytes) {
  for (char byte : bytes) {
    // A NUL byte also counts as not plain, so such a text takes the conversion path, where
    // Utf8ToUtf16 cuts UTF-8 text at its first NUL.
    if (byte == '\0' || static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string AnsiToEscapedAscii(std::string_view text) {
  if (IsPlainAscii(text)) return std::string(text);
  return EscapeNonAscii(AnsiToUtf16(text));
}

std::string Utf8ToEscapedAscii(std::string_view bytes) {
  if (IsPlainAscii(bytes)) return std::string(bytes);
  return EscapeNonAscii(Utf8ToUtf16(bytes));
}

std::string RawCommandText(std::string_view command, int64_t id) {
  const size_t brace = command.find('{');
  if (brace == std::string_view::npos) return AnsiToEscapedAscii(command);
  std::string withId;
  withId.reserve(command.size() + 24);
  withId.append(command.substr(0, brace));
  // The id replaces the brace: {"method":"X"} with id 7 becomes {"id":7,"method":"X"}.
  withId.append("{\"id\":");
  withId.append(std::to_string(id));
  withId.push_back(',');
  withId.append(command.substr(brace + 1));
  return AnsiToEscapedAscii(withId);
}

}  // namespace devtools
