#include "browser/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/command_line.h"
#include "platform/codepage.h"
#include "platform/detached_start.h"
#include "platform/fs_path.h"
#include "platform/process_halt.h"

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
  char name[] = "cat", input[] = "-", error[] = "/dev/fd/3";
  char* argv[] = {name, input, error, nullptr};
  pid_t pid = 0;
  const int started = platform::StartDetached(KeeperProgram(), argv, "/",
                                              {lifeline[0], -1, -1, errorReadEnd}, &pid);
  ::close(lifeline[0]);
  if (started != 0) {
    ::close(lifeline[1]);
    return {.error = started};
  }
  platform::ReapWhenEnded(pid);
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
  pid_t pid = 0;
  if (platform::StartDetached(path, argv.data(), folder,
                              {-1, -1, errors ? errors->WriteEnd() : -1, -1}, &pid) != 0)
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
  platform::ReapWhenEnded(pid, [watching = std::move(watching)](int status) {
    if (watching) ProcessWatchAccess::NoteEnded(*watching, status);
  });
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
