#include "browser/process_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "browser/command_line.h"
#include "platform/codepage.h"
#include "platform/fs_path.h"

extern char** environ;

namespace browser {

namespace {

// Reaps the process so it leaves no zombie; SIGCHLD stays as the rest of the
// program has it.
void ReapWhenEnded(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Prepare(const std::string& workingFolder) {
    // Like a windowed start on Windows: no console of ours, and no pipe of a
    // caller held open by a browser that outlives it.
    for (int fd = 0; fd <= 2; ++fd)
      if (posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                           fd == 0 ? O_RDONLY : O_WRONLY, 0) != 0)
        return false;
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str()) != 0)
      return false;
    // Ignored signals and the blocked mask would pass through exec.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0;
  }

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::string FolderOf(std::string_view program) {
  const std::size_t cut = program.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(program.substr(0, cut));
}

}  // namespace

int32_t StartDetachedProcess(std::string_view program, std::string_view commandLine,
                             std::string_view workingFolder) {
  if (program.empty()) return 0;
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

  SpawnSetup setup;
  if (!setup.Prepare(folder)) return 0;
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ) !=
      0)
    return 0;
  ReapWhenEnded(pid);
  return static_cast<int32_t>(pid);
}

int32_t StartProcess(std::string_view program, std::string_view commandLine,
                     std::string_view workingFolder) {
  const std::string folder = workingFolder.empty() ? FolderOf(program) : std::string(workingFolder);
  return StartDetachedProcess(program, commandLine, folder);
}

int32_t ShellStart(std::string_view program, std::string_view parameters) {
  return StartDetachedProcess(program, parameters, {});
}

}  // namespace browser
