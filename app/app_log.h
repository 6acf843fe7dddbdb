// The application's one log: a dated line appended to the log box, from any
// thread. Each line arrives whole, and the lines of one thread keep their order.
#pragma once

#include <string_view>

namespace app {

void AppendLog(std::string_view message);

// The same operation under the name the per-author work, the window's created
// handler and the update check call it by.
inline constexpr auto& AppendLogForward = AppendLog;

}  // namespace app
