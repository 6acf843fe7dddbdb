// Entries that start-up, the window's timers and its buttons call, whose work
// arrives with the browser launch, the record upload and the update check.
// Each is wired where it runs; until its work is built it returns at once.
#pragma once

#include <cstdint>

namespace app {

// Runs the launch button's handler on its own thread at start.
void AutoLaunchThread(std::uintptr_t parameter);
// Runs the update check once per process.
void UpdateCheckThread(std::uintptr_t parameter);
// Reloads the controlled page (button "刷新" and the reload timer).
void OnRefreshClicked();
// Uploads the records not yet uploaded (timer "时钟3").
void OnSyncTimer();

}  // namespace app
