// Page settings and scripts on new documents against a real Chromium that
// puts a cross-site iframe into a process and session of its own: the page
// session gets them at once, the iframe's session after a reload through the
// core's replay.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_controller.h"
#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "devtools/override_kinds.h"
#include "page/page_controller.h"
#include "tests/support/chromium.h"
#include "tests/support/test_http_server.h"

namespace {

constexpr const char* kMobileAgent =
    "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Mobile Safari/537.36";

// Pages, reloads and iframe sessions take their time on a loaded machine.
template <typename Predicate>
bool WaitFor(Predicate predicate, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The execution contexts of the page's frames in child sessions, as the
// core recorded them: "contextId+-*/sessionId".
std::vector<std::string> ChildContexts(int32_t pageKey) {
  std::vector<std::string> handles;
  std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
  for (const auto& row : devtools::gContextRows) {
    if (row.pageKey == pageKey && !devtools::KeySecondPart(row.frameKey).empty()) {
      handles.push_back(row.contextHandle);
    }
  }
  return handles;
}

size_t RecordCount(int32_t pageKey, int32_t kind) {
  std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
  size_t count = 0;
  for (const auto& row : devtools::gOverrideRecords)
    count += row.pageKey == pageKey && row.kind == kind;
  return count;
}

class ChromiumPage : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::Chromium::Options options;
    options.extraFlags = {"--site-per-process"};
    ASSERT_TRUE(browser_.Start(options)) << browser_.LogTail();
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    std::vector<std::string> ids;
    ASSERT_GT(devtools::ListPageIds(browser_.Port(), ids), 0);
    firstPage_ = ids[0];
    const std::string html = "text/html; charset=utf-8";
    // The iframe comes from another site (localhost against 127.0.0.1), so
    // it lives in its own process and DevTools session.
    server_.Route("/main",
                  {.headers = {{"Content-Type", html}},
                   .body = "<!doctype html><meta name=viewport content='width=device-width'>"
                           "<body style='margin:0;height:2000px'><iframe src='http://localhost:" +
                           std::to_string(server_.Port()) + "/child'></iframe>"});
    server_.Route("/child", {.headers = {{"Content-Type", html}},
                             .body = "<!doctype html><body>child</body>"});
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // Connects (a missed upgrade on a loaded machine is retried, as the
  // program would) and loads the main page; the iframe's context handle.
  template <typename Controller>
  std::string OpenMainPage(Controller& controller) {
    EXPECT_TRUE(controller.BindToTarget(browser_.Port(), firstPage_));
    if (!controller.EnsureConnected() && !controller.EnsureConnected()) return {};
    pageKey_ = controller.Fields().pageKey;
    controller.SendRawCommand(R"({"method":"Page.navigate","params":{"url":")" +
                              server_.Url("/main") + "\"}}");
    return WaitForFreshIframe(controller, "");
  }

  // Waits for the main document and for an iframe document other than
  // `oldContext` that answers in its own session; returns its handle.
  template <typename Controller>
  std::string WaitForFreshIframe(Controller& controller, const std::string& oldContext) {
    std::string fresh;
    EXPECT_TRUE(WaitFor([&] {
      if (controller.EvaluateToText("document.readyState") != "complete") return false;
      for (const std::string& handle : ChildContexts(pageKey_)) {
        if (handle == oldContext) continue;
        if (controller.EvaluateToText("document.body.textContent", handle) == "child") {
          fresh = handle;
          return true;
        }
      }
      return false;
    })) << "no iframe session";
    return fresh;
  }

  template <typename Controller>
  std::string Reload(Controller& controller, const std::string& iframe) {
    controller.SendRawCommand(R"({"method":"Page.reload"})");
    // The old document must be gone before readyState says anything.
    EXPECT_TRUE(WaitFor([&] { return controller.EvaluateToText("window.__before") != "1"; }));
    return WaitForFreshIframe(controller, iframe);
  }

  testsupport::Chromium browser_;
  testsupport::TestHttpServer server_;
  std::string firstPage_;
  int32_t pageKey_ = 0;
};

using Settings = ChromiumPage;

TEST_F(Settings, MobileModeReachesThePageAndLaterIframeSessions) {
  browser::BrowserController& controller = browser::gBrowser;
  std::string iframe = OpenMainPage(controller);
  ASSERT_FALSE(iframe.empty());
  const std::string unemulatedWidth = controller.EvaluateToText("String(screen.width)");

  ASSERT_TRUE(controller.SetUserAgentOverride(kMobileAgent, "", "Linux armv7l"));
  ASSERT_TRUE(controller.SetDeviceMetricsOverride(568, 1080, 568, 1080, true));
  ASSERT_TRUE(controller.SetEmitTouchEventsForMouse(true, "mobile"));
  EXPECT_EQ(controller.EvaluateToText("navigator.userAgent"), kMobileAgent);
  EXPECT_EQ(controller.EvaluateToText("navigator.platform"), "Linux armv7l");
  EXPECT_EQ(controller.EvaluateToText("innerWidth + ',' + screen.width + ',' + screen.height"),
            "568,568,1080");

  // A mouse press becomes a touch. Posted, as the input operations do: with
  // touches made from the mouse Chromium does not answer these in time.
  controller.EvaluateToText(
      "window.__touches = 0; addEventListener('touchstart', () => ++window.__touches); 'ok'");
  // A busy browser may take the emulation after the first press arrived, so
  // the press is made again until one comes through as a touch.
  bool touched = false;
  for (int attempt = 0; attempt < 5 && !touched; ++attempt) {
    controller.PostRawCommand(
        R"({"method":"Input.dispatchMouseEvent","params":{"type":"mousePressed","x":300,"y":500,"button":"left","clickCount":1}})");
    controller.PostRawCommand(
        R"({"method":"Input.dispatchMouseEvent","params":{"type":"mouseReleased","x":300,"y":500,"button":"left","clickCount":1}})");
    touched =
        WaitFor([&] { return controller.EvaluateToText("String(window.__touches)") != "0"; }, 5000);
  }
  EXPECT_TRUE(touched);

  controller.Evaluate("window.__before = 1");
  iframe = Reload(controller, iframe);
  ASSERT_FALSE(iframe.empty());
  EXPECT_EQ(controller.EvaluateToText("navigator.userAgent", iframe), kMobileAgent);
  EXPECT_EQ(controller.EvaluateToText("navigator.platform", iframe), "Linux armv7l");

  ASSERT_TRUE(controller.SetTouchEmulationEnabled(true, 5));
  controller.Evaluate("window.__before = 1");
  iframe = Reload(controller, iframe);
  ASSERT_FALSE(iframe.empty());
  EXPECT_EQ(controller.EvaluateToText("String(navigator.maxTouchPoints)"), "5");
  EXPECT_EQ(controller.EvaluateToText("String(navigator.maxTouchPoints)", iframe), "5");

  ASSERT_TRUE(controller.ClearDeviceMetricsOverride());
  EXPECT_EQ(RecordCount(pageKey_, devtools::kOverrideDeviceMetrics), 0u);
  EXPECT_EQ(controller.EvaluateToText("String(screen.width)"), unemulatedWidth);
  EXPECT_NE(unemulatedWidth, "568");
  controller.Release();
}

using NewDocumentScripts = ChromiumPage;

TEST_F(NewDocumentScripts, RunInThePageAndItsIframeUntilRemoved) {
  page::PageController controller;
  std::string iframe = OpenMainPage(controller);
  ASSERT_FALSE(iframe.empty());

  const std::string id = controller.AddScriptOnNewDocument("window.__mark=1");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id.substr(id.find("+-*/")), "+-*/" + std::to_string(pageKey_));
  controller.Evaluate("window.__before = 1");
  iframe = Reload(controller, iframe);
  ASSERT_FALSE(iframe.empty());
  EXPECT_EQ(controller.EvaluateToText("String(window.__mark)"), "1");
  EXPECT_EQ(controller.EvaluateToText("String(window.__mark)", iframe), "1");
  // The page row and the iframe's copy.
  EXPECT_GE(RecordCount(pageKey_, devtools::kOverrideInitScript), 2u);

  ASSERT_TRUE(controller.RemoveScriptOnNewDocument(id));
  EXPECT_EQ(RecordCount(pageKey_, devtools::kOverrideInitScript), 0u);
  controller.Evaluate("window.__before = 1");
  iframe = Reload(controller, iframe);
  ASSERT_FALSE(iframe.empty());
  EXPECT_EQ(controller.EvaluateToText("typeof window.__mark"), "undefined");
  EXPECT_EQ(controller.EvaluateToText("typeof window.__mark", iframe), "undefined");
  controller.Release();
}

}  // namespace
