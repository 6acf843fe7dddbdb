// PageController on a fake debugging port: the shared behaviour, and what
// only needs one controller class to show.
#include <gtest/gtest.h>

#include <thread>

#include "devtools/core.h"
#include "page/frame_handle.h"
#include "page/page_controller.h"
#include "page/version_info.h"
#include "page/web_socket_url.h"
#include "tests/page/session_suite.h"

namespace page::testing {
namespace {

// Runs every test registered for the SharedSession typed suite with PageController as the type
// parameter, under the prefix Page.
INSTANTIATE_TYPED_TEST_SUITE_P(Page, SharedSession, PageController);

// Each case feeds one address to ParseWebSocketUrl and checks the result and all four
// out-parameters. The table shows a missing port defaulting to 80 for ws and 443 for wss, a
// missing path becoming "/", and a non-ws scheme or an empty host failing.
TEST(WebSocketUrl, PartsOfAnAddress) {
  struct Case {
    std::string address;
    bool parsed;
    bool secure;
    std::string host;
    int32_t port;
    std::string path;
  };
  const Case cases[] = {
      {"wss://example:9222", true, true, "example", 9222, "/"},
      {"ws://host/x", true, false, "host", 80, "/x"},
      {"wss://host", true, true, "host", 443, "/"},
      {"ws://127.0.0.1:9222/devtools/page/AB12", true, false, "127.0.0.1", 9222,
       "/devtools/page/AB12"},
      {"http://host", false, false, "", 0, ""},
      {"ws:///devtools", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Every out-parameter starts different from its expected value, so one the parser leaves
    // untouched fails the check. Since the failing rows expect false, empty text and 0, a failed
    // parse must still overwrite all four.
    bool secure = !c.secure;
    std::string host = "stale", path = "stale";
    int32_t port = -1;
    EXPECT_EQ(ParseWebSocketUrl(c.address, secure, host, port, path), c.parsed);
    EXPECT_EQ(secure, c.secure);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
  }
}

TEST(FrameHandle, PiecesContextAndSession) {
  struct Case {
    std::string handle;
    std::vector<std::string> pieces;
    int32_t contextId;
    std::string sessionId;
  };
  const Case cases[] = {
      {"", {}, 0, ""},
      {"12", {"12"}, 12, ""},
      {"12+-*/", {"12"}, 12, ""},
      {"12+-*/S1", {"12", "S1"}, 12, "S1"},
      {"12+-*/S1+-*/x", {"12", "S1", "x"}, 12, "S1"},
      {"+-*/S1", {"", "S1"}, 0, "S1"},
      {"12+-*/+-*/x", {"12", "", "x"}, 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(SplitFrameHandle(c.handle), c.pieces);
    EXPECT_EQ(ContextIdOfHandle(c.handle), c.contextId);
    EXPECT_EQ(SessionIdOfHandle(c.handle), c.sessionId);
  }
}

using PageSessionTest = FakeBrowserTest;

// With the upgrade withheld, EnsureConnected gives up after about six seconds; the window runs to
// nine seconds to allow for slow scheduling. A failed attempt must leave nothing behind: the
// socket is closed, connectionId is 0, no connection is registered and no message was sent. The
// second call, made once upgrades are allowed again, shows that the timed-out attempt does not
// stop the same object from connecting later.
TEST_F(PageSessionTest, WithheldUpgradeGivesUpAfterSixSeconds) {
  peer_.WithholdUpgrade(true);
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(session.EnsureConnected());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(5900));
  EXPECT_LT(waited, std::chrono::milliseconds(9000));
  EXPECT_TRUE(peer_.WaitSocketClosed(0));
  EXPECT_EQ(session.Fields().connectionId, 0);
  EXPECT_EQ(devtools::gPageConnections.Count(), 0);
  EXPECT_TRUE(peer_.Messages().empty());

  peer_.WithholdUpgrade(false);
  EXPECT_TRUE(session.EnsureConnected());
}

// Turning single-tab mode on connects, marks the connection in gPageConnections, and asks the
// browser over HTTP to close each other page by id, in list order. Only the bound page is left.
TEST_F(PageSessionTest, SingleTabModeClosesEveryOtherPage) {
  peer_.AddPage("P2");
  peer_.AddPage("P3");
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  EXPECT_TRUE(session.SetSingleTabMode(true));
  const int32_t connection = session.Fields().connectionId;
  EXPECT_EQ(devtools::gPageConnections.IsSingleTab(connection), 1);
  std::vector<std::string> closes;
  for (const std::string& path : peer_.HttpPaths())
    if (path.starts_with("/json/close/")) closes.push_back(path);
  EXPECT_EQ(closes, (std::vector<std::string>{"/json/close/P2", "/json/close/P3"}));
  EXPECT_EQ(peer_.PageIds(), std::vector<std::string>{kTarget});

  // Turning the mode off clears the mark under the same connection id; the pages already closed
  // stay closed.
  EXPECT_TRUE(session.SetSingleTabMode(false));
  EXPECT_EQ(devtools::gPageConnections.IsSingleTab(connection), 0);

  // A page that cannot be connected closes nothing.
  peer_.AddPage("P4");
  // Clearing the request log first means the single /json/list seen afterwards is all that the
  // failing call asked for, with no /json/close request.
  peer_.ClearHttpRequests();
  PageController gone;
  gone.BindToWebSocketUrl(peer_.PageUrl("GONE"));
  EXPECT_FALSE(gone.SetSingleTabMode(true));
  EXPECT_EQ(peer_.HttpPaths(), std::vector<std::string>{"/json/list"});
}

// FetchBrowserVersion reads /json/version and stores the major version in gBrowserMajorVersion. A
// browser string without "Chrome/N" leaves the value at 0, so the next call asks again. Once 120
// has been read, the third call makes no request, which gives two requests in all.
TEST_F(PageSessionTest, BrowserVersionIsKeptOnceRead) {
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  const auto versionRequests = [&] {
    int count = 0;
    // A bool adds as 0 or 1, so this counts the exact paths.
    for (const std::string& path : peer_.HttpPaths()) count += path == "/json/version";
    return count;
  };
  peer_.SetBrowserVersion("HeadlessChrome");
  session.FetchBrowserVersion();
  EXPECT_EQ(devtools::gBrowserMajorVersion.load(), 0);
  peer_.SetBrowserVersion("Chrome/120.0.6099.71");
  session.FetchBrowserVersion();
  EXPECT_EQ(devtools::gBrowserMajorVersion.load(), 120);
  session.FetchBrowserVersion();
  EXPECT_EQ(versionRequests(), 2);

  // FetchVersionInfo takes the plain HTTP base address and fills every field from the fake's
  // /json/version answer.
  const BrowserVersionInfo info =
      FetchVersionInfo("http://127.0.0.1:" + std::to_string(peer_.Port()));
  EXPECT_EQ(info.browser, "Chrome/120.0.6099.71");
  EXPECT_DOUBLE_EQ(info.protocolVersion, 1.3);
  EXPECT_EQ(info.v8Version, "12.0.267.8");
  EXPECT_EQ(info.webKitVersion, "537.36");
  EXPECT_FALSE(info.userAgent.empty());
  EXPECT_EQ(info.webSocketDebuggerUrl,
            "ws://127.0.0.1:" + std::to_string(peer_.Port()) + "/devtools/browser/fake");

  peer_.RouteHttp("/json/version", 200, "not json");
  // A body that is not JSON gives an empty browser string rather than failing outright.
  // MajorVersionOf reads the digits after the slash, up to the dot.
  EXPECT_EQ(FetchVersionInfo("http://127.0.0.1:" + std::to_string(peer_.Port())).browser, "");
  EXPECT_EQ(MajorVersionOf("Chrome/78.0"), 78);
}

// GetTargetId answers from the bound URL without any HTTP request, while title, URL, type and
// description each fetch /json/list anew: four getters give four requests.
TEST_F(PageSessionTest, DescriptionGettersAskTheTargetListEachTime) {
  peer_.AddPage("P2", "https://other.example/", "Other");
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl("P2"));
  peer_.ClearHttpRequests();
  EXPECT_EQ(session.GetTargetId(), "P2");
  EXPECT_TRUE(peer_.HttpRequests().empty());
  EXPECT_EQ(session.GetTitle(), "Other");
  EXPECT_EQ(session.GetUrl(), "https://other.example/");
  EXPECT_EQ(session.GetTargetType(), "page");
  EXPECT_EQ(session.GetDescription(), "");
  EXPECT_EQ(peer_.HttpPaths(), std::vector<std::string>(4, "/json/list"));

  // A page that left the list keeps what was last read.
  peer_.RemovePage("P2");
  // A title read earlier is returned even after the page has gone from the list; only IsPageAlive
  // reports the loss.
  EXPECT_EQ(session.GetTitle(), "Other");
  EXPECT_FALSE(session.IsPageAlive());
}

// Release disconnects and clears the connection id, page key and target id, but keeps the
// WebSocket URL. EnsureConnected can therefore reach the same page again and learn its target id
// afresh.
TEST_F(PageSessionTest, ReleaseDropsThePageAndReconnectingTakesItBack) {
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  ASSERT_TRUE(session.EnsureConnected());
  const int32_t key = session.Fields().pageKey;
  session.Release();
  PageControllerFields fields = session.Fields();
  EXPECT_EQ(fields.connectionId, 0);
  EXPECT_EQ(fields.pageKey, 0);
  EXPECT_EQ(fields.targetId, "");
  EXPECT_EQ(fields.webSocketUrl, peer_.PageUrl(kTarget));
  EXPECT_EQ(session.GetConnectionState(), 0);
  EXPECT_EQ(devtools::gPageConnections.Count(), 0);
  // No slot is left under the released page key.
  EXPECT_EQ(SlotsOf(key), 0);
  EXPECT_TRUE(peer_.WaitSocketClosed(0));

  ASSERT_TRUE(session.EnsureConnected());
  EXPECT_EQ(session.GetTargetId(), kTarget);
  EXPECT_EQ(session.GetUrl(), "https://example.com/");
}

// Four threads race EnsureConnected; all of them report success, but the fake sees one socket and
// a single copy of the startup sequence. The reader calls GetPort during the race so that reads
// overlap the connecting writes.
TEST_F(PageSessionTest, OneObjectConnectsOnceFromSeveralThreads) {
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  std::atomic<int> connected{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { connected += session.EnsureConnected() ? 1 : 0; });
  // Meanwhile another thread reads the fields the connecting threads write.
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) (void)session.GetPort();
  });
  for (auto& thread : threads) thread.join();
  reader.join();
  EXPECT_EQ(connected.load(), 4);
  EXPECT_EQ(peer_.Sockets().size(), 1u);
  EXPECT_EQ(peer_.WithoutIds(kTarget), kEnableWithoutDebugger);
}

// Callers that come while the first one waits for its upgrade neither open
// a second socket nor take the half-made one: they wait and share its outcome.
TEST_F(PageSessionTest, CallersDuringAConnectWaitForItsOutcome) {
  peer_.WithholdUpgrade(true);
  PageController session;
  session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
  std::atomic<int> returned{0}, connected{0};
  const auto connect = [&] {
    connected += session.EnsureConnected() ? 1 : 0;
    ++returned;
  };
  std::vector<std::thread> threads;
  threads.emplace_back(connect);
  // The second batch starts only once the first caller's socket exists, so they really arrive
  // while its upgrade is pending.
  ASSERT_TRUE(peer_.WaitSockets(1));
  for (int i = 0; i < 3; ++i) threads.emplace_back(connect);
  // Time for a caller that did not wait to come back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Not one of the later callers returned during the pause, so each of them blocks on the pending
  // connect.
  EXPECT_EQ(returned.load(), 0);
  // Letting the one upgrade through is enough for all four callers to report success over a single
  // socket.
  peer_.GrantWithheldUpgrades();
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(connected.load(), 4);
  EXPECT_EQ(peer_.Sockets().size(), 1u);
  EXPECT_EQ(peer_.WithoutIds(kTarget), kEnableWithoutDebugger);
}

}  // namespace
}  // namespace page::testing
