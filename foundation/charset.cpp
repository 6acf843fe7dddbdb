/*
 * Converts bytes between named character sets by decoding them to UTF-16 and then encoding that
 * text again. The names are lowered and sorted into families: GBK and UTF-8 go through the
 * platform's code-page conversion, UTF-16LE is packed by hand, and any other name goes through
 * iconv with UTF-8 in between. ConvertCharset only fills in default names before calling
 * ConvertCharsetWithStream, which then cuts the result at `start`.
 */
#include "foundation/charset.h"

#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/codepage.h"

namespace foundation {

namespace {

// Only ASCII letters are lowered, which is enough for the names FamilyOf compares.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

enum class Family { Gbk, Utf8, Utf16Le, Other };

Family FamilyOf(const std::string& name) {
  if (name == "gbk" || name == "gb2312" || name == "cp936" || name == "x-gbk" ||
      name == "windows-936")
    return Family::Gbk;
  if (name == "utf-8" || name == "utf8") return Family::Utf8;
  if (name == "unicode" || name == "utf-16" || name == "utf-16le") return Family::Utf16Le;
  return Family::Other;
}

// Whole-text iconv conversion; undecodable input is skipped a byte at a time.
bool IconvAll(std::string_view in, const char* from, const char* to, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open fails on a name it does not know, and Decode or Encode then report false.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    std::size_t done = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // E2BIG only means the 4096-byte buffer filled up; the loop drains it and goes on. Any other
    // error skips one input byte, so the loop always advances.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ++src;
      --left;
    }
  }
  char* dst = buffer;
  std::size_t room = sizeof buffer;
  // A call with null input writes any shift-state reset sequence the target encoding needs.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  iconv_close(cd);
  return true;
}

// Bytes to UTF-16 (as UTF-16LE bytes for Other); false for an unknown set.
bool Decode(std::string_view bytes, const std::string& name, std::u16string& wide) {
  switch (FamilyOf(name)) {
    case Family::Gbk:
      wide = platform::ToWide(bytes, platform::kCodePageGbk);
      return true;
    case Family::Utf8:
      // A leading UTF-8 byte order mark is dropped so it does not become U+FEFF in the text.
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
      wide = platform::ToWide(bytes, platform::kCodePageUtf8);
      return true;
    case Family::Utf16Le:
      if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
      // Bytes are read in pairs, low byte first, and an odd last byte is dropped; for example 0x41
      // 0x00 gives u'A'.
      wide.assign(bytes.size() / 2, u'\0');
      for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
      return true;
    case Family::Other: {
      std::string utf8;
      if (!IconvAll(bytes, name.c_str(), "UTF-8", utf8)) return false;
      wide = platform::ToWide(utf8, platform::kCodePageUtf8);
      return true;
    }
  }
  return false;
}

bool Encode(const std::u16string& wide, const std::string& name, std::string& bytes) {
  switch (FamilyOf(name)) {
    case Family::Gbk:
      bytes = platform::FromWide(wide, platform::kCodePageGbk);
      return true;
    case Family::Utf8:
      bytes = "\xEF\xBB\xBF" + platform::FromWide(wide, platform::kCodePageUtf8);
      return true;
    case Family::Utf16Le:
      bytes = "\xFF\xFE";
      for (char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      }
      return true;
    case Family::Other:
      // The "//TRANSLIT" suffix asks iconv for approximations of characters the target lacks.
      return IconvAll(platform::FromWide(wide, platform::kCodePageUtf8), "UTF-8",
                      (name + "//TRANSLIT").c_str(), bytes);
  }
  return false;
}

}  // namespace

Bytes ConvertCharsetWithStream(std::string_view bytes, std::string_view source,
                               std::string_view target, int start) {
  std::u16string wide;
  std::string result;
  if (!Decode(bytes, Lower(source), wide) || !Encode(wide, Lower(target), result)) return {};
  if (start < 0) return result;
  // A start equal to the size gives an empty result, as does a larger one. On a UTF-8 result, a
  // start of 3 removes EF BB BF.
  if (static_cast<std::size_t>(start) > result.size()) return {};
  return result.substr(static_cast<std::size_t>(start));
}

Bytes ConvertCharset(std::string_view bytes, std::string_view source, std::string_view target,
                     int start) {
  return ConvertCharsetWithStream(bytes, source.empty() ? "UTF-8" : source,
                                  target.empty() ? "GBK" : target, start);
}

}  // namespace foundation
