// The program's text model and the conversions at its borders.
//
// - A text is code page 936 bytes in a std::string; it ends at its first NUL.
// - `Bytes` is a counted byte sequence that may hold zero bytes.
// - `WideBytes` is UTF-16LE in a byte sequence, two bytes per unit. Producers
//   here end it with one NUL unit (two zero bytes) unless told otherwise, and
//   consumers stop at the first NUL unit where told so; an odd trailing byte
//   is possible and handled where it matters.
// No conversion fails loudly: empty or unconvertible input gives the empty
// result of the output's kind, and unmappable characters are replaced one by one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

using Bytes = std::string;
using WideBytes = std::string;

inline constexpr unsigned kCodePageAcp = 0;  // the system ANSI page (936 here)
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// The process code page for texts: 0 until start-up sets 936, written once
// before any thread starts.
extern std::atomic<unsigned> gCodePage;

// A text in `gCodePage` to wide bytes ending with one NUL unit; with `cut`,
// without it. The empty text gives no bytes.
WideBytes AnsiToWide(std::string_view text, bool cut = false);

// Bytes up to their first zero byte, in `codePage`, to wide bytes ending with
// one NUL unit; nothing to convert gives no bytes.
WideBytes CodePageToWide(std::string_view bytes, unsigned codePage);

// Wide bytes up to their first NUL unit (an odd trailing byte is dropped),
// with one NUL unit appended when `keepTerminator`. A leading NUL unit gives
// no bytes either way.
WideBytes TrimWideAtNul(std::string_view wide, bool keepTerminator = false);

// Wide bytes up to their first NUL unit to bytes in `codePage`, without terminator.
Bytes WideToCodePage(std::string_view wide, unsigned codePage);

// As WideToCodePage, read as a text.
std::string WideToText(std::string_view wide, unsigned codePage = kCodePageAcp);
std::string WideToAnsi(std::string_view wide);  // in gCodePage

// A code page 936 text to UTF-8 bytes without terminator; `byteCount` gets
// their number (0 for empty input).
Bytes AnsiToUtf8(std::string_view text);
Bytes AnsiToUtf8(std::string_view text, int32_t& byteCount);

// UTF-8 bytes, read up to their first zero byte, to a code page 936 text;
// `byteCount` gets its length.
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf8ToAnsi(std::string_view utf8, int32_t& byteCount);

// A copy of a NUL-terminated string that another component owns; null gives
// the empty text.
std::string CopyCString(const char* text);

// The text part of a std::string: everything before its first NUL.
std::string_view TextView(std::string_view text);

}  // namespace foundation
