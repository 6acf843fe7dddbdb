// Starting the browser's process. The program path is executed whole, never
// split; the arguments come from SplitCommandLine. The process leads a session
// and process group of its own, reads /dev/null and writes nowhere, unless its
// standard error is watched; a detached waiter thread reaps it when it ends.
// Nothing here signals it. Texts are code page 936.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

// What a started process left behind: whether it ended, how, and the tail of
// what it wrote to standard error. Its standard error is a pipe that a thread
// of ours drains for as long as any process holds it, keeping only the last
// few kilobytes, so a long-running browser neither blocks on it nor grows it.
// A keeper process, started beside it, takes the reading over once the
// program has ended: the writes of the browser and of a launcher script in
// front of it go on succeeding, so the program's end kills neither.
class ProcessWatch {
 public:
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  ~ProcessWatch();

  // The process ended and was reaped; all it wrote before is in the tail.
  bool HasEnded() const;
  // No process holds the standard error any more (it and its children ended).
  bool ErrorOutputClosed() const;
  // Its wait status (waitpid), valid once it ended.
  int WaitStatus() const;
  // Up to `count` last non-empty lines of its standard error, as written.
  std::vector<std::string> LastErrorLines(std::size_t count) const;
  // 0 when its keeper runs; else the error of the keeper's start: after the
  // program's end, the process's writes to its standard error fail.
  int KeeperStartError() const;

 private:
  friend class ProcessWatchAccess;
  ProcessWatch(int readEnd, int keeperError);
  void DrainLocked();

  const int readEnd_;
  const int keeperError_;
  mutable std::mutex mutex_;
  std::string tail_;
  bool cut_ = false;  // the tail lost its start
  bool ended_ = false;
  bool closed_ = false;
  int waitStatus_ = 0;
};

// The one start routine: `program` with the arguments of `commandLine`, in
// `workingFolder` (empty: ours). The process id, 0 when it could not start.
// With `watch`, its standard error goes to a pipe and *watch gets its record;
// a keeper (`cat`, in a session of its own) holds that pipe's reading from the
// program's end until the last writer has let go. The process and its keeper
// get no descriptor of ours beyond the ones named here.
int32_t StartDetachedProcess(std::string_view program, std::string_view commandLine,
                             std::string_view workingFolder,
                             std::shared_ptr<const ProcessWatch>* watch = nullptr);

// Starts without waiting; an empty working folder is the program's own folder.
int32_t StartProcess(std::string_view program, std::string_view commandLine,
                     std::string_view workingFolder,
                     std::shared_ptr<const ProcessWatch>* watch = nullptr);

// The start "through the shell with elevation". Linux has no such start: the
// program starts plainly, as the user.
int32_t ShellStart(std::string_view program, std::string_view parameters,
                   std::shared_ptr<const ProcessWatch>* watch = nullptr);

// Tests: the keeper's program in place of /bin/cat; empty: /bin/cat again.
void SetErrorKeeperProgram(std::string program);

}  // namespace browser
