/*
 * Keeps a list of PageController objects in step with the page targets that the browser lists on
 * its local debugging port, and waits for a newly started browser to list one. SyncPageControllers
 * reads /json/list and filters it. It then matches the stored controllers to the remaining
 * WebSocket addresses by target id, releasing the unmatched controllers and binding new
 * controllers to the leftover addresses. CountPageTargets runs the same sync on a throwaway list.
 * WaitForDebuggingPort polls for both a port owner and a non-zero count.
 */
#include "browser/page_targets.h"

#include <string>

#include "devtools/debug_port.h"
#include "devtools/devtools_http.h"
#include "foundation/json/json_document.h"
#include "foundation/waits.h"
#include "page/page_controller.h"

namespace browser {

namespace {

constexpr int32_t kPortPollMs = 500;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string TargetIdOfAddress(std::string_view address) {
  constexpr std::string_view kMarker = "tools/page/";
  const std::size_t at = address.find(kMarker);
  return at == std::string_view::npos ? std::string()
                                      : std::string(address.substr(at + kMarker.size()));
}

}  // namespace

int32_t SyncPageControllers(int32_t port, PageControllerList& controllers) {
  if (port == 0) return 0;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string answer = devtools::DevToolsHttpRequest(base + "/json/list", 0);
  if (answer.empty()) {
    controllers.clear();
    return 0;
  }
  foundation::JsonDocument list;
  // An answer that does not parse leaves the list untouched and reports its current size.
  if (!list.Parse(answer) || !list.IsArray()) return static_cast<int32_t>(controllers.size());

  std::vector<std::string> addresses;
  for (int i = 0, count = list.GetSize(); i < count; ++i) {
    const foundation::JsonValue entry = list.GetAt(i);
    const std::string type = entry.FindMember("type").GetString();
    const std::string url = entry.FindMember("url").GetString();
    const bool dialog = Contains(url, "chrome://privacy-sandbox-dialog");
    if ((type == "page" || type == "other") && !dialog && !Contains(url, "devtools://devtools/"))
      addresses.push_back(entry.FindMember("webSocketDebuggerUrl").GetString());
    // Dialogs are closed as soon as they are seen, and they never get a controller.
    if (dialog) devtools::ClosePage(port, entry.FindMember("id").GetString());
  }

  // Walks backwards, so erasing index i leaves the indexes still to visit unchanged. Each matched
  // address is erased, so it cannot match a second controller and is not bound again below. A
  // controller with an empty id is never kept.
  for (std::size_t i = controllers.size(); i-- > 0;) {
    // The stored id: asking the list again per controller would be a request each.
    const std::string id = controllers[i]->GetTargetId();
    bool kept = false;
    for (std::size_t a = addresses.size(); !id.empty() && a-- > 0;) {
      if (TargetIdOfAddress(addresses[a]) != id) continue;
      addresses.erase(addresses.begin() + static_cast<std::ptrdiff_t>(a));
      kept = true;
      break;
    }
    if (kept) continue;
    controllers[i]->Release();
    controllers.erase(controllers.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Addresses still unmatched are new targets; they are appended in list order after the kept
  // controllers.
  for (const std::string& address : addresses) {
    auto controller = std::make_unique<page::PageController>();
    controller->BindToWebSocketUrl(address);
    controllers.push_back(std::move(controller));
  }
  return static_cast<int32_t>(controllers.size());
}

int32_t CountPageTargets(int32_t port) {
  PageControllerList controllers;
  // A fresh list starts empty, so every filtered target gets a controller that is dropped on
  // return; the result is just the number of filtered targets.
  return SyncPageControllers(port, controllers);
}

bool WaitForDebuggingPort(int32_t port, int32_t timeoutMs) {
  if (port == 0) return false;
  const int64_t start = foundation::PerfCounterMs();
  while (foundation::PerfCounterMs() - start < timeoutMs) {
    // A process can own the port before it answers with a page, so both conditions must hold.
    if (devtools::PortOwnerPid(port) > 0 && CountPageTargets(port) > 0) return true;
    foundation::DelayMs(kPortPollMs);
    // Checked after each delay, so a closed window ends the wait within one 500 ms poll.
    if (foundation::WaitsEnded()) return false;
  }
  return false;
}

}  // namespace browser
