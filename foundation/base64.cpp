/*
 * Encodes and decodes Base64 under the cryptography library's format flags. Encoding takes its
 * digits from Base64EncodeCustom, then adds line ends with WithLineEnds and, for header formats,
 * the BEGIN and END lines from HeaderOf. Decoding dispatches on the low word of the flags in
 * DecodeForm, which calls DecodePlain, DecodeBetweenHeaders or returns the raw bytes. The two
 * public decoders differ only in that Base64Decode bounds the result's size. The helpers keep no
 * state between calls.
 */
#include "foundation/base64.h"

#include <array>
#include <optional>

namespace foundation {
namespace {

// The low 16 bits pick the format; kCryptStringNoCrlf and kCryptStringNoCr sit above them, so they
// are masked off before any format comparison.
constexpr uint32_t kFormatMask = 0xFFFF;

struct HeaderLines {
  std::string_view begin, end;
};

// Only the three header formats have lines; every other format gives nullopt, which
// EncodeWithFlags uses to tell header forms from plain ones.
std::optional<HeaderLines> HeaderOf(uint32_t format) {
  switch (format) {
    case kCryptStringBase64Header:
      return HeaderLines{"-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----"};
    case kCryptStringBase64RequestHeader:
      return HeaderLines{"-----BEGIN NEW CERTIFICATE REQUEST-----",
                         "-----END NEW CERTIFICATE REQUEST-----"};
    case kCryptStringBase64X509CrlHeader:
      return HeaderLines{"-----BEGIN X509 CRL-----", "-----END X509 CRL-----"};
    default:
      return std::nullopt;
  }
}

// The library's layout: lines of 64 characters, each ended, the last too.
std::string WithLineEnds(std::string_view plain, std::string_view lineEnd) {
  constexpr size_t kLine = 64;
  std::string out;
  // Room for the text, one line end per started 64-character line, and one spare line end.
  out.reserve(plain.size() + (plain.size() / kLine + 1) * lineEnd.size());
  for (size_t at = 0; at < plain.size(); at += kLine) {
    out.append(plain.substr(at, kLine));
    out.append(lineEnd);
  }
  return out;
}

std::optional<std::string> EncodeWithFlags(std::string_view bytes, uint32_t flags) {
  const uint32_t format = flags & kFormatMask;
  if (format == kCryptStringBinary) return std::string(bytes);
  auto header = HeaderOf(format);
  // A format that is neither plain, binary nor a header form gives nullopt, and Base64Encode then
  // falls back to unbroken plain Base64.
  if (format != kCryptStringBase64 && !header) return std::nullopt;
  // NoCrlf is tested first, so it wins when both line-end bits are set.
  const std::string_view lineEnd = (flags & kCryptStringNoCrlf) ? ""
                                   : (flags & kCryptStringNoCr) ? "\n"
                                                                : "\r\n";
  std::string body = WithLineEnds(Base64EncodeCustom(bytes), lineEnd);
  if (!header) return body;
  std::string out(header->begin);
  // The body's last line already carries its end, so with "\r\n" the text is the BEGIN line, CR
  // LF, the body, the END line, CR LF.
  out.append(lineEnd).append(body).append(header->end).append(lineEnd);
  return out;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Built at compile time: each byte maps to its 6-bit value, and bytes outside the alphabet map to
// -1. For example 'A' is 0, 'a' is 26 and '/' is 63.
constexpr std::array<int8_t, 256> kSextets = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (size_t i = 0; i < kBase64Alphabet.size(); ++i)
    table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  return table;
}();

// Plain Base64 with white space anywhere; "=" only at the end. A missing
// padding is tolerated, a lone trailing character is not.
std::optional<Bytes> DecodePlain(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int sextets = 0;
  bool padded = false;
  for (char c : text) {
    if (IsSpace(c)) continue;
    // The '=' is not counted. It only forbids further digits, so "TQ=A" fails, while "TQ==" and
    // "TQ" both decode.
    if (c == '=') {
      padded = true;
      continue;
    }
    const int8_t value = kSextets[static_cast<unsigned char>(c)];
    if (value < 0 || padded) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(value);
    if (++sextets == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      sextets = 0;
    }
  }
  // Leftover digits: two hold 12 bits, giving one byte; three hold 18 bits, giving two bytes. For
  // "TWE=", bits is 79236; 79236 >> 10 gives 'M', and the low byte of 79236 >> 2 gives 'a'.
  if (sextets == 1) return std::nullopt;
  if (sextets == 2) out.push_back(static_cast<char>(bits >> 4));
  if (sextets == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  // Empty or all-blank text counts as a failure, so the Any forms in DecodeForm move on to their
  // next reading.
  if (out.empty()) return std::nullopt;
  return out;
}

// Base64 between a "-----BEGIN ...-----" line and its "-----END ...-----" line.
std::optional<Bytes> DecodeBetweenHeaders(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ", kEnd = "-----END ", kDashes = "-----";
  const size_t begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  // The label is not checked, so every header form accepts any BEGIN line. The body ends at the
  // first "-----END " after that line.
  const size_t beginClose = text.find(kDashes, begin + kBegin.size());
  if (beginClose == std::string_view::npos) return std::nullopt;
  const size_t bodyStart = beginClose + kDashes.size();
  const size_t end = text.find(kEnd, bodyStart);
  if (end == std::string_view::npos) return std::nullopt;
  return DecodePlain(text.substr(bodyStart, end - bodyStart));
}

std::optional<Bytes> DecodeForm(std::string_view text, uint32_t form) {
  switch (form & kFormatMask) {
    case kCryptStringBase64:
      return DecodePlain(text);
    case kCryptStringBinary:
      return Bytes(text);
    case kCryptStringBase64Header:
    case kCryptStringBase64RequestHeader:
    case kCryptStringBase64X509CrlHeader:
      return DecodeBetweenHeaders(text);
    // Readings are tried in order: headers first, then plain Base64, then, for kCryptStringAny
    // only, the text itself as bytes.
    case kCryptStringBase64Any:
      if (auto decoded = DecodeBetweenHeaders(text)) return decoded;
      return DecodePlain(text);
    case kCryptStringAny:
      if (auto decoded = DecodeBetweenHeaders(text)) return decoded;
      if (auto decoded = DecodePlain(text)) return decoded;
      return Bytes(text);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string Base64Encode(std::string_view bytes, uint32_t flags) {
  if (bytes.empty()) return {};
  // Every system here is a current one (see WindowsVersionCode): no line
  // breaks to strip after the fact.
  if (flags != 0) {
    if (auto encoded = EncodeWithFlags(bytes, flags)) return *encoded;
  }
  return Base64EncodeCustom(bytes);
}

std::string Base64EncodeCustom(std::string_view bytes, std::string_view alphabet, char padding,
                               bool lineBreaks) {
  if (alphabet.empty()) alphabet = kBase64Alphabet;
  if (alphabet.size() < 64 || bytes.empty()) return {};
  // Masking with 63 keeps only the six low bits of each shifted group.
  auto digit = [&](uint32_t v) { return alphabet[v & 63]; };
  std::string out;
  // Four characters per started group of three bytes, plus one line feed per 76 characters.
  out.reserve((bytes.size() + 2) / 3 * 4 * 77 / 76 + 1);
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - at);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[at + k]) : 0u);
    const char group[4] = {digit(v >> 18), digit(v >> 12), digit(v >> 6), digit(v)};
    // A group of n input bytes gives n+1 digits, and the rest is padding. One byte 'M' gives
    // "TQ==".
    for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? group[k] : padding);
    // A line feed takes every 77th place: lines of 76 characters.
    if (lineBreaks && (out.size() + 1) % 77 == 0) out.push_back('\n');
  }
  // Text that ends exactly at a line boundary would otherwise end with a line feed.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

Bytes Base64Decode(std::string_view text, uint32_t form) {
  text = TextView(text);
  auto decoded = DecodeForm(text, form);
  // The result must fit the room taken for it: three bytes per four characters.
  if (!decoded || decoded->size() > text.size() * 3 / 4) return {};
  return *decoded;
}

Bytes Base64DecodeBytes(std::string_view base64, uint32_t form) {
  // No bound on the result's size is applied here.
  auto decoded = DecodeForm(base64, form);
  return decoded ? *decoded : Bytes();
}

}  // namespace foundation
