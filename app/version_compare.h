// Version texts such as "1.1.3", compared as dot-separated numbers.
#pragma once

#include <string_view>

namespace app {

// Below 0 when `a` is older than `b`, 0 when they name the same version,
// above 0 when `a` is newer. Parts compare by their leading number, then by
// the rest of the part as text; a missing part counts as "0" ("1.1" and
// "1.1.0" are the same), so "1.1.10" is newer than "1.1.3".
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace app
