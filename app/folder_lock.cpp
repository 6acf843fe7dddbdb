#include "app/folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/fs_path.h"

namespace app {

FolderLock::FolderLock(std::string_view folder)
    : path_(platform::JoinPath(folder, kFolderLockFile)) {
  const std::string file = platform::FsPath(path_).string();
  // Close-on-exec: an inherited descriptor would keep the lock while the
  // browser lives on after the program. No symbolic link is followed.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  if (fd_ < 0) {
    // What the user must change: the retry's "no such file" would hide it.
    error_ = errno;
    // A folder the user may not write to can still hold a lock file made
    // earlier; a shared descriptor locks as well as a writable one.
    fd_ = open(file.c_str(), O_RDONLY | kFlags);
    if (fd_ < 0) return;
    error_ = 0;
  }
  int result;
  do {
    result = flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::kHeld;
    return;
  }
  error_ = errno;
  state_ = errno == EWOULDBLOCK ? State::kHeldByAnother : State::kCannotBeOpened;
  close(fd_);
  fd_ = -1;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace app
