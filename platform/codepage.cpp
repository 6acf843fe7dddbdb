#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace platform {
namespace {

const char* IconvName(unsigned codePage) {
  switch (codePage) {
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageAnsi:
    case kCodePageGbk:
    default:
      return "CP936";
  }
}

// iconv descriptors are not safe across threads; each thread keeps its own.
iconv_t Descriptor(const char* to, const char* from) {
  struct Cache {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Cache() {
      for (auto& [key, cd] : open) iconv_close(cd);
    }
  };
  thread_local Cache cache;
  auto key = std::make_pair(std::string(to), std::string(from));
  auto it = cache.open.find(key);
  if (it != cache.open.end()) {
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    return it->second;
  }
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
  cache.open.emplace(std::move(key), cd);
  return cd;
}

// Runs iconv over the whole input; on an input sequence it cannot take, skips
// `skip(in, left)` bytes and appends `replacement` instead.
template <typename SkipFn>
std::string Convert(const char* to, const char* from, const char* in, size_t inLeft,
                    std::string_view replacement, SkipFn skip) {
  std::string out;
  if (inLeft == 0) return out;
  iconv_t cd = Descriptor(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  char* src = const_cast<char*>(in);
  char buffer[4096];
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t rc = iconv(cd, &src, &inLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (incomplete at the end): replace and go on.
    size_t n = std::min(skip(src, inLeft), inLeft);
    src += n;
    inLeft -= n;
    out.append(replacement);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state (none for these pages, but cheap to be correct).
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, dst - buffer);
  return out;
}

}  // namespace

std::u16string ToWide(std::string_view bytes, unsigned codePage) {
  const bool utf8 = codePage == kCodePageUtf8;
  static constexpr char16_t kFffd = u'\xFFFD';
  static constexpr char16_t kQuestion = u'?';
  std::string_view replacement(reinterpret_cast<const char*>(utf8 ? &kFffd : &kQuestion), 2);
  std::string raw = Convert("UTF-16LE", IconvName(codePage), bytes.data(), bytes.size(),
                            replacement, [](const char*, size_t) { return size_t{1}; });
  std::u16string wide(raw.size() / 2, u'\0');
  std::memcpy(wide.data(), raw.data(), wide.size() * 2);
  return wide;
}

std::string FromWide(std::u16string_view wide, unsigned codePage) {
  const bool utf8 = codePage == kCodePageUtf8;
  std::string_view replacement = utf8 ? std::string_view("\xEF\xBF\xBD") : std::string_view("?");
  return Convert(IconvName(codePage), "UTF-16LE", reinterpret_cast<const char*>(wide.data()),
                 wide.size() * 2, replacement, [](const char* at, size_t left) {
                   // One character: a whole surrogate pair, else one unit.
                   if (left >= 4) {
                     char16_t first, second;
                     std::memcpy(&first, at, 2);
                     std::memcpy(&second, at + 2, 2);
                     if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF)
                       return size_t{4};
                   }
                   return size_t{2};
                 });
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = at + bytes.size();
  while (at < end) {
    const unsigned char lead = *at++;
    if (lead < 0x80) continue;
    // The continuation count, and the range of the first one, which rules
    // out overlong forms, surrogates and what lies beyond U+10FFFF.
    int more;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - at < more || *at < low || *at > high) return false;
    for (++at, --more; more > 0; --more, ++at)
      if (*at < 0x80 || *at > 0xBF) return false;
  }
  return true;
}

std::string Recode(std::string_view bytes, unsigned fromCodePage, unsigned toCodePage) {
  return FromWide(ToWide(bytes, fromCodePage), toCodePage);
}

}  // namespace platform
