// Page targets and tab operations on a fake debugging port.
#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "browser/page_targets.h"
#include "browser/tab_targets.h"
#include "page/page_controller.h"
#include "tests/page/session_suite.h"

namespace browser {
namespace {

using page::testing::kTarget;

// Runs on the fake browser, which lists kTarget from the start and serves both the /json endpoints
// and page sockets. BoundTo gives a controller bound to a target's socket url without connecting
// it, and Count counts HTTP requests by exact path.
class PageTargets : public page::testing::FakeBrowserTest {
 protected:
  // Besides AB12: a privacy-sandbox dialog, a DevTools page, an "other" and a worker.
  void AddMixedTargets() {
    peer_.AddPage("DLG", "chrome://privacy-sandbox-dialog/notice");
    peer_.AddPage("DEV", "devtools://devtools/bundled/inspector.html");
    peer_.AddPage("OTH", "https://example.com/frame", "", "other");
    peer_.AddPage("WRK", "https://example.com/sw.js", "", "service_worker");
  }
  std::unique_ptr<page::PageController> BoundTo(const std::string& id) {
    auto controller = std::make_unique<page::PageController>();
    controller->BindToWebSocketUrl(peer_.PageUrl(id));
    return controller;
  }
  std::size_t Count(const std::string& path) {
    const auto paths = peer_.HttpPaths();
    return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
  }
};

// The list holds kTarget, DLG, DEV, OTH, WRK and GONE, and GONE leaves it before the sync. The
// sync keeps OTH's controller object at the front, appends one for kTarget, drops GONE's, closes
// the dialog through /json/close/ and skips the DevTools page and the worker, giving 2.
TEST_F(PageTargets, SyncKeepsListedDropsGoneAndAddsNew) {
  AddMixedTargets();
  peer_.AddPage("GONE");
  PageControllerList controllers;
  controllers.push_back(BoundTo("GONE"));
  controllers.push_back(BoundTo("OTH"));
  // A connected controller of a target that leaves the list loses its socket.
  ASSERT_TRUE(controllers[0]->EnsureConnected());
  peer_.RemovePage("GONE");
  page::PageController* kept = controllers[1].get();

  ASSERT_EQ(SyncPageControllers(peer_.Port(), controllers), 2);
  EXPECT_EQ(controllers[0].get(), kept);
  EXPECT_EQ(controllers[1]->GetTargetId(), kTarget);
  EXPECT_EQ(controllers[1]->Fields().webSocketUrl, peer_.PageUrl(kTarget));
  // Socket 0 is the one GONE's controller opened; dropping that controller closes it.
  EXPECT_TRUE(peer_.WaitSocketClosed(0));
  EXPECT_EQ(Count("/json/close/DLG"), 1u);
  // The dialog was closed, so a fresh count also sees only kTarget and OTH.
  EXPECT_EQ(CountPageTargets(peer_.Port()), 2);
}

TEST_F(PageTargets, EmptyAnswerEmptiesUnparsableKeeps) {
  PageControllerList controllers;
  controllers.push_back(BoundTo(kTarget));
  // An unparsable list leaves the controllers untouched and returns their count, an empty body
  // counts as no targets and clears them, and port 0 changes nothing and returns 0.
  peer_.RouteHttp("/json/list", 200, "not json");
  EXPECT_EQ(SyncPageControllers(peer_.Port(), controllers), 1);
  EXPECT_EQ(controllers.size(), 1u);
  peer_.RouteHttp("/json/list", 200, "");
  EXPECT_EQ(SyncPageControllers(peer_.Port(), controllers), 0);
  EXPECT_TRUE(controllers.empty());
  controllers.push_back(BoundTo(kTarget));
  EXPECT_EQ(SyncPageControllers(0, controllers), 0);
  EXPECT_EQ(controllers.size(), 1u);
}

TEST_F(PageTargets, PortWaitNeedsAnOwnerAndAPage) {
  // With only a DevTools page listed the wait polls until its 1200 ms budget runs out; the upper
  // bound checks that it keeps to the budget.
  EXPECT_TRUE(WaitForDebuggingPort(peer_.Port(), 2000));
  EXPECT_FALSE(WaitForDebuggingPort(0, 2000));
  peer_.RemovePage(kTarget);
  peer_.AddPage("DEV", "devtools://devtools/bundled/inspector.html");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitForDebuggingPort(peer_.Port(), 1200));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::milliseconds(8000));
}

TEST_F(PageTargets, AttachBindsTheFirstPageWithoutLaunching) {
  AddMixedTargets();
  peer_.RemovePage(kTarget);
  peer_.AddPage(kTarget);
  BrowserController controller;
  int32_t pid = -7;
  // Neither path exists, so success shows the existing port is attached without starting a
  // process, and pid keeps its -7. kTarget was re-added, which places it after OTH in the list.
  ASSERT_TRUE(controller.LaunchOrAttach(peer_.Port(), "/nonexistent/browser", "/nonexistent/p",
                                        true, "", nullptr, "", &pid));
  // The DevTools page and the dialog are passed over; "other" counts.
  EXPECT_EQ(controller.Fields().targetId, "OTH");
  EXPECT_EQ(controller.Fields().webSocketUrl, peer_.PageUrl("OTH"));
  EXPECT_EQ(controller.Fields().freshBind, 1);
  EXPECT_EQ(pid, -7);
  EXPECT_EQ(Count("/json/close/DLG"), 1u);
}

TEST_F(PageTargets, CreateTabBindsTheOutControllerToTheNewTarget) {
  page::PageController out;
  out.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  // The fake names the first created target NEW1; the space in the query is encoded as %20.
  EXPECT_EQ(CreateTab(peer_.Port(), "https://a/?q=1 2", out), "NEW1");
  EXPECT_EQ(out.Fields().webSocketUrl, peer_.PageUrl("NEW1"));
  EXPECT_EQ(out.GetTargetId(), "NEW1");
  EXPECT_EQ(peer_.HttpRequests().back().target, "/json/new?https%3A%2F%2Fa%2F%3Fq%3D1%202");

  // When the reply cannot be parsed the empty id is returned and out keeps its previous binding.
  peer_.RouteHttp("/json/new", 200, "not json");
  EXPECT_EQ(CreateTab(peer_.Port(), "", out), "");
  EXPECT_EQ(out.GetTargetId(), "NEW1");
}

class TabOperations : public PageTargets {
 protected:
  // Each test starts with controller_ bound to kTarget and an empty request log, so counts cover
  // only the test's own calls.
  void SetUp() override {
    PageTargets::SetUp();
    ASSERT_TRUE(controller_.BindToTarget(peer_.Port(), kTarget));
    peer_.ClearHttpRequests();
  }
  BrowserController controller_;
};

TEST_F(TabOperations, OpenNewTabBindsThisOrTheOther) {
  // Opening binds controller_ to NEW1 and closes the page it had before.
  ASSERT_TRUE(controller_.OpenNewTab("https://b/", true));
  EXPECT_EQ(controller_.GetTargetIdFromUrl(), "NEW1");
  EXPECT_EQ(Count("/json/close/" + std::string(kTarget)), 1u);

  // The previous page of this controller closes also when the other one is bound.
  BrowserController other;
  // With another controller passed, NEW2 is bound to it, controller_ stays on NEW1, and NEW1 is
  // still closed.
  ASSERT_TRUE(controller_.OpenNewTab("https://c/", true, &other, true));
  EXPECT_EQ(other.GetTargetIdFromUrl(), "NEW2");
  EXPECT_EQ(controller_.GetTargetIdFromUrl(), "NEW1");
  EXPECT_EQ(Count("/json/close/NEW1"), 1u);

  peer_.ClearHttpRequests();
  // This combination of arguments fails before any HTTP request is made.
  EXPECT_FALSE(controller_.OpenNewTab("https://d/", false, nullptr, true));
  EXPECT_TRUE(peer_.HttpRequests().empty());
  // A new tab the list does not show yet cannot be bound.
  peer_.RouteHttp("/json/new", 200, R"({"id":"UNLISTED","webSocketDebuggerUrl":"ws://x"})");
  // When the id from /json/new is missing from the list the call fails and the old page is not
  // closed.
  EXPECT_FALSE(controller_.OpenNewTab("https://e/", true));
  EXPECT_EQ(Count("/json/close/NEW1"), 0u);
}

TEST_F(TabOperations, AttachByUrlOrTitle) {
  peer_.AddPage("NEWS", "https://news/today", "Today's news");
  BrowserController other;
  // A title match binds the passed controller and leaves controller_ on kTarget; with no
  // controller given, controller_ itself is rebound.
  EXPECT_TRUE(controller_.AttachToTabByUrlOrTitle("", "news", &other, true));
  EXPECT_EQ(other.GetTargetIdFromUrl(), "NEWS");
  EXPECT_EQ(controller_.GetTargetIdFromUrl(), kTarget);
  EXPECT_TRUE(controller_.AttachToTabByUrlOrTitle("news/"));
  EXPECT_EQ(controller_.GetTargetIdFromUrl(), "NEWS");
  // Two empty needles, a url and title that do not both match, and an absent url all fail, leaving
  // controller_ on NEWS.
  EXPECT_FALSE(controller_.AttachToTabByUrlOrTitle("", ""));
  EXPECT_FALSE(controller_.AttachToTabByUrlOrTitle("news/", "Example"));
  EXPECT_FALSE(controller_.AttachToTabByUrlOrTitle("example", "", nullptr, true));
  EXPECT_EQ(controller_.GetTargetIdFromUrl(), "NEWS");
}

TEST_F(TabOperations, ListAndClose) {
  AddMixedTargets();
  peer_.AddPage("P2");
  std::vector<std::string> ids;
  // ListPageIds returns kTarget, OTH and P2 in list order, leaving out DEV and WRK.
  EXPECT_EQ(controller_.ListPageIds(ids), 3);
  EXPECT_EQ(ids, (std::vector<std::string>{kTarget, "OTH", "P2"}));
  std::vector<TabInfo> tabs;
  // The DevTools "page" is a tab; the dialog went with the list above.
  EXPECT_EQ(controller_.ListTabs(tabs), 4);
  // Tabs keep list order, so DEV comes second after kTarget; the worker is not a tab.
  EXPECT_EQ(tabs[1].id, "DEV");

  controller_.CloseTab("P2");
  EXPECT_EQ(Count("/json/close/P2"), 1u);
  // Every page but the bound kTarget is closed, so OTH goes while the DevTools page and the worker
  // remain.
  controller_.CloseOtherTabs();
  EXPECT_EQ(peer_.PageIds(), (std::vector<std::string>{kTarget, "DEV", "WRK"}));
}

}  // namespace
}  // namespace browser
