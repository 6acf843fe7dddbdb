#include "app/main_window.h"

#include <cerrno>

#include "app/alliance.h"
#include "app/app_log.h"
#include "app/app_threads.h"
#include "app/control_names.h"
#include "app/debug_port.h"
#include "app/formatting.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/maker_server.h"
#include "app/program_folder.h"
#include "app/record_upload.h"
#include "app/settings.h"
#include "app/update_check.h"
#include "app/window_layout.h"
#include "app/work_loop.h"
#include "devtools/chrome_path.h"
#include "devtools/core.h"
#include "foundation/date_time.h"
#include "foundation/http_trust.h"
#include "foundation/waits.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/ui/ui_bridge.h"

namespace app {
namespace {

using platform::ui::Window;

constexpr int32_t kDateTickMs = 1000;
constexpr int32_t kSyncPeriodMs = 1800000;
constexpr int32_t kDefaultReloadPeriodMs = 300000;

// Today as the first date style writes it: "2024年03月05日".
std::string TodayText() {
  return foundation::FormatDateTime(std::nullopt, 0, 1);
}

}  // namespace

std::unique_ptr<Window> LoadMainWindow() {
  gSettings = LoadSettings();
  foundation::SetTrustedCaFile(TrustedCaPath(gSettings));
  auto window = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
  Window& w = *window;
  ConnectTutorialLinks(w, gSettings.tutorialUrl);
  w.OnTimer(kStatisticsTimer, [&w] { OnStatisticsTimer(w); });
  w.OnTimer(kDateTimer, OnDateTimer);
  w.OnTimer(kSyncTimer, OnSyncTimer);
  w.OnTimer(kReloadTimer, OnReloadTimer);
  w.OnClicked(kRefreshPageButton, OnRefreshClicked);
  w.OnClicked(kLaunchButton, OnLaunchBrowserClicked);
  w.OnClicked(kControlTabButton, OnOpenControlTabClicked);
  w.OnClicked(kRefreshListButton, OnRefreshListClicked);
  w.OnClicked(kStartButton, OnStartClicked);
  w.OnClicked(kFrameOperationsButton, OnFrameOperationsClicked);
  // A loaded alliance list starts the work loop as its button does.
  SetWorkLoopStarter(OnStartClicked);
  w.OnClosing(OnWindowWillBeDestroyed);
  OnWindowCreated(w);
  w.Show();
  return window;
}

void ConnectTutorialLinks(Window& window, std::string_view tutorialUrl) {
  window.SetLinkTarget(kTutorialLink1, tutorialUrl);
  window.SetLinkTarget(kTutorialLink2, tutorialUrl);
  window.OnLinkNotOpened([](std::string_view target, int error) {
    const std::string why = error == ENOENT ? std::string("找不到 xdg-open，请安装 xdg-utils")
                                            : "xdg-open 启动失败，错误码 " + std::to_string(error);
    AppendLog("链接无法打开（" + why + "）：" + std::string(target));
  });
}

void OnWindowCreated(Window& window) {
  gVersion = "1.1.3";
  gProductName = std::string(kProductTitle);
  gUpdateUrl = maker::UpdateUrlOfHost(gSettings.serverHost);
  window.SetText(kVersionLabel, "V1.1.3");
  StartAppThread(kUpdateCheckThread, UpdateCheckThread);

  devtools::InitDevToolsCore(/*skipDebuggerEnable=*/1);
  gReloadPeriodMs = kDefaultReloadPeriodMs;
  gWorkLock = foundation::NewLock();
  gStartDate = TodayText();

  window.SetText(kBrowserPathField, devtools::FindChromePath());
  window.SetTimerPeriod(kDateTimer, kDateTickMs);
  window.SetTimerPeriod(kSyncTimer, kSyncPeriodMs);
  window.ClearRows(kPeerList);
  window.SetText(kPortField, DebugPortFieldText(window.Text(kPortField)));

  StartAppThread(kAutoLaunchThread, AutoLaunchThread);
  // A 64-bit monotonic start: a 32-bit uptime wraps after 49 days.
  StartAppThread(kRunClockThread, RunClockThread,
                 static_cast<std::uintptr_t>(platform::MonotonicMs()));

  window.SetText(kHelpBox, HelpText(gSettings.tutorialUrl));
  LoadSavedNotice();
}

void LoadSavedNotice() {
  gNotice = platform::ReadIniText(ProgramPath(kNoticeFile), kNoticeSection, kNoticeKey);
  if (!gNotice.empty()) AppendLog(gNotice);
}

void OnWindowWillBeDestroyed() {
  devtools::ShutdownDevToolsCore();
}

void OnStatisticsTimer(Window& window) {
  window.SetText(kStatisticsLabel,
                 StatisticsText(gWatchedCount, gLikedCount, gCollectedCount, gCommentedCount));
}

void OnDateTimer() {
  // What a new day should cause is not settled; the tick only notices it.
  [[maybe_unused]] const bool newDay = TodayText() != gStartDate;
}

void OnReloadTimer() {
  if (gRunActive != 1) OnRefreshClicked();
}

void RunClockThread(std::uintptr_t startMs) {
  RunClockLoop(static_cast<int64_t>(startMs));
}

void RunClockLoop(int64_t startMs) {
  const uint64_t window = platform::ui::WindowGeneration();
  while (platform::ui::HasWindow() && platform::ui::WindowGeneration() == window) {
    const auto elapsed = static_cast<int32_t>((platform::MonotonicMs() - startMs) / 1000);
    std::string text = FormatRunTime(elapsed);
    if (text != platform::ui::ReadText(kRunClockLabel)) {
      platform::ui::UiPost(
          [text = std::move(text)](Window& w) { w.SetText(kRunClockLabel, text); });
    }
    foundation::WaitWithMessages(1000, foundation::kUnitMilliseconds);
    foundation::PumpMessagesIfInput();
  }
}

std::string HelpText(std::string_view tutorialUrl) {
  std::string second = tutorialUrl.empty() ? std::string("2、如果不能正常启动，请联系客服。")
                                           : "2、如果不能正常启动，请查看教程地址：" +
                                                 std::string(tutorialUrl) + "，或联系客服。";
  const std::string_view lines[] = {
      "1、软件需要谷歌浏览器的支持，使用前必须安装谷歌浏览器。",
      second,
      "3、第一次使用，请登录打开的抖音，登录后最好选择记住登录状态，以免频繁弹出登录框。",
      "4、登录后挂机即可，软件自动获取数据操作浏览器，但是谷歌浏览器窗口不要最小化，最好点到前置激"
      "活"
      "状态。",
      "5、只有刷了别人，才能被人刷，这就是Quorvik。",
      "6、这个数据比付费的强，至少完播率，互动率杠杠的高，希望大家坚持，挂机的目的最终是为自己。",
      "7、这里没有付费VIP，只有挂机付出，才能获得别人的一圈三连。每天至少挂1个小时吧",
      "8、软件由Merovan公益维护。",
  };
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

}  // namespace app
