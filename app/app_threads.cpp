#include "app/app_threads.h"

#include <mutex>

#include "foundation/threads.h"
#include "foundation/waits.h"

namespace app {
namespace {
std::mutex gSeamLock;
ThreadStartSeam gSeam;  // gSeamLock
}  // namespace

void StartAppThread(std::string_view entry, foundation::ThreadRoutine routine,
                    std::uintptr_t parameter) {
  // A handler still running when the window was closed (or a pool's task
  // once the core stopped) starts nothing more.
  if (foundation::WaitsEnded()) return;
  ThreadStartSeam seam;
  {
    std::lock_guard lock(gSeamLock);
    seam = gSeam;
  }
  if (seam && !seam(entry)) return;
  foundation::StartThread(std::move(routine), parameter);
}

void SetThreadStartSeam(ThreadStartSeam seam) {
  std::lock_guard lock(gSeamLock);
  gSeam = std::move(seam);
}

}  // namespace app
