#include "browser/process_start.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/browser/recording_program.h"
#include "tests/support/adopted_processes.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/temp_dir.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WaitForFile;
using testsupport::Without;

// Up to a minute: a loaded machine may take its time, and only a condition
// that never comes true waits that long.
template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 3000; ++i) {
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

  // Whatever a test leaves running, however it ends, goes with it.
  testsupport::AdoptedProcesses processes_;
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
// folder, then notes that it runs on; or, given "now", writes and ends. Each
// note is whole once it is there.
constexpr char kLateWriter[] =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "if [ \"$1\" = now ]; then echo 'last words' >&2; exit 3; fi\n"
    "note() { echo $$ > \"$d/$1.part\" && mv \"$d/$1.part\" \"$d/$1\"; }\n"
    "note pid\n"
    "while [ ! -e \"$d/go\" ]; do sleep 0.02; done\n"
    "echo 'a line after the starter ended' >&2\n"
    "note alive\n"
    "exec sleep 60\n";

// Which of the starter's standard descriptors are closed when it starts the
// writer: its own pipes then take their numbers.
struct ClosedStandardDescriptors {
  const char* name;
  std::vector<int> closed;
};

void PrintTo(const ClosedStandardDescriptors& c, std::ostream* out) {
  *out << c.name;
}

class WatchedStandardError : public ProcessStart,
                             public ::testing::WithParamInterface<ClosedStandardDescriptors> {};

// How a starter ends: what it saw of its start.
enum StarterExit { kStarted = 0, kNotStarted = 1, kLastWordsLost = 2 };

// Reaps those of `pids` that have ended; those that run on.
std::vector<pid_t> ReapEnded(const std::vector<pid_t>& pids) {
  std::vector<pid_t> running;
  for (pid_t pid : pids)
    if (waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
  return running;
}

// Runs `start` in a starter, a process of its own whose standard descriptors
// of the row are closed; its exit code.
int InStarter(const std::vector<int>& closed, const std::function<StarterExit()>& start) {
  const pid_t starter = fork();
  if (starter < 0) return -1;
  if (starter == 0) {
    for (int fd : closed) close(fd);
    _exit(start());
  }
  int status = -1;
  if (waitpid(starter, &status, 0) != starter || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The pipe of a watched standard error keeps a reader from the starter's end
// until its last writer has gone: a launcher script that writes there late is
// not killed, and nothing started for the watch stays behind it. While the
// starter runs, the writer's lines reach it. Whichever numbers the starter's
// pipes get.
TEST_P(WatchedStandardError, KeepsAReaderUntilItsLastWriterLeaves) {
  ASSERT_TRUE(dir_.WriteFile("late/writer", kLateWriter, true));
  const fs::path late = dir_.Path() / "late";
  const std::string writerPath = dir_.Sub("late/writer");

  // A starter that runs on sees the last lines of a writer that ended.
  EXPECT_EQ(InStarter(GetParam().closed,
                      [&] {
                        std::shared_ptr<const ProcessWatch> watch;
                        if (StartDetachedProcess(writerPath, "now", "", &watch) <= 0)
                          return kNotStarted;
                        for (int i = 0;
                             i < 3000 && !(watch->HasEnded() && watch->ErrorOutputClosed()); ++i)
                          std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        return watch->LastErrorLines(5) == std::vector<std::string>{"last words"}
                                   ? kStarted
                                   : kLastWordsLost;
                      }),
            kStarted);

  // A starter starts the writer as the browser's launch does, and ends.
  ASSERT_EQ(InStarter(GetParam().closed,
                      [&] {
                        std::shared_ptr<const ProcessWatch> watch;
                        return StartDetachedProcess(writerPath, "", "", &watch) > 0 ? kStarted
                                                                                    : kNotStarted;
                      }),
            kStarted);
  ASSERT_TRUE(WaitForFile(late / "pid"));
  const pid_t writer = std::stoi(ReadFile(late / "pid"));
  const std::vector<pid_t> left = processes_.New();
  EXPECT_NE(std::ranges::find(left, writer), left.end());

  ASSERT_TRUE(dir_.WriteFile("late/go", ""));
  EXPECT_TRUE(WaitForFile(late / "alive"));
  siginfo_t ended{};
  EXPECT_EQ(waitid(P_PID, writer, &ended, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(ended.si_pid, 0) << "the writer ended, by signal " << ended.si_status;
  kill(-writer, SIGKILL);
  // What the writer still had running (its last `mv`, say) comes to us only
  // once the writer is gone: reap what ends until nothing is left.
  std::vector<pid_t> stayed;
  EXPECT_TRUE(Eventually([&] { return (stayed = ReapEnded(processes_.New())).empty(); }))
      << "processes stayed: " << ::testing::PrintToString(stayed);

  // While the starter runs on, the lines still reach it, and the reader it
  // started leaves with the writer.
  std::shared_ptr<const ProcessWatch> watch;
  ASSERT_GT(StartDetachedProcess(writerPath, "now", "", &watch), 0);
  EXPECT_TRUE(Eventually([&] { return watch->HasEnded() && watch->ErrorOutputClosed(); }));
  EXPECT_EQ(watch->LastErrorLines(5), std::vector<std::string>{"last words"});
  EXPECT_TRUE(Eventually([&] { return processes_.New().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(ProcessStart, WatchedStandardError,
                         ::testing::Values(ClosedStandardDescriptors{"NoneClosed", {}},
                                           ClosedStandardDescriptors{"InputClosed", {0}},
                                           ClosedStandardDescriptors{"OutputClosed", {1}},
                                           ClosedStandardDescriptors{"ErrorClosed", {2}},
                                           ClosedStandardDescriptors{"AllThreeClosed", {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a process's descriptors lead to, by number.
std::map<int, std::string> DescriptorsOf(pid_t pid) {
  std::map<int, std::string> targets;
  std::error_code ec;
  const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    targets[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), ec);
  return targets;
}

std::vector<int> NumbersOf(const std::map<int, std::string>& descriptors) {
  std::vector<int> numbers;
  for (const auto& [number, target] : descriptors) numbers.push_back(number);
  return numbers;
}

// A started process gets its standard streams, and its keeper those and the
// standard error's other end, whatever else the program holds open.
TEST_F(ProcessStart, AStartedProcessAndItsKeeperHoldNothingElseOfOurs) {
  const testsupport::OpenDescriptors ours(dir_.Path() / "a file of ours");
  ASSERT_TRUE(ours.Opened());
  std::shared_ptr<const ProcessWatch> watch;
  const int32_t pid = StartDetachedProcess("/bin/sleep", "60", "", &watch);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(watch->KeeperStartError(), 0);
  const std::vector<pid_t> keepers = Without(processes_.New(), {pid});
  ASSERT_EQ(keepers.size(), 1u);

  // A program that has just started may still hold files of its own start
  // (its libraries, its locale) for a moment.
  std::map<int, std::string> process, keeper;
  EXPECT_TRUE(Eventually([&] {
    process = DescriptorsOf(pid);
    keeper = DescriptorsOf(keepers[0]);
    return NumbersOf(process) == std::vector<int>{0, 1, 2} &&
           NumbersOf(keeper) == std::vector<int>{0, 1, 2, 3};
  }));
  EXPECT_EQ(NumbersOf(process), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(NumbersOf(keeper), (std::vector<int>{0, 1, 2, 3}));
  if (process.size() == 3 && keeper.size() == 4) {
    EXPECT_EQ(process.at(0), "/dev/null");
    EXPECT_EQ(process.at(1), "/dev/null");
    EXPECT_TRUE(process.at(2).starts_with("pipe:")) << process.at(2);
    // The keeper reads the standard error's pipe at 3 and its lifeline, another pipe, at 0.
    EXPECT_EQ(keeper.at(3), process.at(2));
    EXPECT_TRUE(keeper.at(0).starts_with("pipe:")) << keeper.at(0);
    EXPECT_NE(keeper.at(0), keeper.at(3));
  }
  EndAndExpectReaped(pid);
  EXPECT_TRUE(Eventually([&] { return processes_.New().empty(); }));
}

// Without a keeper the start goes on, and its watch says why there is none.
TEST_F(ProcessStart, AKeeperThatCannotStartIsNamedInTheWatch) {
  ASSERT_TRUE(dir_.WriteFile("late/writer", kLateWriter, true));
  SetErrorKeeperProgram(dir_.Sub("no such keeper"));
  std::shared_ptr<const ProcessWatch> watch;
  const int32_t pid = StartDetachedProcess(dir_.Sub("late/writer"), "now", "", &watch);
  SetErrorKeeperProgram({});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(watch->KeeperStartError(), ENOENT);
  EXPECT_TRUE(Eventually([&] { return watch->HasEnded() && watch->ErrorOutputClosed(); }));
  EXPECT_EQ(watch->LastErrorLines(5), std::vector<std::string>{"last words"});
}

}  // namespace
}  // namespace browser
