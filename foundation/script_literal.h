// The one escaper for caller text placed inside a JavaScript string literal.
// Every script the program builds from caller text (selectors, values, names,
// titles, addresses) goes through it, so no text can end the literal it sits
// in, whichever quote the script uses.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// The body of a JavaScript string literal (no quotes around it) holding
// `text`, in ASCII only: backslash, both quotes, CR and LF as their escapes,
// every other control character and everything beyond ASCII (U+2028/2029
// among them) as \uXXXX. Escaping works on the Unicode text, so a code page
// 936 character whose second byte is 0x5C cannot pass for a backslash.
std::string ScriptStringBody(std::u16string_view text);

// The same for program text: code page 936, or UTF-8 when `isUtf8`.
std::string ScriptStringBody(std::string_view text, bool isUtf8 = false);

// A whole single-quoted literal: '...'.
std::string ScriptStringLiteral(std::u16string_view text);
std::string ScriptStringLiteral(std::string_view text, bool isUtf8 = false);

}  // namespace foundation
