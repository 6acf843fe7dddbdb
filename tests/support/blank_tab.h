// A tab of its own for one browser test, opened and closed through the
// browser's "/json/new" and "/json/close" endpoints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// Opens an about:blank tab in the browser on `port`; its target id, empty
// when the browser did not open one.
std::string OpenBlankTab(std::uint16_t port);
void CloseTab(std::uint16_t port, std::string_view targetId);

}  // namespace testsupport
