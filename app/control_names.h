// Names of the main window's controls that the program addresses.
#pragma once

#include <string_view>

namespace app {

// The product title, followed by the window controls' names exactly as the program looks them up,
// in code page 936.
inline constexpr std::string_view kProductTitle = "Quorvik";

inline constexpr std::string_view kBrowserPathField = "编辑框_浏览器路径";
inline constexpr std::string_view kStartUrlField = "编辑框_网页地址";
// A second address field, told apart from kStartUrlField only by its trailing 1.
inline constexpr std::string_view kShownUrlField = "编辑框_网页地址1";
inline constexpr std::string_view kPortField = "编辑框_端口";
inline constexpr std::string_view kMobileCheck = "选择框_是否手机模式";
inline constexpr std::string_view kLogBox = "编辑框_日志";
inline constexpr std::string_view kHelpBox = "编辑框1";
inline constexpr std::string_view kVersionLabel = "版本";
inline constexpr std::string_view kStatisticsLabel = "标签6";
inline constexpr std::string_view kRunClockLabel = "标签_解析27";
// The two record lists likewise differ only by the trailing 1 of the second name.
inline constexpr std::string_view kRecordList = "超级列表框log";
inline constexpr std::string_view kPeerList = "超级列表框log1";
inline constexpr std::string_view kAllianceList = "超级列表框6";
inline constexpr std::string_view kTutorialLink1 = "超级链接框1";
inline constexpr std::string_view kTutorialLink2 = "超级链接框2";
// A button, though it is listed with the fields and lists.
inline constexpr std::string_view kRefreshPageButton = "刷新列表1";

// The window's four timers; each is addressed by its name alone.
inline constexpr std::string_view kStatisticsTimer = "时钟1";
inline constexpr std::string_view kDateTimer = "时钟2";
inline constexpr std::string_view kSyncTimer = "时钟3";
inline constexpr std::string_view kReloadTimer = "时钟4";

}  // namespace app
