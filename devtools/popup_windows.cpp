#include "devtools/popup_windows.h"

#include <atomic>
#include <charconv>
#include <vector>

#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "foundation/text_search.h"
#include "foundation/waits.h"

namespace devtools {

namespace {

constexpr int kPopupPolls = 500;
constexpr int32_t kPopupPollMs = 10;

std::atomic<PopupControllerMaker> gPopupControllerMaker{nullptr};

int32_t PortOf(const std::string& webSocketUrl) {
  const std::string digits =
      foundation::TextBetween(webSocketUrl, "ws://127.0.0.1:", "/devtools/page/");
  int32_t port = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return port;
}

// Only a web address is loaded into the opener: the address comes from the
// page's script, and a file or script address must not reach a navigation
// the browser takes from the debugging client without its usual checks.
bool IsWebAddress(std::string_view address) {
  const auto startsWith = [&](std::string_view scheme) {
    return foundation::FindText(address.substr(0, scheme.size()), scheme, 1, true) == 1;
  };
  return startsWith("http://") || startsWith("https://");
}

// The page ids once the new window is listed beside the opener, or the last
// list read when it never is.
std::vector<std::string> WaitForSecondPage(int32_t port) {
  std::vector<std::string> ids;
  for (int poll = 0; poll < kPopupPolls; ++poll) {
    foundation::DelayMs(kPopupPollMs);
    if (foundation::WaitsEnded() || ListPageIds(port, ids) >= 2) break;
  }
  return ids;
}

// A window opened without an http address gets one from the script that
// opened it; the address is read until it has one, or the last one read.
std::string AddressOfNewWindow(PopupController& controller, int32_t port,
                               const std::vector<std::string>& ids, const std::string& openerId) {
  for (const std::string& id : ids) {
    if (id == openerId) continue;
    controller.BindToTarget(port, id);
    std::string address;
    for (int poll = 0; poll < kPopupPolls; ++poll) {
      foundation::DelayMs(kPopupPollMs);
      if (foundation::WaitsEnded()) break;
      address = controller.GetUrl();
      if (IsWebAddress(address)) break;
    }
    return address;
  }
  return {};
}

}  // namespace

void RegisterPopupControllerMaker(PopupControllerMaker maker) {
  gPopupControllerMaker.store(maker);
}

void HandleWindowOpen(const std::string& url, const std::string& /*windowName*/,
                      int32_t connectionId, int32_t /*pageKey*/) {
  if (gPageConnections.IsSingleTab(connectionId) == 0) return;
  const PopupControllerMaker maker = gPopupControllerMaker.load();
  if (maker == nullptr) return;
  const std::string webSocketUrl = gPageConnections.WebSocketUrlOf(connectionId);
  if (webSocketUrl.empty()) return;
  const int32_t port = PortOf(webSocketUrl);
  const std::string openerId = foundation::TextAfter(webSocketUrl, "/devtools/page/");

  const std::vector<std::string> ids = WaitForSecondPage(port);
  std::unique_ptr<PopupController> controller = maker();
  const std::string address =
      IsWebAddress(url) ? url : AddressOfNewWindow(*controller, port, ids, openerId);
  // Waits that ended (the core stopped) cut the handling short: what it saw
  // so far is not enough to close pages by.
  if (foundation::WaitsEnded()) return;
  CloseOtherPages(port, openerId);
  if (!IsWebAddress(address)) return;
  controller->BindToTarget(port, openerId);
  controller->Navigate(address, {});
}

}  // namespace devtools
