/*
 * Splits, trims and rejoins header text and cookie lists for the HTTP exchange. Everything rests
 * on SplitText and Trim: header normalisation splits on CR LF and then on '-', and cookie merging
 * splits on "; ". MergeCookies lays a received list over a sent one, matching cookies by the
 * trimmed name that CookieName takes. JoinDistinct then drops exact repeats by comparing whole
 * pieces through IndexOfText.
 */
#include "foundation/http_text.h"

#include <algorithm>

namespace foundation {

namespace detail {

// Only the space character is removed; tabs, CR and LF stay. An empty or all-space text gives an
// empty string, and the npos check catches that before end is used.
std::string Trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// Each separator yields a piece, so empty pieces are kept: "a; ; b; " split on "; " gives "a", "",
// "b", "". An empty text gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  // An empty separator would match at position 0 forever, so the whole text becomes the one piece.
  if (separator.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  for (;;) {
    std::size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return parts;
}

namespace {
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

// Case is folded for ASCII letters only, so the bytes of double-byte characters compare unchanged.
// The part.empty() term lets an empty part match even an empty text, where std::search returns
// text.end().
bool ContainsNoCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != text.end() ||
         part.empty();
}

}  // namespace detail

using detail::SplitText;
using detail::Trim;

std::string CapitalizeFirst(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') result[0] -= 'a' - 'A';
  return result;
}

// Only the first letter of each '-' word is raised and the rest stays as it is, so "CONTENT-type:
// x" becomes "CONTENT-Type: x". Lines are rejoined with CR LF, with none after the last one. Empty
// lines have no colon and are dropped.
std::string NormalizeHeaderNames(std::string_view headerText) {
  std::string result;
  bool first = true;
  for (const std::string& line : SplitText(headerText, "\r\n")) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name;
    std::vector<std::string> words = SplitText(std::string_view(line).substr(0, colon), "-");
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) name += '-';
      name += CapitalizeFirst(words[i]);
    }
    if (!first) result += "\r\n";
    first = false;
    result += name;
    // Copies from the colon onwards, so the value keeps its original spacing.
    result.append(line, colon);
  }
  return result;
}

std::string HeaderName(std::string_view line) {
  std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string() : Trim(line.substr(0, colon));
}

std::string HeaderValue(std::string_view line) {
  std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string() : Trim(line.substr(colon + 1));
}

std::string CollectSetCookies(const std::vector<std::string>& lines) {
  constexpr std::string_view kPrefix = "set-cookie:";
  std::string result;
  for (const std::string& line : lines) {
    // The search only sees the first prefix-length bytes, which turns it into a case-insensitive
    // equality test on the prefix.
    if (line.size() < kPrefix.size() ||
        !detail::ContainsNoCase(std::string_view(line).substr(0, kPrefix.size()), kPrefix))
      continue;
    // The cookie is what lies between the prefix and the first ';': "Set-Cookie: a=1; Path=/"
    // gives "a=1".
    std::size_t semicolon = line.find(';', kPrefix.size());
    if (semicolon == std::string::npos) continue;
    if (!result.empty()) result += "; ";
    result += Trim(std::string_view(line).substr(kPrefix.size(), semicolon - kPrefix.size()));
  }
  return result;
}

std::string CookieName(std::string_view cookie) {
  // Without an '=', find gives npos, and the whole trimmed text becomes the name.
  return Trim(cookie.substr(0, cookie.find('=')));
}

bool HasCookieName(const std::vector<std::string>& cookies, std::string_view name) {
  return std::any_of(cookies.begin(), cookies.end(),
                     [&](const std::string& cookie) { return CookieName(cookie) == name; });
}

std::string MergeCookies(std::string& sent, std::string& received) {
  auto tidy = [](std::string& list) {
    list = Trim(list);
    // A trailing ';' gains a space so that "; " splitting cuts it off as an empty piece: "a=1;"
    // becomes "a=1; ", which splits into "a=1" and "".
    if (!list.empty() && list.back() == ';') list += ' ';
  };
  tidy(sent);
  tidy(received);
  // Empty pieces (a trailing "; ", an empty list) are no cookies.
  auto cookiesOf = [](const std::string& list) {
    std::vector<std::string> cookies = SplitText(list, "; ");
    std::erase(cookies, std::string());
    return cookies;
  };
  // Received cookies go first. A sent cookie joins only when its name is not yet in merged, so
  // only the first of repeated sent names stays. Sent "a=1; b=2" with received "a=3" gives "a=3;
  // b=2".
  std::vector<std::string> merged = cookiesOf(received);
  for (std::string& cookie : cookiesOf(sent))
    if (!HasCookieName(merged, CookieName(cookie))) merged.push_back(std::move(cookie));

  std::string joined;
  for (const std::string& cookie : merged) {
    // Filtering after the merge lets a received "a=deleted" first displace a sent "a=1" and then
    // vanish, which removes a from the list.
    if (cookie.ends_with("=deleted")) continue;
    if (!joined.empty()) joined += "; ";
    joined += cookie;
  }
  // Identical cookies repeated within the received list collapse here.
  sent = JoinDistinct(joined, "; ", true);
  return sent;
}

int SplitCharacters(std::string_view text, std::vector<std::string>& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // A lead byte at the very end has no partner and stays a single byte. A lone CR or LF is one
    // element.
    if (i + 1 < text.size() && (byte >= 0x81 || (byte == '\r' && text[i + 1] == '\n'))) length = 2;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return static_cast<int>(out.size());
}

int IndexOfText(const std::vector<std::string>& items, std::string_view text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin()) + 1;
}

// Each item is looked up in kept, so the cost grows with the square of the item count. "a; b; a"
// split on "; " gives "a; b". In character mode the separator goes between characters.
std::string JoinDistinct(std::string_view text, std::string_view separator, bool splitMode) {
  std::vector<std::string> items;
  if (splitMode)
    items = SplitText(text, separator);
  else
    SplitCharacters(text, items);
  std::vector<std::string> kept;
  for (std::string& item : items)
    if (IndexOfText(kept, item) < 0) kept.push_back(std::move(item));
  std::string result;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += separator;
    result += kept[i];
  }
  return result;
}

}  // namespace foundation
