// Processes a test starts that outlive their starter. While an object of
// AdoptedProcesses lives, this process adopts the orphans of its descendants
// (it is a child subreaper), so that a test sees them run and end; when it
// goes, every child that was not there at its making is killed with its
// process group and reaped, so that a test that fails leaves nothing running.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace testsupport {

// This process's children, ended or not.
inline std::vector<pid_t> Children() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

inline std::vector<pid_t> Without(std::vector<pid_t> pids, const std::vector<pid_t>& gone) {
  std::erase_if(pids, [&](pid_t pid) { return std::ranges::find(gone, pid) != gone.end(); });
  return pids;
}

class AdoptedProcesses {
 public:
  AdoptedProcesses() : before_(Children()) { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptedProcesses() {
    // What a killed process leaves comes to us in turn; a few rounds reach
    // the end of any chain a test makes.
    for (int round = 0; round < 50; ++round) {
      const std::vector<pid_t> left = New();
      if (left.empty()) break;
      for (pid_t pid : left) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
      }
      // Another thread of ours may reap one first (a start's own waiter).
      for (pid_t pid : left) waitpid(pid, nullptr, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  AdoptedProcesses(const AdoptedProcesses&) = delete;
  AdoptedProcesses& operator=(const AdoptedProcesses&) = delete;

  // The children that were not there at the making, ended or not.
  std::vector<pid_t> New() const { return Without(Children(), before_); }

 private:
  std::vector<pid_t> before_;
};

}  // namespace testsupport
