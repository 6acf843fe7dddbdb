// Frames, navigation, history, title and window on a real headless Chromium
// with every site in a process of its own. The page on 127.0.0.1 nests
// same-origin frames (main > A > (A1, A2), main > B) and holds a frame from
// localhost (X, with X1 inside), which lives in a child session.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/page_controller.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds a UTF-8 HTML reply by plain concatenation, with no escaping of title or body; the tests
// use the title to tell pages apart, so Html("/two", ...) makes GetDocumentTitle() give "/two".
testsupport::HttpReply Html(const std::string& title, const std::string& body) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
  return reply;
}

// The attributes are single-quoted, so a name or src holding a quote would break the tag.
std::string Frame(const std::string& name, const std::string& src) {
  return "<iframe name='" + name + "' src='" + src + "'></iframe>";
}

// Polls `read` until it gives `expected`; the last value read.
template <typename Read>
std::string WaitForValue(Read read, const std::string& expected, int timeoutMs = 10000) {
  // Reads once before looking at the clock, so even a timeout of 0 gives one real value; it then
  // rereads every 100 ms until the value matches or the deadline passes. Callers compare the
  // returned value, so a failure shows what was last seen.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string value = read();
  while (value != expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    value = read();
  }
  return value;
}

class BrowserPage : public ::testing::Test {
 protected:
  // A new blank tab is opened with PUT on /json/new, and the id in its JSON reply is the target
  // every controller in a test binds to; the browser must be running before that request.
  void SetUp() override {
    testsupport::Chromium::Options options;
    options.extraFlags = {"--site-per-process"};
    ASSERT_TRUE(browser_.Start(options)) << browser_.LogTail();
    ASSERT_GT(server_.Port(), 0);
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    const auto answer = testsupport::LoopbackRequest(static_cast<uint16_t>(browser_.Port()), "PUT",
                                                     "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    foundation::JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
  }
  // Only the core is shut down here; the browser and server are members and go with the fixture.
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // Binds and connects; a missed upgrade on a loaded machine is retried.
  template <typename Controller>
  void Open(Controller& controller) {
    ASSERT_TRUE(controller.BindToTarget(browser_.Port(), targetId_));
    // The second EnsureConnected runs only when the first fails, so there is at most one retry.
    ASSERT_TRUE(controller.EnsureConnected() || controller.EnsureConnected());
  }

  int RequestsFor(const std::string& path) const {
    int count = 0;
    // Adding the bool counts one for each recorded request whose path matches exactly.
    for (const auto& request : server_.Requests()) count += request.path == path;
    return count;
  }

  testsupport::Chromium browser_;
  testsupport::TestHttpServer server_;
  std::string targetId_;
};

using Frames = BrowserPage;
using Navigation = BrowserPage;

TEST_F(Frames, NestedAndOutOfProcessFramesAreListedWithTheirContexts) {
  const std::string other = "http://localhost:" + std::to_string(server_.Port());
  server_.Route("/", Html("main", Frame("A", "/a") + Frame("B", "/b") + Frame("X", other + "/x")));
  server_.Route("/a", Html("a", Frame("A1", "/a1") + Frame("A2", "/a2")));
  server_.Route("/x", Html("x", Frame("X1", "/x1")));
  for (const char* leaf : {"/a1", "/a2", "/b", "/x1"}) server_.Route(leaf, Html(leaf, leaf));

  page::PageController controller;
  Open(controller);
  ASSERT_TRUE(controller.Navigate(server_.Url("/")));
  ASSERT_TRUE(controller.WaitForLoad(20000));

  std::vector<page::FrameRecord> frames;
  // The expected order puts the unnamed main frame first and, within each subtree, the children
  // before their parent: A1 and A2 before A, X1 before X.
  ASSERT_EQ(controller.ListFrames(frames), 7);
  const std::vector<std::string> names = {"", "A1", "A2", "A", "B", "X1", "X"};
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(frames[i].name, names[i]);
    EXPECT_FALSE(frames[i].contextHandle.empty());
  }
  const std::string session = frames[6].frameKey.substr(frames[6].frameKey.find("+-*/") + 4);
  EXPECT_FALSE(session.empty());
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(frames[i].frameKey.ends_with("+-*/")) << i;
  EXPECT_TRUE(frames[5].frameKey.ends_with("+-*/" + session));
  EXPECT_TRUE(frames[6].contextHandle.ends_with("+-*/" + session));
  // Parents are linked by frame key; the main frame has an empty parent id.
  EXPECT_EQ(frames[0].parentId, "");
  EXPECT_EQ(frames[1].parentId, frames[3].frameKey);
  EXPECT_EQ(frames[3].parentId, frames[0].frameKey);
  EXPECT_EQ(frames[5].parentId, frames[6].frameKey);
  EXPECT_EQ(frames[6].parentId, frames[0].frameKey);
  EXPECT_EQ(frames[6].url, other + "/x");

  // The main frame's context comes with the first look.
  const auto start = Clock::now();
  // Index 1 gives frames[0]; the 500 ms bound checks that the main frame's context is answered
  // without waiting.
  EXPECT_EQ(controller.GetFrameContextByIndex(1, 0, 0), frames[0].contextHandle);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(controller.GetFrameContextByNameOrUrl("/x1", "X1", 1), frames[5].contextHandle);

  // With a context handle the location and domain are read inside that frame, X in the other
  // process included; with none, the main frame is read.
  EXPECT_EQ(controller.GetLocationHref(frames[6].contextHandle), other + "/x");
  EXPECT_EQ(controller.GetLocationHref(frames[1].contextHandle), server_.Url("/a1"));
  EXPECT_EQ(controller.GetLocationHref(), server_.Url("/"));
  EXPECT_EQ(controller.GetDocumentDomain(frames[6].contextHandle), "localhost");

  page::FrameRecord frame;
  // Parts match inside texts: X1 comes first in the list and holds both.
  EXPECT_TRUE(controller.WaitForFrameByNameOrUrl("localhost", "X", frame, 5000));
  EXPECT_EQ(frame.frameKey, frames[5].frameKey);
  // Index 4 gives frames[3], the fourth in the list, so frame indexes count from 1.
  EXPECT_TRUE(controller.WaitForFrameByIndex(4, frame, 5000));
  EXPECT_EQ(frame.name, "A");
}

TEST_F(Navigation, LoadsReloadsAndMovesThroughHistory) {
  for (const char* page : {"/one", "/two"}) server_.Route(page, Html(page, page));
  browser::BrowserController controller;
  Open(controller);

  ASSERT_TRUE(controller.Navigate(server_.Url("/one")));
  ASSERT_TRUE(controller.WaitForLoad(20000));
  // The address shown again: a reload, which the server sees.
  ASSERT_TRUE(controller.Navigate(server_.Url("/one")));
  ASSERT_TRUE(controller.WaitForLoad(20000));
  // Two requests for /one show the second Navigate to the same address really loaded again; the
  // last history entry is marked "reload".
  EXPECT_EQ(RequestsFor("/one"), 2);
  std::vector<page::HistoryEntry> history;
  ASSERT_GE(controller.GetNavigationHistory(history), 2);
  EXPECT_EQ(history.back().url, server_.Url("/one"));
  EXPECT_EQ(history.back().transitionType, "reload");

  ASSERT_TRUE(controller.Navigate(server_.Url("/two")));
  ASSERT_TRUE(controller.WaitForLoad(20000));
  EXPECT_EQ(controller.GetDocumentTitle(), "/two");
  // GoBack may return before the location changes, so the location is polled instead of read once.
  ASSERT_TRUE(controller.GoBack());
  const auto location = [&] { return controller.GetLocationHref(); };
  EXPECT_EQ(WaitForValue(location, server_.Url("/one")), server_.Url("/one"));
  ASSERT_GE(controller.GetNavigationHistory(history), 3);
  int64_t second = 0;
  bool sawFirst = false;
  // The loop keeps the id of the last /two entry; an id of 0 means none was found.
  for (const auto& entry : history) {
    sawFirst |= entry.url == server_.Url("/one");
    if (entry.url == server_.Url("/two")) second = entry.id;
  }
  EXPECT_TRUE(sawFirst);
  ASSERT_NE(second, 0);
  ASSERT_TRUE(controller.NavigateToHistoryEntry(static_cast<int32_t>(second)));
  EXPECT_EQ(WaitForValue(location, server_.Url("/two")), server_.Url("/two"));
}

TEST_F(Navigation, TitleRoundTripsAndWindowStateChanges) {
  page::PageController controller;
  Open(controller);
  // The last character's second byte is 0x5C, a backslash, next to a quote, a double quote and a
  // plain backslash, so the script that sets the title must quote every one of them.
  const std::string title = "a'b\"c\\d \xD5\x5C";  // ends with 誠 (D5 5C)
  ASSERT_TRUE(controller.SetDocumentTitle(title));
  // Without an argument the same code page bytes come back; with true the title comes as UTF-8,
  // where the last character takes three bytes.
  EXPECT_EQ(controller.GetDocumentTitle(), title);
  EXPECT_EQ(controller.GetDocumentTitle(true), "a'b\"c\\d \xE8\xAA\xA0");

  const auto state = [&] {
    page::WindowBounds bounds;
    // A failed read gives "-", which never equals an expected state, so polling keeps going until
    // the timeout.
    return controller.GetWindowBounds(0, bounds) ? bounds.windowState : std::string("-");
  };
  // The same window argument 0 is used to set and to read the state; minimized and back to normal
  // are each polled until seen.
  ASSERT_TRUE(controller.SetWindowState(0, "minimized"));
  EXPECT_EQ(WaitForValue(state, "minimized"), "minimized");
  ASSERT_TRUE(controller.SetWindowState(0, "normal"));
  EXPECT_EQ(WaitForValue(state, "normal"), "normal");
  page::WindowBounds bounds;
  // An unknown window id makes GetWindowBounds fail instead of returning stale bounds.
  EXPECT_FALSE(controller.GetWindowBounds(987654, bounds));
  EXPECT_NE(controller.GetWindowIdForTarget(), 0);
}

}  // namespace
