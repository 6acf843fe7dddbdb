// Ends, when the object goes, the browser that owns a debugging port, with
// its whole process group (the launch starts the browser in a session of its
// own). A port without an owner, or an owner in the test's own group, is
// left alone.
#pragma once

#include <sys/types.h>

namespace testsupport {

class BrowserOnPort {
 public:
  explicit BrowserOnPort(int port = 0) : port_(port) {}
  ~BrowserOnPort() { End(); }
  BrowserOnPort(const BrowserOnPort&) = delete;
  BrowserOnPort& operator=(const BrowserOnPort&) = delete;

  // The port to end the owner of, when it is known only later.
  void Watch(int port) { port_ = port; }
  // Ends it now (SIGTERM, then SIGKILL), waiting until the group is gone.
  void End();

 private:
  int port_;
};

// Waits up to `timeoutMs` until no process of the group is left.
bool WaitUntilGroupGone(pid_t group, int timeoutMs);

}  // namespace testsupport
