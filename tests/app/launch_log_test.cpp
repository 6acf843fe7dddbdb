// What the log says when the browser cannot be brought up: the bare failure
// line, then its cause.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/control_names.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/program_folder.h"
#include "app/window_layout.h"
#include "browser/process_start.h"
#include "devtools/core.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace app {
namespace {

using platform::ui::Window;

class LaunchLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ConstructGlobals();
    SetProgramFolder(folder_.Path().string());
    devtools::InitDevToolsCore(1, 300, 4, 2, 0);
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(Settings{}));
  }
  void TearDown() override {
    window_.reset();
    devtools::ShutdownDevToolsCore();
    SetProgramFolder({});
    ConstructGlobals();
  }

  // Clicks "1.启动连接浏览器" with these fields; the log it leaves.
  std::string Launch(int port, const std::string& browserPath) {
    window_->SetText(kPortField, std::to_string(port));
    window_->SetText(kBrowserPathField, browserPath);
    window_->SetText(kLogBox, "");
    OnLaunchBrowserClicked();
    return window_->Text(kLogBox);
  }
  // A port nobody listens on, as far as a moment ago goes.
  static int QuietPort() {
    testsupport::TestHttpServer probe;
    return probe.Port();
  }
  static bool Has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
  }

  testsupport::TempDir folder_{"qvk-launch-log"};
  std::unique_ptr<Window> window_;
};

TEST_F(LaunchLog, PortHeldByAnotherServerIsNamed) {
  ASSERT_TRUE(folder_.WriteFile("chromium", "#!/bin/sh\nexit 0\n", true));
  testsupport::TestHttpServer other;  // answers, but lists no page
  const std::string log = Launch(other.Port(), folder_.Sub("chromium"));
  EXPECT_TRUE(Has(log, ">>浏览器启动连接失败\r\n")) << log;
  EXPECT_TRUE(Has(log, ">>调试端口 " + std::to_string(other.Port()) +
                           " 已被另一个进程占用（进程号 " + std::to_string(getpid()) + "）"))
      << log;
  EXPECT_FALSE(Has(log, "浏览器启动连接成功")) << log;
}

TEST_F(LaunchLog, BrowserThatEndedEarlyIsNamedWithItsLastLine) {
  // A browser as root without --no-sandbox: one line on standard error, then gone.
  ASSERT_TRUE(folder_.WriteFile(
      "chromium",
      "#!/bin/sh\n"
      "echo 'starting' >&2\n"
      "echo '[1:1:ERROR:zygote_host_impl_linux.cc(103)] Running as root without --no-sandbox is "
      "not supported.' >&2\n"
      "exit 1\n",
      true));
  const int port = QuietPort();
  const std::string log = Launch(port, folder_.Sub("chromium"));
  EXPECT_TRUE(Has(log, ">>浏览器启动连接失败\r\n")) << log;
  EXPECT_TRUE(
      Has(log, ">>浏览器在调试端口 " + std::to_string(port) + " 打开之前已结束（退出码 1）"))
      << log;
  EXPECT_TRUE(Has(log, ">>浏览器输出：starting\r\n")) << log;
  EXPECT_TRUE(Has(log,
                  ">>浏览器输出：[1:1:ERROR:zygote_host_impl_linux.cc(103)] Running as root "
                  "without --no-sandbox is not supported.\r\n"))
      << log;
  EXPECT_FALSE(Has(log, "/bin/cat")) << log;
}

// A browser whose standard error no keeper takes over: the launch goes on, and
// one line says so.
TEST_F(LaunchLog, AMissingKeeperOfTheBrowsersStandardErrorIsNamedOnce) {
  ASSERT_TRUE(folder_.WriteFile("chromium", "#!/bin/sh\necho 'gone' >&2\nexit 1\n", true));
  browser::SetErrorKeeperProgram(folder_.Sub("no cat here"));
  const std::string log = Launch(QuietPort(), folder_.Sub("chromium"));
  browser::SetErrorKeeperProgram({});
  EXPECT_TRUE(Has(log, ">>浏览器启动连接失败\r\n")) << log;
  EXPECT_TRUE(Has(log, ">>浏览器输出：gone\r\n")) << log;
  const std::string line = ">>无法启动 /bin/cat 接管浏览器的标准错误输出（错误码 2）：";
  const size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace app
