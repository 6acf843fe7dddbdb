// Starting the application's threads by entry name, so that tests can hold
// some of them back (a launch or an update check they do not want).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/detached_thread.h"

namespace app {

inline constexpr std::string_view kAutoLaunchThread = "AutoLaunchThread";
inline constexpr std::string_view kControlTabThread = "ControlTabThread";
inline constexpr std::string_view kRunClockThread = "RunClockThread";
inline constexpr std::string_view kUpdateCheckThread = "UpdateCheckThread";
inline constexpr std::string_view kRegistrationThread = "RegistrationThread";
inline constexpr std::string_view kAllianceRefreshThread = "AllianceRefreshThread";

// Starts `routine(parameter)` on a thread of its own; nobody keeps the handle.
// Nothing starts once the calling thread's waits have ended (a closed
// window's thread, a stopped pool's task).
void StartAppThread(std::string_view entry, foundation::ThreadRoutine routine,
                    std::uintptr_t parameter = 0);

// Tests: while set, each start asks `seam` first; false holds the entry back.
using ThreadStartSeam = std::function<bool(std::string_view entry)>;
void SetThreadStartSeam(ThreadStartSeam seam);

}  // namespace app
