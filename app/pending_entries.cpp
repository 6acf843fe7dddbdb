#include "app/pending_entries.h"

namespace app {

// SEAM: the browser launch and attach fills this in.
void AutoLaunchThread(std::uintptr_t) {}

// SEAM: the update check and download fills this in.
void UpdateCheckThread(std::uintptr_t) {}

// SEAM: the browser launch and control tab fills this in.
void OnRefreshClicked() {}

// SEAM: the record upload fills this in.
void OnSyncTimer() {}

}  // namespace app
