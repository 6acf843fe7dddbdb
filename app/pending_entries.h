// Entries that start-up, the window's timers and its buttons call, whose work
// arrives with the browser launch.
// Each is wired where it runs; until its work is built it returns at once.
#pragma once

#include <cstdint>

namespace app {

// Runs the launch button's handler on its own thread at start.
void AutoLaunchThread(std::uintptr_t parameter);
// Reloads the controlled page (button "刷新" and the reload timer).
void OnRefreshClicked();

}  // namespace app
