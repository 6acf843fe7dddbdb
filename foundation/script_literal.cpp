/*
 * Escapes UTF-16 text one unit at a time into an ASCII-only JavaScript string body. The narrow
 * overloads first convert their text to UTF-16 from code page 936, or from UTF-8, and the literal
 * forms put single quotes around the body.
 */
#include "foundation/script_literal.h"

#include "platform/codepage.h"

namespace foundation {

std::string ScriptStringBody(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for (char16_t c : text) {
    switch (c) {
      case u'\\':
        out += "\\\\";
        break;
      case u'\'':
        out += "\\'";
        break;
      case u'"':
        out += "\\\"";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\r':
        out += "\\r";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          out += "\\u";
          out += kHex[(c >> 12) & 0xF];
          out += kHex[(c >> 8) & 0xF];
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        }
    }
  }
  return out;
}

std::string ScriptStringBody(std::string_view text, bool isUtf8) {
  return ScriptStringBody(
      platform::ToWide(text, isUtf8 ? platform::kCodePageUtf8 : platform::kCodePageGbk));
}

std::string ScriptStringLiteral(std::u16string_view text) {
  return '\'' + ScriptStringBody(text) + '\'';
}

std::string ScriptStringLiteral(std::string_view text, bool isUtf8) {
  return '\'' + ScriptStringBody(text, isUtf8) + '\'';
}

}  // namespace foundation
