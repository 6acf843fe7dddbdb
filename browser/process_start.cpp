#include "browser/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/command_line.h"
#include "platform/codepage.h"
#include "platform/fs_path.h"
#include "platform/process_halt.h"

extern char** environ;

namespace browser {

// Enough for the last lines a browser writes before it gives up.
constexpr std::size_t kErrorTailBytes = 4096;

class ProcessWatchAccess {
 public:
  static std::shared_ptr<ProcessWatch> Make(int readEnd, int keeperError) {
    return std::shared_ptr<ProcessWatch>(new ProcessWatch(readEnd, keeperError));
  }
  // Reads what the pipe holds whenever it has something, until no process
  // holds its other end.
  static void DrainUntilClosed(const std::shared_ptr<ProcessWatch>& watch) {
    pollfd ready{watch->readEnd_, POLLIN, 0};
    for (;;) {
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
      std::lock_guard lock(watch->mutex_);
      watch->DrainLocked();
      if (watch->closed_) return;
    }
  }
  static void NoteEnded(ProcessWatch& watch, int status) {
    std::lock_guard lock(watch.mutex_);
    // What the process wrote before it ended is in the pipe now.
    watch.DrainLocked();
    watch.waitStatus_ = status;
    watch.ended_ = true;
  }
};

namespace {

// Reaps the process so it leaves no zombie; SIGCHLD stays as the rest of the
// program has it.
void ReapWhenEnded(pid_t pid, std::shared_ptr<ProcessWatch> watch) {
  std::thread([pid, watch = std::move(watch)] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (watch) ProcessWatchAccess::NoteEnded(*watch, status);
  }).detach();
}

// A pipe for the process's standard error; both ends closed on exec, the
// read end non-blocking (the write end, which the process gets, stays blocking).
class ErrorPipe {
 public:
  ErrorPipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0 || fcntl(ends_[0], F_SETFL, O_NONBLOCK) != 0) Close();
  }
  ~ErrorPipe() { Close(); }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;

  bool IsOpen() const { return ends_[0] >= 0 && ends_[1] >= 0; }
  int WriteEnd() const { return ends_[1]; }
  void CloseWriteEnd() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }
  int ReleaseReadEnd() {
    const int end = ends_[0];
    ends_[0] = -1;
    return end;
  }

 private:
  void Close() {
    for (int& end : ends_) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }
  int ends_[2] = {-1, -1};
};

// The descriptors a started process gets, at their numbers: 0 to 2 and, for
// a keeper, 3.
constexpr int kGivenNumbers = 4;

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
    for (int copy : copies_)
      if (copy >= 0) ::close(copy);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // `given[fd]` >= 0: the process's standard input, output or error (and
  // descriptor 3); otherwise /dev/null, and no descriptor 3. It gets no other
  // descriptor, whatever the program, its libraries or its parent left open.
  // 0, or the error that stops the start.
  int Prepare(const std::string& workingFolder, const std::array<int, kGivenNumbers>& given) {
    // Like a windowed start on Windows: no console of ours, and no pipe of a
    // caller held open by a browser that outlives it.
    int firstNotGiven = 3;
    for (int fd = 0; fd < kGivenNumbers; ++fd) {
      int result = 0;
      if (given[fd] >= 0) {
        const int source = OutOfTheWay(fd, given[fd]);
        if (source < 0) return errno;
        result = posix_spawn_file_actions_adddup2(&actions_, source, fd);
        firstNotGiven = std::max(firstNotGiven, fd + 1);
      } else if (fd <= 2) {
        result = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                                  fd == 0 ? O_RDONLY : O_WRONLY, 0);
      }
      if (result != 0) return result;
    }
    if (const int result = posix_spawn_file_actions_addclosefrom_np(&actions_, firstNotGiven))
      return result;
    if (!workingFolder.empty())
      if (const int result = posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str()))
        return result;
    // Ignored signals and the blocked mask would pass through exec.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (const int result = posix_spawnattr_setsigmask(&attributes_, &none)) return result;
    if (const int result = posix_spawnattr_setsigdefault(&attributes_, &all)) return result;
    return posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  // The child's copies are made one after another: a source at a number
  // that a copy before it fills would be gone by its turn. A program whose
  // standard input or output is closed has its own pipes there. Such a source
  // is first copied above the numbers given (close-on-exec, ours until the
  // spawn has been made). -1 when it cannot be.
  int OutOfTheWay(int fd, int source) {
    if (source >= kGivenNumbers) return source;
    copies_[fd] = fcntl(source, F_DUPFD_CLOEXEC, kGivenNumbers);
    return copies_[fd];
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  std::array<int, kGivenNumbers> copies_{-1, -1, -1, -1};
};

std::string& KeeperProgram() {
  static std::string program = "/bin/cat";
  return program;
}

// A keeper's start: our end of its lifeline (close-on-exec), or -1 and the
// error of the start.
struct ErrorKeeper {
  int lifeline = -1;
  int error = 0;
};

// Starts the keeper of a watched process's standard error: `cat - /dev/fd/3`
// in a session of its own. It first reads its standard input, a pipe to which
// nothing is written, until our end of that pipe closes: at our end, however
// it comes, or once the standard error has closed. Only then does it read the
// standard error (its descriptor 3, opened anew there, as our description of
// it is non-blocking) to its end, into /dev/null. So that pipe keeps a reader
// as long as a writer: a launcher script that writes there after our end is
// not killed by SIGPIPE, and nothing it writes while we run is taken from us.
ErrorKeeper StartErrorKeeper(int errorReadEnd) {
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return {.error = errno};
  SpawnSetup setup;
  std::string program = KeeperProgram();
  char name[] = "cat", input[] = "-", error[] = "/dev/fd/3";
  char* argv[] = {name, input, error, nullptr};
  pid_t pid = 0;
  int started = setup.Prepare("/", {lifeline[0], -1, -1, errorReadEnd});
  if (started == 0)
    started =
        posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv, environ);
  ::close(lifeline[0]);
  if (started != 0) {
    ::close(lifeline[1]);
    return {.error = started};
  }
  ReapWhenEnded(pid, nullptr);
  return {.lifeline = lifeline[1]};
}

std::string FolderOf(std::string_view program) {
  const std::size_t cut = program.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(program.substr(0, cut));
}

}  // namespace

ProcessWatch::ProcessWatch(int readEnd, int keeperError)
    : readEnd_(readEnd), keeperError_(keeperError) {}

ProcessWatch::~ProcessWatch() {
  ::close(readEnd_);
}

void ProcessWatch::DrainLocked() {
  char buffer[4096];
  while (!closed_) {
    const ssize_t size = ::read(readEnd_, buffer, sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (size <= 0) {
      closed_ = true;
      return;
    }
    tail_.append(buffer, static_cast<std::size_t>(size));
    if (tail_.size() > kErrorTailBytes) {
      tail_.erase(0, tail_.size() - kErrorTailBytes);
      cut_ = true;
    }
  }
}

int ProcessWatch::KeeperStartError() const {
  return keeperError_;
}

bool ProcessWatch::HasEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool ProcessWatch::ErrorOutputClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int ProcessWatch::WaitStatus() const {
  std::lock_guard lock(mutex_);
  return waitStatus_;
}

std::vector<std::string> ProcessWatch::LastErrorLines(std::size_t count) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  std::size_t start = 0;
  if (cut_) {  // the first piece is the end of a line whose start is gone
    start = tail_.find('\n');
    start = start == std::string::npos ? tail_.size() : start + 1;
  }
  while (start < tail_.size()) {
    std::size_t end = tail_.find('\n', start);
    if (end == std::string::npos) end = tail_.size();
    std::string line = tail_.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() > count)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

int32_t StartDetachedProcess(std::string_view program, std::string_view commandLine,
                             std::string_view workingFolder,
                             std::shared_ptr<const ProcessWatch>* watch) {
  if (program.empty() || !platform::MayProceed()) return 0;
  std::error_code ec;
  // Absolute, as a change of folder comes before the program is looked up.
  const std::string path = std::filesystem::absolute(platform::FsPath(program), ec).string();
  if (ec) return 0;
  const std::string folder =
      workingFolder.empty() ? std::string() : platform::FsPath(workingFolder).string();

  std::vector<std::string> arguments = SplitCommandLine(platform::GbkToUtf8(commandLine));
  arguments.insert(arguments.begin(), path);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::optional<ErrorPipe> errors;
  if (watch && !errors.emplace().IsOpen()) return 0;
  SpawnSetup setup;
  if (setup.Prepare(folder, {-1, -1, errors ? errors->WriteEnd() : -1, -1}) != 0) return 0;
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ) !=
      0)
    return 0;
  std::shared_ptr<ProcessWatch> watching;
  if (errors) {
    // Only the process holds the write end now: the pipe closes when it and
    // every child it passed it to have ended.
    errors->CloseWriteEnd();
    const int readEnd = errors->ReleaseReadEnd();
    const ErrorKeeper keeper = StartErrorKeeper(readEnd);
    watching = ProcessWatchAccess::Make(readEnd, keeper.error);
    // Once the drain stops (no writer is left), the keeper may read the pipe
    // to its end and go.
    std::thread([watching, keeperLifeline = keeper.lifeline] {
      ProcessWatchAccess::DrainUntilClosed(watching);
      if (keeperLifeline >= 0) ::close(keeperLifeline);
    }).detach();
    *watch = watching;
  }
  ReapWhenEnded(pid, std::move(watching));
  return static_cast<int32_t>(pid);
}

int32_t StartProcess(std::string_view program, std::string_view commandLine,
                     std::string_view workingFolder, std::shared_ptr<const ProcessWatch>* watch) {
  const std::string folder = workingFolder.empty() ? FolderOf(program) : std::string(workingFolder);
  return StartDetachedProcess(program, commandLine, folder, watch);
}

int32_t ShellStart(std::string_view program, std::string_view parameters,
                   std::shared_ptr<const ProcessWatch>* watch) {
  return StartDetachedProcess(program, parameters, {}, watch);
}

void SetErrorKeeperProgram(std::string program) {
  KeeperProgram() = program.empty() ? "/bin/cat" : std::move(program);
}

}  // namespace browser
