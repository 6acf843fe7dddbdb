#include "browser/process_start.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

}  // namespace
}  // namespace browser
