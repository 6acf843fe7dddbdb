#include "app/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace app {
namespace {

using State = FolderLock::State;

TEST(FolderLock, OneHolderAtATimeAndTheNextOnceItGoes) {
  testsupport::TempDir folder("qvk-lock");
  std::optional<FolderLock> first(std::in_place, folder.Path().string());
  ASSERT_EQ(first->state(), State::kHeld);
  EXPECT_EQ(first->path(), folder.Sub("quorvik.lock"));
  EXPECT_EQ(FolderLock(folder.Path().string()).state(), State::kHeldByAnother);
  first.reset();
  EXPECT_EQ(FolderLock(folder.Path().string()).state(), State::kHeld);
}

// The browser outlives the program; were the lock inherited, no copy could
// start again in the folder until the browser ended.
TEST(FolderLock, AProgramItStartsDoesNotKeepIt) {
  testsupport::TempDir folder("qvk-lock");
  std::optional<FolderLock> lock(std::in_place, folder.Path().string());
  ASSERT_EQ(lock->state(), State::kHeld);
  // The child says so once its start is complete: the kernel closes a
  // close-on-exec descriptor only after the starter has gone on.
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  char shell[] = "/bin/sh", option[] = "-c", script[] = "echo ready; exec sleep 600";
  char* argv[] = {shell, option, script, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, shell, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  char said[6] = {};
  EXPECT_EQ(read(ready[0], said, 5), 5);
  close(ready[0]);
  lock.reset();
  EXPECT_EQ(FolderLock(folder.Path().string()).state(), State::kHeld);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(FolderLock, AFolderThatIsNotThereCannotBeLocked) {
  testsupport::TempDir folder("qvk-lock");
  const FolderLock lock(folder.Sub("missing"));
  EXPECT_EQ(lock.state(), State::kCannotBeOpened);
  EXPECT_EQ(lock.error(), ENOENT);
}

}  // namespace
}  // namespace app
