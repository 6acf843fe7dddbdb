#include "app/launch_chain.h"

#include <sys/wait.h>

#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/app_threads.h"
#include "app/capture.h"
#include "app/control_names.h"
#include "app/debug_port.h"
#include "app/globals.h"
#include "app/program_folder.h"
#include "app/record_list.h"
#include "app/settings.h"
#include "browser/browser_controller.h"
#include "browser/launch.h"
#include "platform/codepage.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

constexpr int32_t kOpenPageTimeoutMs = 20000;
constexpr int32_t kStatisticsTickMs = 1000;
constexpr std::string_view kNoStartUrlLog =
    "网址为空：请在“网址”栏填写起始网址，或在 settings.ini 的 [Platform] StartUrl 设置";

std::string TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

void ShowBox(std::string_view text) {
  platform::ui::ShowMessageBox(text, platform::ui::MessageIcon::kNone, kProductTitle);
}

// A line the browser wrote, fit for the log: code page 936, no control
// characters, not longer than a log line should be.
std::string BrowserLineForLog(std::string_view utf8) {
  constexpr std::size_t kLongestLine = 400;
  std::string text;
  for (char c : platform::Utf8ToGbk(utf8.substr(0, kLongestLine)))
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') text += c;
  return text;
}

// How the browser ended, from its wait status.
std::string EndingText(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return "被信号 " + std::to_string(WTERMSIG(waitStatus)) + " 结束";
  return "退出码 " + std::to_string(WEXITSTATUS(waitStatus));
}

// `lines`, then the last lines the browser wrote to its standard error.
std::vector<std::string> WithBrowserLines(std::vector<std::string> lines,
                                          const browser::LaunchFailure& failure) {
  for (const std::string& line : failure.lastErrorLines)
    lines.push_back("浏览器输出：" + BrowserLineForLog(line));
  return lines;
}

// The log lines that say why the launch failed.
std::vector<std::string> LaunchFailureLines(const browser::LaunchFailure& failure) {
  using Cause = browser::LaunchFailureCause;
  const std::string port = std::to_string(failure.port);
  switch (failure.cause) {
    case Cause::kNone:
    case Cause::kCutShort:  // the program is ending: nothing to say
      return {};
    case Cause::kCoreNotStarted:
      return {"调试核心没有启动"};
    case Cause::kBadPort:
      return {"调试端口 " + port + " 无效，请在端口框填 1 到 65535 之间的端口"};
    case Cause::kStartUrlRefused:
      return {"启动网址以“-”开头，不能交给浏览器：" + failure.path};
    case Cause::kNoBrowserPath:
      return {"调试端口 " + port + " 上没有浏览器页面，也没有可启动的浏览器"};
    case Cause::kProgramMissing:
      return {"浏览器程序不存在：" + failure.path};
    case Cause::kPortTaken:
      return {"调试端口 " + port + " 已被另一个进程占用" +
              (failure.portOwner > 0 ? "（进程号 " + std::to_string(failure.portOwner) + "）"
                                     : std::string("（查不到进程号，可能属于其他用户）")) +
              "，请换一个端口或结束该进程"};
    case Cause::kProfileHeld:
      return {"浏览器资料文件夹正被另一个浏览器使用：" + failure.path};
    case Cause::kProfileNotMade:
      return {"无法清空或建立浏览器资料文件夹：" + failure.path};
    case Cause::kStartFailed:
      return {"无法启动浏览器程序：" + failure.path};
    case Cause::kEndedBeforePort:
      return WithBrowserLines({"浏览器在调试端口 " + port + " 打开之前已结束（" +
                               EndingText(failure.waitStatus) + "）"},
                              failure);
    case Cause::kNoPageInTime:
      return WithBrowserLines({"浏览器在时限内没有在调试端口 " + port + " 上列出页面"}, failure);
  }
  return {};
}

}  // namespace

void OnLaunchBrowserClicked() {
  const std::string path = TrimSpaces(platform::ui::ReadText(kBrowserPathField));
  const int32_t port = PortFromText(TrimSpaces(platform::ui::ReadText(kPortField)));
  if (path.empty()) {
    AppendLog("没有检测到谷歌浏览器,请安装谷歌浏览器");
    ShowBox("请安装谷歌浏览器");
    return;
  }
  const bool launched = LaunchBrowserForPort(port, path);
  if (launched) {
    AppendLog("浏览器启动连接成功");
  } else {
    AppendLog("浏览器启动连接失败");
    for (const std::string& line : LaunchFailureLines(browser::LastLaunchFailure()))
      AppendLog(line);
  }
  if (const int error = browser::LastLaunchKeeperError())
    AppendLog("无法启动 /bin/cat 接管浏览器的标准错误输出（错误码 " + std::to_string(error) +
              "）：本程序结束后，浏览器或其启动脚本再写标准错误时会失败，可能因此结束");
  if (launched) StartAppThread(kControlTabThread, ControlTabThread);
}

bool LaunchBrowserForPort(int32_t port, std::string_view browserPath) {
  browser::LaunchOptions options = MakeLaunchOptions();
  int32_t processId = 0;
  return browser::gBrowser.LaunchOrAttach(port, browserPath, ProfileFolderOfPort(port),
                                          /*clearProfile=*/true, /*templateFolder=*/"", &options,
                                          DefaultExtraSwitches(), &processId);
}

browser::LaunchOptions MakeLaunchOptions() {
  browser::LaunchOptions options;
  options.userAgent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/78.0.3904.70 Safari/537.36";
  options.language = "zh-cn";
  options.windowX = 1;
  options.windowY = 1;
  options.windowWidth = 1024;
  options.windowHeight = 768;
  return options;
}

std::string DefaultExtraSwitches() {
  std::string switches = "--disable-d3d11 --disable-legacy-window --disable-dwm-composition";
  if (!gSettings.extraSwitches.empty()) switches += " " + gSettings.extraSwitches;
  return switches;
}

std::string ProfileFolderOfPort(int32_t port) {
  return ProgramPath("userdata" + std::to_string(port));
}

void OnOpenControlTabClicked() {
  const bool mobile = platform::ui::ReadChecked(kMobileCheck);
  const std::string url = TrimSpaces(platform::ui::ReadText(kStartUrlField));
  // Navigating to nothing would end in a load wait and a failure without its cause.
  if (url.empty()) {
    AppendLog(kNoStartUrlLog);
    return;
  }
  if (!PrepareControlTab(mobile)) {
    AppendLog("取控制标签页失败，请自行关闭软件");
    return;
  }
  if (!OpenPage(url)) {
    AppendLog("打开网址失败，请自行关闭软件");
    return;
  }
  AppendLog("打开网址成功，环境准备就绪");
  ArmCapture();
  ResetStatistics();
}

bool PrepareControlTab(bool mobile) {
  auto& page = browser::gBrowser;
  if (!page.IsPageAlive()) return false;
  page.SetSingleTabMode(true);
  if (!mobile) return true;
  page.SetUserAgentOverride(kMobileUserAgent, {}, kMobilePlatform);
  page.SetDeviceMetricsOverride(kMobileWidth, kMobileHeight, kMobileWidth, kMobileHeight, true);
  page.SetEmitTouchEventsForMouse(true, "mobile");
  return true;
}

bool OpenPage(std::string_view url) {
  auto& page = browser::gBrowser;
  if (!page.IsPageAlive()) {
    AppendLog("系统故障");
    return false;
  }
  page.Navigate(url);
  if (!page.WaitForLoad(kOpenPageTimeoutMs)) return false;
  AppendLog("打开网页成功：" + std::string(url));
  return true;
}

void ResetStatistics() {
  gWatchedCount = 0;
  gLikedCount = 0;
  gCollectedCount = 0;
  gCommentedCount = 0;
  // Waits for the window, so that the list is renewed before work adds to it.
  // The rows not yet uploaded stay: a relaunch must not lose what the maker's
  // server has not yet been told.
  platform::ui::UiSend([](platform::ui::Window& window) {
    window.SetTimerPeriod(kStatisticsTimer, kStatisticsTickMs);
    DropUploadedRecordRows(window);
  });
}

void OnRefreshClicked() {
  auto& page = browser::gBrowser;
  if (page.IsPageAlive()) {
    page.Reload(0);
    AppendLog("刷新成功");
  } else {
    ShowBox("请重启软件");
  }
}

void AutoLaunchThread(std::uintptr_t) {
  OnLaunchBrowserClicked();
}

void ControlTabThread(std::uintptr_t) {
  OnOpenControlTabClicked();
}

}  // namespace app
