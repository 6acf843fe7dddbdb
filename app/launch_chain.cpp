#include "app/launch_chain.h"

#include "app/app_log.h"
#include "app/app_threads.h"
#include "app/capture.h"
#include "app/control_names.h"
#include "app/debug_port.h"
#include "app/globals.h"
#include "app/program_folder.h"
#include "app/settings.h"
#include "browser/browser_controller.h"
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

}  // namespace

void OnLaunchBrowserClicked() {
  const std::string path = TrimSpaces(platform::ui::ReadText(kBrowserPathField));
  const int32_t port = PortFromText(TrimSpaces(platform::ui::ReadText(kPortField)));
  if (path.empty()) {
    AppendLog("没有检测到谷歌浏览器,请安装谷歌浏览器");
    ShowBox("请安装谷歌浏览器");
    return;
  }
  if (LaunchBrowserForPort(port, path)) {
    AppendLog("浏览器启动连接成功");
    StartAppThread(kControlTabThread, ControlTabThread);
  } else {
    AppendLog("浏览器启动连接失败");
  }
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
  // Waits for the window, so that the list is empty before work adds to it.
  platform::ui::UiSend([](platform::ui::Window& window) {
    window.SetTimerPeriod(kStatisticsTimer, kStatisticsTickMs);
    window.ClearRows(kRecordList);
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
