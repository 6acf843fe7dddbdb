// Cutting a text into the characters that typing sends one by one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace page {

// A code page 936 text: a byte above 0x80 starts a two-byte character (alone
// when it is the last byte), CR followed by LF is one character, every other
// byte is one.
std::vector<std::string> SplitCharsLocal(std::string_view text);

// UTF-8 bytes after a leading signature EF BB BF: each character takes the
// length its first byte announces (a stray continuation byte is one byte),
// cut at the end of the bytes. Nothing else is validated.
std::vector<std::string> SplitCharsUtf8(std::string_view bytes);

}  // namespace page
