// Bringing the browser up: step 1 launches Chrome (or attaches to the one on
// the debugging port) and binds gBrowser to its tab; step 2 prepares that tab
// (single-tab mode, mobile emulation when asked), opens the start address and
// arms the capture. Both run at start on threads of their own and again from
// their buttons; the button "刷新" and the reload timer reload the page.
//
// Workers read the window's fields through the mirror; log lines and boxes
// reach the window through the bridge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/launch_types.h"

namespace app {

inline constexpr std::string_view kLaunchButton = "按钮_启动连接浏览器";
inline constexpr std::string_view kControlTabButton = "按钮_打开网址";

inline constexpr std::string_view kMobileUserAgent =
    "Mozilla/5.0 (Linux; Android 6.0; Nexus 5 Build/MRA58N) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/69.0.3497.100 Mobile Safari/537.36";
inline constexpr std::string_view kMobilePlatform = "Linux armv7l";
inline constexpr int32_t kMobileWidth = 568;
inline constexpr int32_t kMobileHeight = 1080;

// Handler of "1.启动连接浏览器"; on success starts ControlTabThread.
void OnLaunchBrowserClicked();
bool LaunchBrowserForPort(int32_t port, std::string_view browserPath);
// A new record for every launch: the desktop user agent, "zh-cn", a 1024x768
// window at (1, 1), everything else unset.
browser::LaunchOptions MakeLaunchOptions();
// The fixed switches, then a blank and the settings' ExtraSwitches when set.
std::string DefaultExtraSwitches();
// The profile folder of a port: the program's folder + "/userdata" + port.
std::string ProfileFolderOfPort(int32_t port);

// Handler of "2.取控制标签页打开网址".
void OnOpenControlTabClicked();
bool PrepareControlTab(bool mobile);
// Navigates gBrowser's page and waits up to 20 s for it; logs the success.
bool OpenPage(std::string_view url);
// Starts the statistics timer, zeroes the counters and empties the record
// list of the rows already uploaded; the others stay for the next upload.
void ResetStatistics();

// Handler of "刷新" and of the reload timer.
void OnRefreshClicked();

// Thread entries of the start-up chain.
void AutoLaunchThread(std::uintptr_t parameter);
void ControlTabThread(std::uintptr_t parameter);

}  // namespace app
