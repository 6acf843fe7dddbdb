// Code-page conversions on iconv. Texts inside the program are code page 936
// (GBK as Windows maps it, with 0x80 = "€"); UTF-8 on the wires; UTF-16 where
// a wide form is needed.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned kCodePageAnsi = 0;  // the system ANSI page, which is 936 here
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Bytes in `codePage` to UTF-16. Invalid input is replaced one sequence at a
// time (U+FFFD for UTF-8, "?" for 936), never failing the whole text.
std::u16string ToWide(std::string_view bytes, unsigned codePage);

// UTF-16 to bytes in `codePage`. A character the page cannot hold becomes "?"
// (one per character, a surrogate pair included); a lone surrogate too.
std::string FromWide(std::u16string_view wide, unsigned codePage);

// Bytes in one code page to another, through UTF-16.
std::string Recode(std::string_view bytes, unsigned fromCodePage, unsigned toCodePage);

// Whether `bytes` are UTF-8 throughout: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

inline std::string GbkToUtf8(std::string_view gbk) {
  return Recode(gbk, kCodePageGbk, kCodePageUtf8);
}
inline std::string Utf8ToGbk(std::string_view utf8) {
  return Recode(utf8, kCodePageUtf8, kCodePageGbk);
}

}  // namespace platform
