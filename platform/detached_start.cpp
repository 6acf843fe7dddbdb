#include "platform/detached_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {
namespace {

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

  // 0, or the error that stops the start.
  int Prepare(const std::string& workingFolder, const GivenDescriptors& given) {
    // Like a windowed start on Windows: no console of ours, and no pipe of a
    // caller held open by a process that outlives it.
    int firstNotGiven = 3;
    for (int fd = 0; fd < kGivenDescriptors; ++fd) {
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
    if (source >= kGivenDescriptors) return source;
    copies_[fd] = fcntl(source, F_DUPFD_CLOEXEC, kGivenDescriptors);
    return copies_[fd];
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  GivenDescriptors copies_{-1, -1, -1, -1};
};

}  // namespace

int StartDetached(const std::string& program, char* const argv[], const std::string& workingFolder,
                  const GivenDescriptors& given, pid_t* pid, bool searchPath) {
  SpawnSetup setup;
  if (const int error = setup.Prepare(workingFolder, given)) return error;
  const auto spawn = searchPath ? posix_spawnp : posix_spawn;
  return spawn(pid, program.c_str(), setup.Actions(), setup.Attributes(), argv, environ);
}

void ReapWhenEnded(pid_t pid, std::function<void(int waitStatus)> ended) {
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) ended(status);
  }).detach();
}

}  // namespace platform
