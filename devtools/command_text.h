// Command texts as they go on the wire: ASCII only, every other character as a
// lower-case "\u" escape of its UTF-16 unit, and the message id put in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devtools {

// UTF-16 units to ASCII: units below 0x80 stay one byte, every other unit is
// written as "\u" and four lower-case hex digits; characters beyond the BMP
// arrive as two surrogate units and leave as two escapes. A trailing NUL unit
// is dropped.
std::string EscapeNonAscii(std::u16string_view units);

// Code page 936 text to UTF-16 units; empty for empty input.
std::u16string AnsiToUtf16(std::string_view text);
// UTF-8 bytes, cut at their first NUL, to UTF-16 units; empty for empty input.
std::u16string Utf8ToUtf16(std::string_view bytes);

std::string AnsiToEscapedAscii(std::string_view text);
std::string Utf8ToEscapedAscii(std::string_view bytes);

// The raw-text form: the first "{" becomes {"id":<id>, and the whole text is
// escaped; a text without "{" goes out unchanged (escaped), without an id.
std::string RawCommandText(std::string_view command, int64_t id);

}  // namespace devtools
