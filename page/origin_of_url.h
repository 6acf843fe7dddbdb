// The origin of an http or https address, as the browsing-data clearing names
// the stored data it empties.
#pragma once

#include <string>
#include <string_view>

namespace page {

// The scheme (by the address's first five characters, case as written), "://"
// and the host part: the text after the first "://" up to the next "/" or
// "?", whichever comes first. Empty for any other scheme and when neither
// follows the host.
std::string OriginOfUrl(std::string_view address);

}  // namespace page
