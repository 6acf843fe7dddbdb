// The browser's "/json/version" endpoint.
#pragma once

#include <cstdint>
#include <string_view>

#include "page/session_types.h"

namespace page {

// The answer of baseUrl + "/json/version" (baseUrl is "http://" + host and
// port); an empty record when nothing answers or the answer is not JSON.
BrowserVersionInfo FetchVersionInfo(std::string_view baseUrl);

// The number between the first "/" and the next "." of a browser text, such
// as 120 for "Chrome/120.0.6099.71"; 0 when there is none.
int32_t MajorVersionOf(std::string_view browser);

}  // namespace page
