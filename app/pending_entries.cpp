#include "app/pending_entries.h"

namespace app {

// SEAM: the update check and download fills this in.
void UpdateCheckThread(std::uintptr_t) {}

// SEAM: the record upload fills this in.
void OnSyncTimer() {}

// SEAM: the alliance registration fills this in.
void RegistrationThread(std::uintptr_t) {}

// SEAM: the alliance list refresh fills this in.
void AllianceRefreshThread(std::uintptr_t) {}

}  // namespace app
