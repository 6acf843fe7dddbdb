// A headless Chromium for end-to-end tests, on loopback only.
//
//   testsupport::Chromium browser;
//   ASSERT_TRUE(browser.Start()) << browser.LogTail();
//   ... talk to 127.0.0.1:browser.Port() ...
//
// Start() launches /usr/bin/chromium in a process group of its own with a fresh
// temporary profile and a free remote-debugging port, and returns once
// "/json/version" answers. Stop() (also the destructor) ends the whole process
// group (SIGTERM, then SIGKILL) and removes the profile.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The switches that make a browser the program launches itself headless and
// quiet (and without the sandbox, which cannot start as root), as one text
// for a launch's extra switches.
std::string HeadlessLaunchSwitches();

class Chromium {
 public:
  struct Options {
    std::vector<std::string> extraFlags;  // e.g. "--site-per-process"
    std::string startUrl = "about:blank";
    int readyTimeoutMs = 60000;
  };

  Chromium() = default;
  ~Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // False when the browser does not come up (LogTail() tells why).
  bool Start();
  bool Start(const Options& options);
  void Stop();

  bool IsRunning() const { return pid_ > 0; }
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }  // also the process group id
  const std::string& UserDataDir() const { return profile_; }
  // The end of the browser's stdout and stderr.
  std::string LogTail(std::size_t bytes = 4000) const;

 private:
  bool Launch(const Options& options, int port);
  void EndProcessGroup();
  void RemoveFolder();

  pid_t pid_ = 0;
  int port_ = 0;
  std::string folder_;  // temporary folder: the profile and the log
  std::string profile_;
  std::string log_;
};

}  // namespace testsupport
