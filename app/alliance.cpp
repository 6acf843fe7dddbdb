#include "app/alliance.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "app/account_folder.h"
#include "app/app_log.h"
#include "app/app_threads.h"
#include "app/control_names.h"
#include "app/debug_port.h"
#include "app/globals.h"
#include "app/maker_server.h"
#include "app/platform_site.h"
#include "app/public_ip.h"
#include "app/server_post.h"
#include "app/settings.h"
#include "foundation/locks.h"
#include "foundation/scriptjson/script_json.h"
#include "foundation/waits.h"
#include "platform/fs_path.h"
#include "platform/ini_file.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

using platform::ui::Window;

constexpr int kLoginWaitMs = 5000;
constexpr int kAfterSaveWaitMs = 1000;

std::mutex gStarterMutex;
std::function<void()> gWorkLoopStarter;

bool HasRowWith(const Window& window, std::string_view list, int column, std::string_view text) {
  const int rows = window.RowCount(list);
  for (int r = 0; r < rows; ++r)
    if (window.Cell(list, r, column) == text) return true;
  return false;
}

// The peer rows: column 0 is the new row's own index, then the members; a
// row is added only when none has the same "uurl" (column 2).
void AddPeerActivityRow(Window& window, const std::vector<std::string>& members) {
  if (HasRowWith(window, kPeerList, 2, members[1])) return;
  std::vector<std::string> cells{std::to_string(window.RowCount(kPeerList))};
  cells.insert(cells.end(), members.begin(), members.end());
  window.AddRow(kPeerList, cells);
}

// The alliance rows: column 0 is the row count once the row is in, then the
// members; keyed by "data" (column 2).
void AddAllianceEntry(Window& window, const std::vector<std::string>& members) {
  if (HasRowWith(window, kAllianceList, 2, members[1])) return;
  std::vector<std::string> cells{std::to_string(window.RowCount(kAllianceList) + 1)};
  cells.insert(cells.end(), members.begin(), members.end());
  window.AddRow(kAllianceList, cells);
}

void StartWorkLoop() {
  std::function<void()> start;
  {
    std::lock_guard lock(gStarterMutex);
    start = gWorkLoopStarter;
  }
  if (start) start();
}

// The account's uid, waiting for a login on the window thread; empty when
// the window went meanwhile.
std::string WaitForLogin() {
  for (;;) {
    std::string uid = CopyAccountTexts().uid;
    if (!uid.empty()) return uid;
    if (!platform::ui::HasWindow()) return {};
    AppendLog("请先登录");
    foundation::PumpMessagesIfInput();
    foundation::WaitWithMessages(kLoginWaitMs, foundation::kUnitMilliseconds);
  }
}

// An origin the account's page can be named under: "http://" or "https://"
// and a host, without blanks or control characters. Anything else would post
// a page address that other members' loops cannot open.
bool IsHttpOrigin(std::string_view origin) {
  auto startsWith = [&](std::string_view scheme) {
    return origin.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), origin.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  const std::string_view host = origin.substr(origin.find("://") + 3);
  if (host.empty() || host.front() == '/' || host.front() == ':') return false;
  return std::none_of(origin.begin(), origin.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

}  // namespace

std::string AllianceListFile(std::string_view nickname, std::string_view startDate) {
  return AccountPath(nickname, "LData/" + std::string(startDate) + "/LData.txt");
}

std::string RegistrationForm(std::string_view userPage, std::string_view ip,
                             std::string_view nickname, std::string_view uid) {
  return "type=" + std::string(maker::kRegisterType) + "&order=" + maker::FormValue(userPage) +
         "&ip=" + maker::FormValue(ip) + "&name=" + maker::FormValue(nickname) +
         "&uid=" + maker::FormValue(uid);
}

std::string AllianceListForm(std::string_view uid) {
  return "type=" + std::string(maker::kAllianceListType) + "&order=1&uid=" + maker::FormValue(uid);
}

std::vector<std::vector<std::string>> ArrayMembers(std::string_view json,
                                                   std::span<const std::string_view> members) {
  std::vector<std::vector<std::string>> elements;
  foundation::ScriptJson tree;
  if (json.empty() || !foundation::InitScriptJson(tree) || !tree.Parse(json)) return elements;
  const int32_t count = tree.Count("");
  for (int32_t i = 0; i < count; ++i) {
    std::vector<std::string>& element = elements.emplace_back();
    for (std::string_view member : members)
      element.push_back(tree.GetText("[" + std::to_string(i) + "]['" + std::string(member) + "']"));
  }
  return elements;
}

void RegistrationThread(std::uintptr_t) {
  RegisterWithAlliance();
}

void RegisterWithAlliance() {
  const AccountTexts account = CopyAccountTexts();
  if (account.secUid.empty() || gRegistered == 1) return;

  gRegistrationNeeded = 0;
  const std::string stateFile = AccountPath(account.nickname, kRegistrationFile);
  const bool known = std::filesystem::exists(platform::FsPath(stateFile));
  if (!known ||
      PortFromText(platform::ReadIniText(stateFile, kRegistrationSection, kRegistrationKey)) < 1) {
    MakeFolderOf(stateFile);
    platform::WriteIniText(stateFile, kRegistrationSection, kRegistrationKey, "");
    gRegistrationNeeded = 1;
  }
  if (gRegistrationNeeded != 1) return;

  // Without the site's origin the page would go out as a bare "/user/...".
  const std::string origin = gSettings.platformOrigin;
  if (!IsHttpOrigin(origin)) {
    AppendLog(kNoOriginLog);
    return;
  }
  const std::string answer = PostToServer(RegistrationForm(
      site::UserPageUrl(origin, account.secUid), GetPublicIp(), account.nickname, account.uid));
  // One line: an answer must not add lines of its own to the file.
  MakeFolderOf(stateFile);
  platform::WriteIniText(stateFile, kRegistrationSection, kRegistrationKey, OneLine(answer));
  gRegistered = 1;
  if (answer == maker::kRegisteredAnswer) return;

  // Rows are the window thread's: each element is handed over and keyed there.
  for (std::vector<std::string>& members : ArrayMembers(answer, maker::kRegistrationMembers)) {
    platform::ui::UiSend(
        [members = std::move(members)](Window& window) { AddPeerActivityRow(window, members); });
  }
}

void AllianceRefreshThread(std::uintptr_t) {
  RequestAllianceRefresh();
}

void RequestAllianceRefresh() {
  foundation::LockGuard hold(gWorkLock);
  platform::ui::UiSend([](Window& window) { OnAllianceListEvent(window, kAllianceListEvent, 1); });
}

void OnAllianceListEvent(Window& window, int event, std::intptr_t) {
  if (event != kAllianceListEvent) return;
  window.SetTimerPeriod(kReloadTimer, gReloadPeriodMs);
  window.SetEnabled(kRefreshListButton, false);

  const std::string uid = WaitForLogin();
  // The waits run the window's events: it may have gone meanwhile.
  if (platform::ui::CurrentWindow() != &window) return;
  const std::string answer = PostToServer(AllianceListForm(uid));
  WriteAccountFile(AllianceListFile(CopyAccountTexts().nickname, gStartDate), answer);
  foundation::WaitWithMessages(kAfterSaveWaitMs, foundation::kUnitMilliseconds);
  if (platform::ui::CurrentWindow() != &window) return;

  const auto elements = ArrayMembers(answer, maker::kAllianceMembers);
  for (const std::vector<std::string>& members : elements) {
    AddAllianceEntry(window, members);
    foundation::PumpMessagesIfInput();
    if (platform::ui::CurrentWindow() != &window) return;
  }
  if (!elements.empty()) StartWorkLoop();
  window.SetEnabled(kRefreshListButton, true);
}

void OnRefreshListClicked() {
  StartAppThread(kAllianceRefreshThread, AllianceRefreshThread);
}

void SetWorkLoopStarter(std::function<void()> start) {
  std::lock_guard lock(gStarterMutex);
  gWorkLoopStarter = std::move(start);
}

}  // namespace app
