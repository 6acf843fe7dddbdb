// The scripts with which the load wait tells a new document from the one a
// navigation or reload left: the old one is marked before it is left.
#pragma once

#include <string_view>

namespace page {

inline constexpr std::string_view kLoadMarkerScript = "var kestromDocMarker='old';";

// The ready state, with "old" appended while the marked document is current.
inline constexpr std::string_view kLoadStateScript =
    "if(typeof kestromDocMarker != \"undefined\" ? true : false){\n"
    "\n"
    "document.readyState+kestromDocMarker;\n"
    "}else{\n"
    "document.readyState;\n"
    "}";
inline constexpr std::string_view kReadyStateProbeScript = kLoadStateScript;

inline constexpr std::string_view kReadyStateScript = "document.readyState";

}  // namespace page
