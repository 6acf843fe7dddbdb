#include "browser/launch.h"

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "tests/browser/recording_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WaitForFile;

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

class Launching : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.WriteFile("bin dir/browser", testing::kRecordingProgram, true));
    ASSERT_TRUE(dir_.WriteFile("userdata/marker", "kept"));
    browser_ = dir_.Sub("bin dir/browser");
    profile_ = dir_.Sub("userdata");
    devtools::InitDevToolsCore(1, 300, 4, 2, 0);
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  bool Started() const { return fs::exists(dir_.Path() / "bin dir" / "args"); }
  bool MarkerKept() const { return ReadFile(dir_.Path() / "userdata" / "marker") == "kept"; }
  // A port nobody listens on, as far as a moment ago goes.
  static int QuietPort() {
    testsupport::TestHttpServer probe;
    return probe.Port();
  }

  testsupport::TempDir dir_{"qvk-launching"};
  std::string browser_;
  std::string profile_;
  BrowserController controller_;
};

TEST_F(Launching, RefusalsTouchNothing) {
  int32_t pid = -7;
  for (int32_t port : {0, -1, 65536})
    EXPECT_FALSE(controller_.LaunchOrAttach(port, browser_, profile_, true, "", nullptr, "", &pid))
        << port;
  EXPECT_FALSE(controller_.LaunchOrAttach(QuietPort(), dir_.Sub("missing"), profile_, true, "",
                                          nullptr, "", &pid));
  EXPECT_FALSE(controller_.LaunchOrAttach(QuietPort(), "", profile_, true, "", nullptr, "", &pid));

  // A live browser's lock on the profile.
  fs::create_symlink(HostName() + "-" + std::to_string(getpid()),
                     dir_.Path() / "userdata" / "SingletonLock");
  EXPECT_FALSE(
      controller_.LaunchOrAttach(QuietPort(), browser_, profile_, true, "", nullptr, "", &pid));
  fs::remove(dir_.Path() / "userdata" / "SingletonLock");

  // A port that answers without pages belongs to someone else.
  testsupport::TestHttpServer taken;
  taken.Route("/json/list", testsupport::HttpReply::Text(200, "[]"));
  EXPECT_FALSE(
      controller_.LaunchOrAttach(taken.Port(), browser_, profile_, true, "", nullptr, "", &pid));

  devtools::ShutdownDevToolsCore();
  EXPECT_FALSE(
      controller_.LaunchOrAttach(QuietPort(), browser_, profile_, true, "", nullptr, "", &pid));

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Started());
  EXPECT_TRUE(MarkerKept());
  EXPECT_EQ(pid, -7);
  EXPECT_TRUE(controller_.Fields().webSocketUrl.empty());
}

TEST_F(Launching, EachMethodStartsTheWholePathWithItsSwitches) {
  const fs::path bin = dir_.Path() / "bin dir";
  for (int32_t method : {0, 1, 2}) {
    fs::remove(bin / "args");
    fs::remove(bin / "cwd");
    ASSERT_TRUE(dir_.WriteFile("extension/manifest.json", "{}"));
    LaunchOptions options;
    options.userAgent = "UA (x)";
    int32_t pid = -7;
    const int port = QuietPort();
    const auto start = std::chrono::steady_clock::now();
    // Nobody takes the port: the start still counts, without a process id.
    EXPECT_TRUE(LaunchBrowser(browser_, port, profile_, true, "", options, "--x ", &pid, {},
                              {{"ext", dir_.Sub("extension")}}, false, false, method, false))
        << method;
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(method == 1 ? 4000 : 3000));
    EXPECT_EQ(pid, 0);
    ASSERT_TRUE(WaitForFile(bin / "args")) << method;
    EXPECT_EQ(ReadFile(bin / "args"),
              "--load-extension=" + profile_ + "/ext\n--remote-debugging-port=" +
                  std::to_string(port) + "\n--user-data-dir=" + profile_ +
                  "\n--user-agent=UA (x)\n--no-default-browser-check\n"
                  "--no-first-run\n--window-position=0,0\n--x\nabout:blank\n")
        << method;
    EXPECT_EQ(ReadFile(bin / "cwd"),
              (method == 1 ? bin.string() : fs::current_path().string()) + "\n")
        << method;
    EXPECT_FALSE(fs::exists(dir_.Path() / "userdata" / "marker"));
    EXPECT_TRUE(fs::exists(dir_.Path() / "userdata" / "ext" / "manifest.json"));
    EXPECT_EQ(options.startUrl, "about:blank");
  }
}

}  // namespace
}  // namespace browser
