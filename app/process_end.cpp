#include "app/process_end.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace app {
namespace {
std::mutex gSeamLock;
std::function<void(int)> gSeam;  // gSeamLock
}  // namespace

void EndProcess(int code) {
  std::function<void(int)> seam;
  {
    std::lock_guard lock(gSeamLock);
    seam = gSeam;
  }
  if (seam) {
    seam(code);
    return;
  }
  std::fflush(nullptr);
  _exit(code);
}

void SetProcessEndSeam(std::function<void(int code)> seam) {
  std::lock_guard lock(gSeamLock);
  gSeam = std::move(seam);
}

}  // namespace app
