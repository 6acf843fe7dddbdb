#include "app/alliance.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>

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
#include "foundation/script_literal.h"
#include "foundation/scriptjson/script_json.h"
#include "foundation/waits.h"
#include "platform/codepage.h"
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

// The texts of one column of a list view: the key of every row, read once, so
// that keying a long answer costs one look-up per element.
std::unordered_set<std::string> ColumnTexts(const Window& window, std::string_view list,
                                            int column) {
  std::unordered_set<std::string> texts;
  const int rows = window.RowCount(list);
  for (int r = 0; r < rows; ++r) texts.insert(window.Cell(list, r, column));
  return texts;
}

// The peer rows: column 0 is the new row's own index, then the members; a
// row is added only when none has the same "uurl" (column 2). Keys come from
// the list itself once, then from what this call adds.
void AddPeerActivityRows(Window& window, const std::vector<std::vector<std::string>>& elements) {
  std::unordered_set<std::string> keys = ColumnTexts(window, kPeerList, 2);
  for (const std::vector<std::string>& members : elements) {
    if (keys.insert(members[1]).second) {
      std::vector<std::string> cells{std::to_string(window.RowCount(kPeerList))};
      cells.insert(cells.end(), members.begin(), members.end());
      window.AddRow(kPeerList, cells);
    }
    foundation::PumpMessagesIfInput();
    // The pump runs the window's events: it may have gone meanwhile.
    if (platform::ui::CurrentWindow() != &window) return;
  }
}

// The alliance rows: column 0 is the row count once the row is in, then the
// members; keyed by "data" (column 2) in `keys`.
void AddAllianceEntry(Window& window, std::unordered_set<std::string>& keys,
                      const std::vector<std::string>& members) {
  if (!keys.insert(members[1]).second) return;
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

// Reads every member of every element in one evaluation: an evaluation per
// member (several engine calls each) held the window for half a minute over
// a list of 40,000. A member reads as its text (toString), empty when it is
// missing or null. The result is the element count and ";", then per member
// its length in UTF-16 units, ":" and the text, so that no text can pass for
// a separator.
constexpr std::string_view kMembersScript = R"js((function (list, names) {
  if (Object.prototype.toString.call(list) != '[object Array]') return '0;';
  var out = [list.length + ';'];
  for (var i = 0; i < list.length; i++) {
    for (var m = 0; m < names.length; m++) {
      var text = '';
      try {
        var value = list[i][names[m]];
        if (value != null) text = String(value.toString());
      } catch (e) {}
      out.push(text.length + ':' + text);
    }
  }
  return out.join('');
}))js";

constexpr size_t kMalformed = static_cast<size_t>(-1);

// The decimal number in front of `end`, taken off `text` with it.
size_t TakeLength(std::u16string_view& text, char16_t end) {
  size_t value = 0, digits = 0;
  while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9' && digits < 10)
    value = value * 10 + static_cast<size_t>(text[digits++] - u'0');
  if (digits == 0 || digits >= text.size() || text[digits] != end) return kMalformed;
  text.remove_prefix(digits + 1);
  return value;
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
  const std::shared_ptr<foundation::ScriptEngine> engine = tree.GetEngine();
  if (!engine) return elements;

  std::string names;
  for (std::string_view member : members)
    names += (names.empty() ? "" : ", ") + foundation::ScriptStringLiteral(member);
  const foundation::ScriptValue read =
      engine->Eval(std::string(kMembersScript) + "(" + tree.Name() + ", [" + names + "])");
  if (!read.ok || read.type != DUK_TYPE_STRING) return elements;

  std::u16string_view rest = read.text;
  const size_t count = TakeLength(rest, u';');
  if (count == kMalformed) return elements;
  elements.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::vector<std::string>& element = elements.emplace_back();
    element.reserve(members.size());
    for (size_t m = 0; m < members.size(); ++m) {
      const size_t length = TakeLength(rest, u':');
      if (length == kMalformed || length > rest.size()) return {};
      element.push_back(platform::FromWide(rest.substr(0, length), platform::kCodePageGbk));
      rest.remove_prefix(length);
    }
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

  // Rows are the window thread's: the elements are handed over and keyed there.
  const auto elements = ArrayMembers(answer, maker::kRegistrationMembers);
  if (elements.empty()) return;
  platform::ui::UiSend([&elements](Window& window) { AddPeerActivityRows(window, elements); });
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
  // The exchange watches the window too: a close during it ends the handler.
  if (platform::ui::CurrentWindow() != &window) return;
  WriteAccountFile(AllianceListFile(CopyAccountTexts().nickname, gStartDate), answer);
  foundation::WaitWithMessages(kAfterSaveWaitMs, foundation::kUnitMilliseconds);
  if (platform::ui::CurrentWindow() != &window) return;

  const auto elements = ArrayMembers(answer, maker::kAllianceMembers);
  std::unordered_set<std::string> keys = ColumnTexts(window, kAllianceList, 2);
  for (const std::vector<std::string>& members : elements) {
    AddAllianceEntry(window, keys, members);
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
