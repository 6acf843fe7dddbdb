// One copy of the program per folder. Two copies in one folder would drive
// the same browser tab and share their state files, so a copy holds an
// advisory lock on a file in its folder for as long as it lives; the kernel
// releases it when the process ends, however it ends.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kFolderLockFile = "quorvik.lock";

class FolderLock {
 public:
  enum class State {
    kHeld,            // this object holds the folder
    kHeldByAnother,   // another copy holds it
    kCannotBeOpened,  // the lock file can be neither made nor opened
  };

  // Tries once, without waiting, to lock kFolderLockFile in `folder` (code
  // page 936), which it makes when missing. Programs it starts do not
  // inherit the lock, so a browser left running keeps no folder locked.
  explicit FolderLock(std::string_view folder);
  ~FolderLock();  // releases the lock
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  // The lock file's path, and for kCannotBeOpened the system's reason.
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::kCannotBeOpened;
  std::string path_;
  int error_ = 0;
};

}  // namespace app
