#include "app/process_end.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "app/control_names.h"
#include "platform/codepage.h"
#include "platform/process_halt.h"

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
    // As if the process had ended: the threads an end halted go on, refused.
    platform::LiftHaltForTests();
    return;
  }
  std::fflush(nullptr);
  _exit(code);
}

void SetProcessEndSeam(std::function<void(int code)> seam) {
  std::lock_guard lock(gSeamLock);
  gSeam = std::move(seam);
}

void ReportOnStandardError(std::string_view message) {
  std::string line = "quorvik: " + platform::GbkToUtf8(message);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  line += '\n';
  // One write, so lines of two threads never interleave.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void EndAtStart(std::string_view message, int code, platform::ui::MessageIcon icon) {
  // A close that came first ends the program with 0, and shows nothing more.
  if (!platform::HaltOtherThreads()) return;
  ReportOnStandardError(message);
  platform::ui::ShowMessageBox(message, icon, kProductTitle);
  EndProcess(code);
}

}  // namespace app
