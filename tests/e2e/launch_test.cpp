// Launching and attaching Chromium through BrowserController, the tab
// operations on the browser's targets and the extension popups. Every browser
// a test starts is ended with its whole process group, found through the
// owner of its debugging port.
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "browser/tab_targets.h"
#include "devtools/core.h"
#include "devtools/debug_port.h"
#include "devtools/devtools_http.h"
#include "tests/support/browser_on_port.h"
#include "tests/support/browser_port.h"
#include "tests/support/chromium.h"
#include "tests/support/host_name.h"
#include "tests/support/loopback_http.h"
#include "tests/support/popup_extension.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace browser {
namespace {

namespace fs = std::filesystem;
using testsupport::HttpReply;
using testsupport::HttpRequestSeen;

// The Chromium binary every test here passes to LaunchOrAttach, including the tests that only
// attach to a browser that is already running.
constexpr const char* kChromium = "/usr/bin/chromium";

std::string ExtraSwitches() {
  return testsupport::HeadlessLaunchSwitches();
}

// Polls the condition every 100 ms until the deadline, then checks it once more after the loop. A
// condition that turns true during the last sleep still counts. With the default 20000 ms this is
// about 200 polls plus the final check.
template <class Condition>
bool Eventually(Condition condition, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

using testsupport::BrowserOnPort;

// The return value of ListPageIds is ignored, so a failed query shows up as an empty list. Callers
// wait on the list becoming non-empty.
std::vector<std::string> PageIds(int port) {
  std::vector<std::string> ids;
  devtools::ListPageIds(port, ids);
  return ids;
}

// Used with Eventually to wait until a tab appears in, or disappears from, the browser's page
// list.
bool Lists(int port, const std::string& id) {
  const std::vector<std::string> ids = PageIds(port);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

using testsupport::HostName;

std::string BoundWebSocketUrl(int port, const std::string& id) {
  return "ws://127.0.0.1:" + std::to_string(port) + "/devtools/page/" + id;
}

// Brings the DevTools core up before each test and down after it. dir_ gives each test its own
// temporary folder for profiles and files.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override { devtools::InitDevToolsCore(1, 20000, 16, 8, 0); }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  testsupport::TempDir dir_{"qvk-launch"};
};

// The profile holds an old file and a SingletonLock that names a process that no longer exists.
// The launch is expected to clear the profile, start Chromium and end up holding the lock itself.
TEST_F(Launch, FreshStartOverAStaleLock) {
  testsupport::TestHttpServer server;
  server.Route("/start", HttpReply::Text(200, "<title>start</title>"));
  const std::string profile = dir_.Sub("userdata");
  ASSERT_TRUE(dir_.WriteFile("userdata/old-marker", "old"));
  // The child exits at once and is reaped, which leaves a pid that belongs to no running process.
  // That makes the lock below stale.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  int status = 0;
  waitpid(dead, &status, 0);
  fs::create_symlink(HostName() + "-" + std::to_string(dead),
                     dir_.Path() / "userdata" / "SingletonLock");

  const int port = testsupport::PickBrowserPort();
  ASSERT_GT(port, 0);
  LaunchOptions options;
  options.userAgent = "Mozilla/5.0 (X11; Linux x86_64) QuorvikTest/1.0 (like \"Gecko\")";
  options.startUrl = server.Url("/start");
  // -7 is a sentinel: any other value shows that LaunchOrAttach wrote the pid.
  int32_t pid = -7;
  const bool launched =
      gBrowser.LaunchOrAttach(port, kChromium, profile, true, "", &options, ExtraSwitches(), &pid);
  // Built before the ASSERT, so the browser is ended even when the launch reports failure and the
  // test returns early.
  BrowserOnPort end(port);
  ASSERT_TRUE(launched);

  // The controller is expected to bind to the first listed page, for both its websocket address
  // and its target id.
  const std::vector<std::string> ids = PageIds(port);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(gBrowser.Fields().webSocketUrl, BoundWebSocketUrl(port, ids.front()));
  EXPECT_EQ(gBrowser.GetTargetId(), ids.front());
  // The marker's absence shows that the launch cleared the stale profile rather than reusing it.
  EXPECT_FALSE(fs::exists(dir_.Path() / "userdata" / "old-marker"));

  // The launch looks for the port's owner 30 times 100 ms apart; a busy
  // machine's browser may open its port later, and the id is then 0. Found
  // or not, the port's owner is the browser the launch started: it holds the
  // profile's lock and leads its own process group.
  const int32_t owner = devtools::PortOwnerPid(port);
  ASSERT_GT(owner, 0);
  EXPECT_TRUE(pid == owner || pid == 0) << pid << " for the owner " << owner;
  // The new lock names the port's owner on this host, so the browser that answers the port is the
  // one that holds the profile.
  EXPECT_EQ(fs::read_symlink(dir_.Path() / "userdata" / "SingletonLock").string(),
            HostName() + "-" + std::to_string(owner));
  EXPECT_EQ(getpgid(owner), owner);

  // The start page's request must carry the configured user agent unchanged, including its quotes
  // and parentheses.
  ASSERT_TRUE(server.WaitForRequests(1, 20000));
  EXPECT_EQ(server.Requests().front().Header("user-agent"), options.userAgent);
}

// A browser that already lists a page on the port is attached to, not relaunched. The pid stays at
// -7, this profile folder is neither cleared nor locked, and the port keeps its first owner.
TEST_F(Launch, AttachesToABrowserListingAPage) {
  testsupport::Chromium running;
  ASSERT_TRUE(running.Start()) << running.LogTail();
  // Waits for a listed page first, because a port that answers with no pages is treated as taken
  // (see the next test).
  ASSERT_TRUE(Eventually([&] { return !PageIds(running.Port()).empty(); }));
  ASSERT_TRUE(dir_.WriteFile("userdata/marker", "kept"));

  int32_t pid = -7;
  EXPECT_TRUE(gBrowser.LaunchOrAttach(running.Port(), kChromium, dir_.Sub("userdata"), true, "",
                                      nullptr, ExtraSwitches(), &pid));
  EXPECT_EQ(gBrowser.Fields().webSocketUrl,
            BoundWebSocketUrl(running.Port(), PageIds(running.Port()).front()));
  EXPECT_EQ(pid, -7);
  EXPECT_TRUE(fs::exists(dir_.Path() / "userdata" / "marker"));
  EXPECT_FALSE(fs::exists(dir_.Path() / "userdata" / "SingletonLock"));
  EXPECT_EQ(devtools::PortOwnerPid(running.Port()), running.Pid());
}

// A server that answers /json/list with an empty array makes the port look taken. LaunchOrAttach
// fails without launching and without touching the profile.
TEST_F(Launch, PortAnsweredWithoutPagesIsTaken) {
  testsupport::TestHttpServer server;
  server.Route("/json/list", HttpReply::Text(200, "[]"));
  ASSERT_TRUE(dir_.WriteFile("userdata/marker", "kept"));
  int32_t pid = -7;
  EXPECT_FALSE(gBrowser.LaunchOrAttach(server.Port(), kChromium, dir_.Sub("userdata"), true, "",
                                       nullptr, ExtraSwitches(), &pid));
  BrowserOnPort end(server.Port());
  EXPECT_EQ(pid, -7);
  // The 2 s pause gives a browser that was wrongly started time to lock the profile, so the checks
  // below are meaningful.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(fs::exists(dir_.Path() / "userdata" / "SingletonLock"));
  EXPECT_TRUE(fs::exists(dir_.Path() / "userdata" / "marker"));
}

// The profile is locked by a running browser. Launching another browser on it, on a different
// port, fails. The profile keeps its files and its lock, the first browser stays alive with its
// pages, and nothing listens on the new port.
TEST_F(Launch, RunningBrowsersProfileIsLeftAlone) {
  testsupport::Chromium running;
  ASSERT_TRUE(running.Start()) << running.LogTail();
  const fs::path profile = running.UserDataDir();
  // The lock is taken before the debugging port answers; a marker of our own
  // shows the folder is not cleared (Chromium writes its own files late).
  ASSERT_TRUE(fs::is_symlink(profile / "SingletonLock"));
  { std::ofstream(profile / "marker") << "kept"; }
  const int port = testsupport::PickBrowserPort();
  ASSERT_GT(port, 0);

  EXPECT_FALSE(gBrowser.LaunchOrAttach(port, kChromium, running.UserDataDir(), true, "", nullptr,
                                       ExtraSwitches()));
  BrowserOnPort end(port);
  EXPECT_TRUE(fs::exists(profile / "marker"));
  EXPECT_TRUE(fs::is_symlink(profile / "SingletonLock"));
  // Signal 0 only checks that the process exists.
  EXPECT_EQ(kill(running.Pid(), 0), 0);
  EXPECT_FALSE(PageIds(running.Port()).empty());
  EXPECT_EQ(devtools::PortOwnerPid(port), 0);
}

// Reuses Launch's core start-up and shutdown and its temporary folder.
class Tabs : public Launch {};

TEST_F(Tabs, OpenListAttachAndClose) {
  testsupport::TestHttpServer server;
  // /search gets one UTF-8 title and every other path gets the other, with the charset declared so
  // Chromium decodes them as UTF-8.
  server.SetHandler([](const HttpRequestSeen& request) {
    // UTF-8 "中文标题" and "其他".
    const std::string title = request.path == "/search"
                                  ? "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98"
                                  : "\xE5\x85\xB6\xE4\xBB\x96";
    return HttpReply{.status = 200,
                     .headers = {{"Content-Type", "text/html; charset=utf-8"}},
                     .body = "<title>" + title + "</title>"};
  });
  testsupport::Chromium running;
  ASSERT_TRUE(running.Start()) << running.LogTail();
  const int port = running.Port();
  ASSERT_TRUE(Eventually([&] { return !PageIds(port).empty(); }));
  ASSERT_TRUE(gBrowser.LaunchOrAttach(port));
  const std::string first = gBrowser.GetTargetIdFromUrl();

  // Code page 936 "中文" in the query.
  ASSERT_TRUE(gBrowser.OpenNewTab(server.Url("/search?q=\xD6\xD0\xCE\xC4"), true));
  const std::string opened = gBrowser.GetTargetIdFromUrl();
  EXPECT_NE(opened, first);
  // With the second argument true, the tab bound before is expected to leave the list once the new
  // tab opens.
  EXPECT_TRUE(Eventually([&] { return !Lists(port, first); }));
  ASSERT_TRUE(server.WaitForRequests(1, 20000));
  EXPECT_EQ(server.Requests().front().target, "/search?q=%E4%B8%AD%E6%96%87");
  // ListTabs reports titles in code page 936, so the page's UTF-8 /search title is compared in
  // that form.
  const std::string title936 = "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2";
  EXPECT_TRUE(Eventually([&] {
    std::vector<TabInfo> tabs;
    gBrowser.ListTabs(tabs);
    return std::any_of(tabs.begin(), tabs.end(), [&](const TabInfo& tab) {
      return tab.id == opened && tab.title == title936;
    });
  }));

  // Another tab bound to another controller; this one stays where it was.
  BrowserController other;
  // With the second argument false, the new tab is bound to `other`, and gBrowser's binding stays
  // on `opened`.
  ASSERT_TRUE(gBrowser.OpenNewTab(server.Url("/other"), false, &other, true));
  const std::string second = other.GetTargetIdFromUrl();
  EXPECT_NE(second, opened);
  EXPECT_EQ(gBrowser.GetTargetIdFromUrl(), opened);
  ASSERT_TRUE(Eventually([&] { return Lists(port, second); }));

  // A match on part of the URL rebinds gBrowser to the /other tab.
  EXPECT_TRUE(gBrowser.AttachToTabByUrlOrTitle("/other"));
  EXPECT_EQ(gBrowser.GetTargetIdFromUrl(), second);
  // The title searched for is the last four bytes of title936, so a match on part of a title is
  // enough. It is polled because the title may not be set yet.
  ASSERT_TRUE(Eventually([&] { return gBrowser.AttachToTabByUrlOrTitle("", "\xB1\xEA\xCC\xE2"); }));
  EXPECT_EQ(gBrowser.GetTargetIdFromUrl(), opened);
  EXPECT_FALSE(gBrowser.AttachToTabByUrlOrTitle("", ""));
  EXPECT_FALSE(gBrowser.AttachToTabByUrlOrTitle("/nowhere"));
  EXPECT_EQ(gBrowser.GetTargetIdFromUrl(), opened);

  // Closes a tab by id even though it is bound to another controller.
  gBrowser.CloseTab(second);
  EXPECT_TRUE(Eventually([&] { return !Lists(port, second); }));

  ASSERT_TRUE(gBrowser.OpenNewTab(server.Url("/other"), false, &other, true));
  ASSERT_TRUE(gBrowser.OpenNewTab(server.Url("/other"), false, &other, true));
  // After two more tabs are opened, closing the others must leave exactly gBrowser's bound tab.
  gBrowser.CloseOtherTabs();
  EXPECT_TRUE(Eventually([&] { return PageIds(port) == std::vector<std::string>{opened}; }));
}

class ExtensionPopups : public Launch {
 protected:
  // Clears the known extension ids before the core goes down, so the next test starts with none.
  void TearDown() override {
    SetKnownExtensionIds({});
    Launch::TearDown();
  }
};

TEST_F(ExtensionPopups, PopupsOfALoadedExtension) {
  testsupport::TestHttpServer server;
  // Every request gets an empty 204. The test only reads the targets the extension reports to
  // /report.
  server.SetHandler([](const HttpRequestSeen&) { return HttpReply::Text(204, ""); });
  const std::string source = dir_.Sub("popup-source");
  ASSERT_TRUE(testsupport::WritePopupExtension(source, server.Url("/report")));
  const std::string profile = dir_.Sub("userdata");
  // The id is computed for the folder profile/popup, matching the name "popup" that the source is
  // given in the launch below.
  const std::string id = testsupport::UnpackedExtensionId(profile + "/popup");
  SetKnownExtensionIds({id, id});

  const int port = testsupport::PickBrowserPort();
  ASSERT_GT(port, 0);
  const bool launched = gBrowser.LaunchOrAttach(port, kChromium, profile, true, "", nullptr,
                                                ExtraSwitches(), nullptr, {}, {{"popup", source}});
  BrowserOnPort end(port);
  ASSERT_TRUE(launched);
  // Reads the raw target list and waits until an entry carries the extension's origin, meaning it
  // loaded.
  ASSERT_TRUE(Eventually([&] {
    return testsupport::LoopbackRequest(static_cast<uint16_t>(port), "GET", "/json/list")
               .body.find("chrome-extension://" + id) != std::string::npos;
  })) << "the extension is not listed";

  // The targets of /report requests, in arrival order, with their query strings.
  const auto reports = [&] {
    std::vector<std::string> targets;
    for (const HttpRequestSeen& request : server.Requests())
      if (request.path == "/report") targets.push_back(request.target);
    return targets;
  };
  // More than 10 polls are taken as given: 10 s leave a loaded machine room.
  EXPECT_TRUE(gBrowser.RunCacheCleanerPopup(100));
  // Exactly one report, carrying this query, follows the cleaner popup.
  EXPECT_EQ(reports(), std::vector<std::string>{"/report?QCHC=A"});

  const auto popupTabs = [&] {
    std::vector<TabInfo> tabs;
    gBrowser.ListTabs(tabs);
    return std::count_if(tabs.begin(), tabs.end(), [](const TabInfo& tab) {
      return tab.url.find("popup.html") != std::string::npos;
    });
  };
  // The report expected below carries each argument in order: type 1 shows as "http", and the
  // space in "p w" arrives as %20. The call's own result is expected to be false.
  EXPECT_FALSE(gBrowser.SetProxyByExtension(1, "h", 8080, "stay", "p w"));
  EXPECT_TRUE(Eventually([&] {
    const auto seen = reports();
    return std::find(seen.begin(), seen.end(), "/report?a=http&b=h&c=8080&d=stay&e=p%20w") !=
           seen.end();
  }));
  // The popup tab is gone again once the proxy setting is done.
  EXPECT_TRUE(Eventually([&] { return popupTabs() == 0; }));

  // No loaded extension has this id, so the popup finds nothing within 11 polls, fails, and leaves
  // the page list as it was.
  SetKnownExtensionIds({std::string(32, 'a'), std::string(32, 'a')});
  const auto before = PageIds(port);
  EXPECT_FALSE(gBrowser.RunCacheCleanerPopup(11));
  EXPECT_EQ(PageIds(port), before);
  EXPECT_EQ(popupTabs(), 0);
}

}  // namespace
}  // namespace browser
