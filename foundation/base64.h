// Base64 (RFC 4648) in both directions, with the format flags of the Windows
// cryptography library that the program's callers may pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text.h"

namespace foundation {

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Formats: the low word picks one, the high bits change the line ends.
inline constexpr uint32_t kCryptStringBase64Header = 0;  // "-----BEGIN CERTIFICATE-----" lines
inline constexpr uint32_t kCryptStringBase64 = 1;
inline constexpr uint32_t kCryptStringBinary = 2;
inline constexpr uint32_t kCryptStringBase64RequestHeader = 3;
inline constexpr uint32_t kCryptStringBase64Any = 6;  // header form, else plain
inline constexpr uint32_t kCryptStringAny = 7;        // header form, plain, else the raw bytes
inline constexpr uint32_t kCryptStringBase64X509CrlHeader = 9;
inline constexpr uint32_t kCryptStringNoCrlf = 0x40000000;
inline constexpr uint32_t kCryptStringNoCr = 0x80000000;

// With flags 0: plain Base64 without line breaks. Other flags give that
// format: lines of 64 characters ended by CR LF (LF alone with NoCr, none with
// NoCrlf), between header lines for the header formats, the bytes themselves
// for Binary; a format not listed above is encoded as with flags 0.
std::string Base64Encode(std::string_view bytes, uint32_t flags = 0);

// The system's own encoder: any 64-byte alphabet (empty: the standard one;
// shorter: the empty text), a padding character, and optionally a line feed
// after every 76 characters.
std::string Base64EncodeCustom(std::string_view bytes, std::string_view alphabet = {},
                               char padding = '=', bool lineBreaks = false);

// Decodes a Base64 text in the given form; white space between the characters
// is allowed. Anything that does not decode gives no bytes.
Bytes Base64Decode(std::string_view text, uint32_t form = kCryptStringBase64Any);

// The same for Base64 held in a byte array; plain Base64 only by default.
Bytes Base64DecodeBytes(std::string_view base64, uint32_t form = kCryptStringBase64);

}  // namespace foundation
