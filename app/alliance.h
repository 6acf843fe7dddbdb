// The alliance on the maker's server: each account registers its own page
// once per run and fetches the list of member pages that the work loop then
// visits. A new login starts both (the capture); the button "刷新列表" starts
// the refresh again.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class Window;
}

namespace app {

inline constexpr std::string_view kRefreshListButton = "刷新列表";
inline constexpr std::string_view kAllianceEventLabel = "标签2";
inline constexpr int kAllianceListEvent = 1001;

// Per-account files (account_folder.h): the last registration answer, and
// the alliance list as received, under a folder of the start date.
inline constexpr std::string_view kRegistrationFile = "L.ini";
inline constexpr std::string_view kRegistrationSection = "Port Num";
inline constexpr std::string_view kRegistrationKey = "Data";
std::string AllianceListFile(std::string_view nickname, std::string_view startDate);

// Logged instead of registering when the site's origin is not set as an
// http(s) address: the account's page would go out as a bare "/user/...".
inline constexpr std::string_view kNoOriginLog =
    "未注册联盟：settings.ini 的 [Platform] Origin 未设置或不是 http(s) 地址（如 "
    "https://www.douyin.com）";

// Thread entries, and the work they run.
void RegistrationThread(std::uintptr_t parameter);
void AllianceRefreshThread(std::uintptr_t parameter);
// Registers the account once per run when its "L.ini" says it is due and
// the site's origin is an http(s) address (else logs kNoOriginLog and posts
// nothing), and adds to "超级列表框log1" the rows of the answer that are new
// by "uurl".
void RegisterWithAlliance();
// Holds gWorkLock while the window thread runs the list event, so that no
// run of the work loop begins meanwhile.
void RequestAllianceRefresh();

// The list event of "标签2", on the window thread; only kAllianceListEvent
// acts: waits for a login, fetches and saves the list, adds the entries new
// by "data" to "超级列表框6" and starts the work loop when the list holds one.
void OnAllianceListEvent(platform::ui::Window& window, int event, std::intptr_t parameter);

// Button "刷新列表".
void OnRefreshListClicked();

// What a loaded list starts: the work loop as its start button does. Empty
// until the program names it.
void SetWorkLoopStarter(std::function<void()> start);

// The forms, values escaped.
std::string RegistrationForm(std::string_view userPage, std::string_view ip,
                             std::string_view nickname, std::string_view uid);
std::string AllianceListForm(std::string_view uid);

// The given members of each element of a JSON array text, in order, each as
// its text (empty when missing or null); no elements for anything that is
// not an array. Linear in the text's length.
std::vector<std::vector<std::string>> ArrayMembers(std::string_view json,
                                                   std::span<const std::string_view> members);

}  // namespace app
