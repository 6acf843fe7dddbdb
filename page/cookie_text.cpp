/*
 * Reads and writes cookie texts: it splits a "name=value;" text into pairs and joins cookie
 * records back into one such text.
 */
#include "page/cookie_text.h"

#include "foundation/text_search.h"

namespace page {

std::string TextBeforeSeparator(std::string_view text, std::string_view separator, int start,
                                bool ignoreCase) {
  // FindText counts from 1, so `at - 1` is the length before the separator. For example, "a=b"
  // finds "=" at 2 and gives "a".
  const int at = foundation::FindText(text, separator, start < 1 ? 1 : start, ignoreCase);
  if (at < 1) return {};
  return std::string(text.substr(0, static_cast<size_t>(at - 1)));
}

std::vector<CookiePair> SplitCookieText(std::string_view text) {
  std::string compact;
  for (const char c : text)
    if (c != ' ') compact += c;
  std::vector<std::string> pieces;
  size_t from = 0;
  // Every ";" ends a piece, so "a=1;;b=2" gives "a=1", "" and "b=2".
  for (size_t at; (at = compact.find(';', from)) != std::string::npos; from = at + 1)
    pieces.push_back(compact.substr(from, at - from));
  if (from < compact.size()) pieces.push_back(compact.substr(from));

  std::vector<CookiePair> pairs;
  pairs.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    CookiePair pair;
    // A piece without "=" gets an empty name.
    pair.name = TextBeforeSeparator(piece, "=");
    pair.value = foundation::TextAfter(piece, pair.name + "=");
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

std::string JoinCookieText(const std::vector<CookieRecord>& cookies) {
  std::string text;
  for (const CookieRecord& cookie : cookies) text += cookie.name + "=" + cookie.value + ";";
  return text;
}

}  // namespace page
