// Binding to a page target and reading its description from the browser's
// HTTP endpoints. Binding only records addresses; EnsureConnected connects.
#include <string>

#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "foundation/json/json_document.h"
#include "foundation/text_search.h"
#include "page/page_session.h"
#include "page/popup_controller.h"
#include "page/version_info.h"
#include "page/web_socket_url.h"

namespace page {

namespace {

// GetPort reads the port from between this prefix and kPagePath, so only addresses bound in this
// form give a port.
constexpr std::string_view kLoopbackPrefix = "ws://127.0.0.1:";
constexpr std::string_view kPagePath = "/devtools/page/";

// Every bind starts the object afresh on its page: no connection of its own
// (an open one stays open in the core for whoever else uses it).
void Rebind(PageControllerFields& fields, std::string webSocketUrl, std::string targetId,
            std::string jsonListUrl, std::string hostPort) {
  // Both ids are zeroed, so the next EnsureConnected looks the page's connection up by path or
  // opens one, rather than using the previous page's connection.
  fields.freshBind = 1;
  fields.webSocketUrl = std::move(webSocketUrl);
  fields.targetId = std::move(targetId);
  fields.jsonListUrl = std::move(jsonListUrl);
  fields.hostPort = std::move(hostPort);
  fields.pageKey = 0;
  fields.connectionId = 0;
}

}  // namespace

void PageSession::BindToWebSocketUrl(std::string_view url) {
  std::string targetId = TargetIdOfBoundUrl(url);
  std::string jsonListUrl =
      "http://" + foundation::TextBetween(url, "ws://", "/devtool") + "/json/list";
  std::string hostPort = foundation::TextBetween(url, "ws://", "/de");
  UpdateFields([&](PageControllerFields& fields) {
    Rebind(fields, std::string(url), std::move(targetId), std::move(jsonListUrl),
           std::move(hostPort));
  });
}

bool PageSession::BindToTarget(int32_t port, std::string_view targetId) {
  const std::string hostPort = "127.0.0.1:" + std::to_string(port);
  UpdateFields([&](PageControllerFields& fields) {
    Rebind(fields, "ws://" + hostPort + std::string(kPagePath) + std::string(targetId),
           std::string(targetId), "http://" + hostPort + "/json/list", hostPort);
  });
  // The binding stays in place even when the page is not listed; only the result reports that.
  const bool alive = IsPageAlive();
  return alive && port > 0 && !targetId.empty();
}

bool PageSession::SwitchTarget(std::string_view targetId) {
  // The port comes from the address bound now, so a switch stays on the same browser.
  const int32_t port = GetPort();
  if (port <= 0 || targetId.empty()) return false;
  return BindToTarget(port, targetId);
}

int32_t PageSession::GetPort() const {
  return DecimalValue(foundation::TextBetween(Fields().webSocketUrl, kLoopbackPrefix, kPagePath));
}

bool PageSession::SetSingleTabMode(bool on) {
  // Before any page can be single-tab, so the pop-up handling never finds one
  // without its controller maker.
  EnablePopupHandling();
  // Both are read from the address bound before connecting, so the pages to close are found on
  // this page's browser.
  const int32_t port = GetPort();
  const std::string pageId = TargetIdOfPageUrl(Fields().webSocketUrl);
  if (!EnsureConnected()) return false;
  const bool result = devtools::gPageConnections.SetSingleTab(CurrentRoute().connectionId, on);
  // Other pages are closed only when turning the mode on, and the result still reflects
  // SetSingleTab alone.
  if (on) devtools::CloseOtherPages(port, pageId);
  return result;
}

bool PageSession::IsPageAlive() const {
  const PageControllerFields fields = Fields();
  if (fields.webSocketUrl.empty()) return false;
  // The page is alive while the browser's list still contains the exact bound address. An
  // unreachable browser gives an empty answer, which counts as not alive.
  const std::string answer = devtools::DevToolsHttpRequest(fields.jsonListUrl);
  return !answer.empty() && answer.find(fields.webSocketUrl) != std::string::npos;
}

void PageSession::FetchBrowserVersion() {
  // The version is fetched once per process. A major version that is not positive is not stored,
  // so the next connection asks again.
  if (devtools::gBrowserMajorVersion.load() != 0) return;
  const int32_t major = MajorVersionOf(FetchVersionInfo("http://" + Fields().hostPort).browser);
  if (major > 0) devtools::gBrowserMajorVersion = major;
}

void PageSession::RefreshTargetInfo() {
  const PageControllerFields fields = Fields();
  if (fields.targetId.empty()) return;  // released: no entry can be ours
  foundation::JsonDocument list;
  // If the list cannot be read, the fields from the last refresh are kept.
  if (!list.Parse(devtools::DevToolsHttpRequest(fields.jsonListUrl))) return;
  const int count = list.GetMemberCount();
  for (int i = 0; i < count; ++i) {
    const std::string entry = std::string("/").append(std::to_string(i));
    // The first entry whose id matches is used. If no entry matches, the fields keep their old
    // values.
    if (list.GetValueByPointer(entry + "/id").GetString() != fields.targetId) continue;
    const auto text = [&](std::string_view member) {
      return list.GetValueByPointer(entry + "/" + std::string(member)).GetString();
    };
    std::string title = text("title"), type = text("type"), url = text("url"),
                description = text("description");
    UpdateFields([&](PageControllerFields& target) {
      target.title = std::move(title);
      target.type = std::move(type);
      target.url = std::move(url);
      target.description = std::move(description);
    });
    return;
  }
}

std::string PageSession::GetTitle() {
  // Each getter makes one HTTP request to the list address before it reads its field.
  RefreshTargetInfo();
  return Fields().title;
}

std::string PageSession::GetUrl() {
  RefreshTargetInfo();
  return Fields().url;
}

std::string PageSession::GetTargetType() {
  RefreshTargetInfo();
  return Fields().type;
}

std::string PageSession::GetDescription() {
  RefreshTargetInfo();
  return Fields().description;
}

}  // namespace page
