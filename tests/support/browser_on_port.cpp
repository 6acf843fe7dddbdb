/*
 * Ends the browser that owns a port, group by group: it finds the owner's process group, asks with
 * SIGTERM, waits, and kills with SIGKILL only if the group remains.
 */
#include "tests/support/browser_on_port.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "devtools/debug_port.h"

namespace testsupport {

bool WaitUntilGroupGone(pid_t group, int timeoutMs) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Signal 0 to a negative id only probes whether any process of the group is still there.
  while (kill(-group, 0) == 0) {
    if (std::chrono::steady_clock::now() >= due) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void BrowserOnPort::End() {
  const int pid = devtools::PortOwnerPid(port_);
  if (pid <= 0) return;
  const pid_t group = getpgid(pid);
  // A group of 1 or below, or the test's own group, is never signalled, so the test cannot end
  // itself.
  if (group <= 1 || group == getpgrp()) return;
  kill(-group, SIGTERM);
  if (WaitUntilGroupGone(group, 10000)) return;
  kill(-group, SIGKILL);
  WaitUntilGroupGone(group, 10000);
}

}  // namespace testsupport
