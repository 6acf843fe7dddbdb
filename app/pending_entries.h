// Entries that start-up, the window's timers, its buttons and the capture
// call, whose work arrives with the alliance registration, the record upload
// and the update check. Each is wired where it runs; until its work is built
// it returns at once.
#pragma once

#include <cstdint>

namespace app {

// Runs the update check once per process.
void UpdateCheckThread(std::uintptr_t parameter);
// Uploads the records not yet uploaded (timer "时钟3").
void OnSyncTimer();
// Registers a newly seen login with the maker's server; started by the capture.
void RegistrationThread(std::uintptr_t parameter);
// Fetches the alliance list for a newly seen login; started by the capture.
void AllianceRefreshThread(std::uintptr_t parameter);

}  // namespace app
