#include "browser/process_start.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/browser/recording_program.h"
#include "tests/support/temp_dir.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WaitForFile;

template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 250; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

class ProcessStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.WriteFile("my tools/record", testing::kRecordingProgram, true));
    ASSERT_TRUE(dir_.WriteFile("my tools/stay", ""));
    program_ = dir_.Sub("my tools/record");
    folder_ = dir_.Path() / "my tools";
  }
  // Ends the process's group and checks that the waiter reaped it: a zombie
  // would still answer kill(pid, 0).
  void EndAndExpectReaped(int32_t pid) {
    ASSERT_GT(pid, 0);
    kill(-pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
  }

  testsupport::TempDir dir_{"qvk-start"};
  std::string program_;
  fs::path folder_;
};

TEST_F(ProcessStart, ArgumentsWholeOwnSessionQuietInput) {
  // Code page 936 "中文" reaches the program as UTF-8.
  const int32_t pid = StartProcess(
      program_, " --a \"b c\" --user-agent=\"Mozilla/5.0 (X11; Linux)\" \xD6\xD0\xCE\xC4", "");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForFile(folder_ / "args"));
  EXPECT_EQ(ReadFile(folder_ / "args"),
            "--a\nb c\n--user-agent=Mozilla/5.0 (X11; Linux)\n\xE4\xB8\xAD\xE6\x96\x87\n");
  EXPECT_EQ(ReadFile(folder_ / "stdin"), "/dev/null\n");
  EXPECT_EQ(ReadFile(folder_ / "cwd"), folder_.string() + "\n");
  EXPECT_EQ(getsid(pid), pid);
  EXPECT_EQ(getpgid(pid), pid);
  EndAndExpectReaped(pid);
}

TEST_F(ProcessStart, WorkingFolderChoices) {
  const int32_t inGiven = StartDetachedProcess(program_, "", dir_.Path().string());
  ASSERT_TRUE(WaitForFile(folder_ / "args"));
  EXPECT_EQ(ReadFile(folder_ / "cwd"), dir_.Path().string() + "\n");
  EndAndExpectReaped(inGiven);

  fs::remove(folder_ / "args");
  const int32_t inOurs = ShellStart(program_, "x");
  ASSERT_TRUE(WaitForFile(folder_ / "args"));
  EXPECT_EQ(ReadFile(folder_ / "cwd"), fs::current_path().string() + "\n");
  EXPECT_EQ(ReadFile(folder_ / "args"), "x\n");
  EndAndExpectReaped(inOurs);
}

TEST_F(ProcessStart, MissingProgramGivesZero) {
  EXPECT_EQ(StartProcess(dir_.Sub("missing"), "", ""), 0);
  EXPECT_EQ(ShellStart("", "--a"), 0);
}

// A "browser" that writes to its standard error once the file "go" is in its
// folder, then notes that it runs on; or, given "now", writes and ends.
constexpr char kLateWriter[] =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "if [ \"$1\" = now ]; then echo 'last words' >&2; exit 3; fi\n"
    "echo $$ > \"$d/pid\"\n"
    "while [ ! -e \"$d/go\" ]; do sleep 0.02; done\n"
    "echo 'a line after the starter ended' >&2\n"
    "echo $$ > \"$d/alive\"\n"
    "exec sleep 60\n";

// This process's children, ended or not.
std::vector<pid_t> Children() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::vector<pid_t> Without(std::vector<pid_t> pids, const std::vector<pid_t>& gone) {
  std::erase_if(pids, [&](pid_t pid) { return std::ranges::find(gone, pid) != gone.end(); });
  return pids;
}

// What the starter leaves behind comes to this process when the starter ends,
// so that the test sees it run and end.
class AdoptingOrphans {
 public:
  AdoptingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  AdoptingOrphans(const AdoptingOrphans&) = delete;
  AdoptingOrphans& operator=(const AdoptingOrphans&) = delete;
};

// The pipe of a watched standard error keeps a reader from the starter's end
// until its last writer has gone: a launcher script that writes there late is
// not killed, and nothing started for the watch stays behind it.
TEST_F(ProcessStart, AWatchedStandardErrorKeepsAReaderUntilItsLastWriterLeaves) {
  ASSERT_TRUE(dir_.WriteFile("late/writer", kLateWriter, true));
  const fs::path late = dir_.Path() / "late";
  const AdoptingOrphans adopting;
  const std::vector<pid_t> before = Children();

  // The starter, a process of its own, starts the writer as the browser's
  // launch does, and ends.
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    std::shared_ptr<const ProcessWatch> watch;
    _exit(StartDetachedProcess(dir_.Sub("late/writer"), "", "", &watch) > 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(WaitForFile(late / "pid"));
  const pid_t writer = std::stoi(ReadFile(late / "pid"));
  const std::vector<pid_t> left = Without(Children(), before);
  EXPECT_NE(std::ranges::find(left, writer), left.end());

  ASSERT_TRUE(dir_.WriteFile("late/go", ""));
  EXPECT_TRUE(WaitForFile(late / "alive"));
  siginfo_t ended{};
  EXPECT_EQ(waitid(P_PID, writer, &ended, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(ended.si_pid, 0) << "the writer ended, by signal " << ended.si_status;
  kill(-writer, SIGKILL);
  for (pid_t pid : left)
    EXPECT_TRUE(Eventually([pid] { return waitpid(pid, nullptr, WNOHANG) == pid; }))
        << "process " << pid << " stayed";

  // While the starter runs on, the lines still reach it, and the reader it
  // started leaves with the writer.
  std::shared_ptr<const ProcessWatch> watch;
  ASSERT_GT(StartDetachedProcess(dir_.Sub("late/writer"), "now", "", &watch), 0);
  EXPECT_TRUE(Eventually([&] { return watch->HasEnded() && watch->ErrorOutputClosed(); }));
  EXPECT_EQ(watch->LastErrorLines(5), std::vector<std::string>{"last words"});
  EXPECT_TRUE(Eventually([&] { return Without(Children(), before).empty(); }));
}

}  // namespace
}  // namespace browser
