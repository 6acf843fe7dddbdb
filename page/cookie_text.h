// Cookie texts: the "name=value;" rows that GetCookieText writes and
// SetCookieText reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/session_types.h"

namespace page {

// The text left of the first `separator` found from `start` (1-based; 0 or
// less counts as 1); empty when the separator does not occur.
std::string TextBeforeSeparator(std::string_view text, std::string_view separator, int start = 0,
                                bool ignoreCase = false);

struct CookiePair {
  std::string name;
  std::string value;
};

// The pairs of a cookie text, in order. Every blank goes first, inside names
// and values too; each ";" ends a piece (so a leading or doubled ";" gives an
// empty pair) and the rest after the last one counts only when not empty. A
// name is the text before the piece's first "="; its value follows the last
// name and "=" in the piece.
std::vector<CookiePair> SplitCookieText(std::string_view text);

// "name=value;" for each cookie in order, nothing between them.
std::string JoinCookieText(const std::vector<CookieRecord>& cookies);

}  // namespace page
