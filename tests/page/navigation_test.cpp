// Navigation, reload and the load wait on a fake page; the frame rows they
// prune; frame stops; history, window, location and title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/load_scripts.h"
#include "page/page_controller.h"
#include "tests/page/frame_page.h"

namespace page::testing {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// Connects a fresh PageController to the fake page before each test; the helpers read the shared
// frame-load and context tables under their locks so rows can be seeded and then compared whole.
class Navigation : public FramePageTest {
 protected:
  void SetUp() override {
    FramePageTest::SetUp();
    Connect(session_);
  }
  // The methods sent, each evaluation named by its script.
  Strings Sent() {
    Strings sent;
    for (const Arrival& arrival : Arrivals())
      sent.push_back(arrival.expression.empty() ? arrival.method : arrival.expression);
    return sent;
  }
  // The row goes to the shared frame-load table for the given page key, guarded by the same lock
  // the readers below take.
  void SeedFrameLoad(const std::string& frameId, int32_t pageKey) {
    Guard guard(devtools::gFrameLoadLock);
    devtools::gFrameLoadRows.push_back({frameId, 1, pageKey});
  }
  // Rows are rendered as frameId@pageKey in stored order, so a whole table compares as one list of
  // strings.
  static Strings FrameLoadRows() {
    Guard guard(devtools::gFrameLoadLock);
    Strings rows;
    for (const auto& row : devtools::gFrameLoadRows)
      rows.push_back(row.frameId + "@" + std::to_string(row.pageKey));
    return rows;
  }
  // Context rows are rendered as frameKey@pageKey, the frame key including its separator and
  // session part.
  static Strings ContextRowTexts() {
    Strings rows;
    for (const auto& row : ContextRows())
      rows.push_back(row.frameKey + "@" + std::to_string(row.pageKey));
    return rows;
  }

  PageController session_;
  // The load marker script is expected as its own evaluation in every sent list below.
  const std::string marker_{kLoadMarkerScript};
};

// Each Navigate sends stop, the marker evaluation and Page.navigate in that order, leaves
// freshBind at 0, and empties this page's context and frame-load rows; a referrer is added to the
// params only when it is not empty.
TEST_F(Navigation, NavigateStopsPrunesMarksAndNavigates) {
  SeedContext("M", "", 1);
  SeedFrameLoad("M", pageKey_);
  struct Case {
    std::string referrer;
    std::string navigate;
  };
  const Case cases[] = {
      {"",
       R"({"method":"Page.navigate","params":{"url":"https://next.test/","transitionType":"address_bar"}})"},
      {"https://from.test/",
       R"({"method":"Page.navigate","params":{"url":"https://next.test/","transitionType":"address_bar","referrer":"https://from.test/"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.referrer);
    // Messages are cleared and the session reconnected so each case's sent list starts empty.
    peer_.ClearMessages();
    Connect(session_);
    EXPECT_TRUE(session_.Navigate("https://next.test/", c.referrer));
    EXPECT_EQ(Sent(), (Strings{"Page.stopLoading", marker_, "Page.navigate"}));
    const Strings sent = peer_.WithoutIds(kTarget);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], R"({"method":"Page.stopLoading"})");
    EXPECT_EQ(sent[2], c.navigate);
    EXPECT_EQ(session_.Fields().freshBind, 0);
    EXPECT_TRUE(ContextRowTexts().empty());
    EXPECT_TRUE(FrameLoadRows().empty());
  }
  // A navigation the browser refuses still counts as answered.
  peer_.Script("Page.navigate", PeerAnswer::Error(), 1);
  // The error answer is still an answer, so Navigate returns true; only a missing answer fails it.
  EXPECT_TRUE(session_.Navigate("nonsense"));
}

// The address matches the page's own exactly, so after its stop and marker Navigate asks the page
// list once over HTTP and then runs the reload sequence: marker, stop, reload.
TEST_F(Navigation, NavigateToTheShownAddressReloads) {
  const size_t listsBefore = peer_.HttpPaths().size();
  EXPECT_TRUE(session_.Navigate("https://example.com/"));
  EXPECT_EQ(Sent(),
            (Strings{"Page.stopLoading", marker_, marker_, "Page.stopLoading", "Page.reload"}));
  EXPECT_EQ(peer_.WithoutIds(kTarget).back(), R"({"method":"Page.reload"})");
  EXPECT_EQ(peer_.HttpPaths().size(), listsBefore + 1);  // the address asked once

  // Another case or a trailing slash is another address.
  Connect(session_);
  // Without the trailing slash the text differs, so this is an ordinary Page.navigate.
  EXPECT_TRUE(session_.Navigate("https://example.com"));
  EXPECT_EQ(Sent().back(), "Page.navigate");
}

// PeerAnswer::None leaves one step unanswered; Navigate returns false at that step and sends
// nothing after it, and freshBind still reads 0 even when the first step is the silent one.
TEST_F(Navigation, NavigateEndsAtTheFirstUnansweredStep) {
  struct Case {
    std::string name;
    std::string method;
    Strings sent;
  };
  const Case cases[] = {
      {"stop", "Page.stopLoading", {"Page.stopLoading"}},
      {"marker", "Runtime.evaluate", {"Page.stopLoading", marker_}},
      {"navigate", "Page.navigate", {"Page.stopLoading", marker_, "Page.navigate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(session_);
    peer_.Script(c.method, PeerAnswer::None(), 1);
    EXPECT_FALSE(session_.Navigate("https://next.test/"));
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(session_.Fields().freshBind, 0);
  }
}

// Only ignoreCache == 1 adds the ignoreCache param; 0 and 2 both send a bare Page.reload. Reload
// sends the marker before the stop, the reverse of Navigate, and clears the context rows.
TEST_F(Navigation, ReloadBypassesTheCacheOnlyForOne) {
  struct Case {
    int32_t ignoreCache;
    std::string reload;
  };
  for (const Case& c :
       {Case{1, R"({"method":"Page.reload","params":{"ignoreCache":true}})"},
        Case{0, R"({"method":"Page.reload"})"}, Case{2, R"({"method":"Page.reload"})"}}) {
    SCOPED_TRACE(c.ignoreCache);
    Connect(session_);
    SeedContext("M", "", 1);
    EXPECT_TRUE(session_.Reload(c.ignoreCache));
    EXPECT_EQ(Sent(), (Strings{marker_, "Page.stopLoading", "Page.reload"}));
    EXPECT_EQ(peer_.WithoutIds(kTarget).back(), c.reload);
    EXPECT_EQ(peer_.WithoutIds(kTarget)[1], R"({"method":"Page.stopLoading"})");
    EXPECT_TRUE(ContextRows().empty());
  }
  // An unanswered marker leaves the page as it is.
  Connect(session_);
  // With the marker unanswered Reload returns before Page.stopLoading is sent.
  peer_.Script("Runtime.evaluate", PeerAnswer::None(), 1);
  EXPECT_FALSE(session_.Reload());
  EXPECT_EQ(Sent(), Strings{marker_});
  // A silent Page.reload fails Reload too, after the earlier steps were answered.
  peer_.Script("Page.reload", PeerAnswer::None(), 1);
  EXPECT_FALSE(session_.Reload());
}

TEST_F(Navigation, StopLoadingAndBringToFrontAreAnsweredCommands) {
  // Each returns true once the command is answered; a controller never bound to a page returns
  // false.
  EXPECT_TRUE(session_.StopLoading());
  EXPECT_TRUE(session_.BringToFront());
  EXPECT_EQ(peer_.WithoutIds(kTarget),
            (Strings{R"({"method":"Page.stopLoading"})", R"({"method":"Page.bringToFront"})"}));
  peer_.Script("Page.stopLoading", PeerAnswer::None(), 1);
  EXPECT_FALSE(session_.StopLoading());
  PageController unbound;
  EXPECT_FALSE(unbound.StopLoading());
  EXPECT_FALSE(unbound.BringToFront());
}

// Both pages get frame-load rows for F1, F2 and F3 and four context rows; the listed frames are F1
// without a session and F2 of session S.
TEST_F(Navigation, PruneKeepsOnlyRowsOfListedFramesOfThisPage) {
  const int32_t other = pageKey_ + 1;
  for (const int32_t key : {pageKey_, other}) {
    for (const char* frame : {"F1", "F2", "F3"}) SeedFrameLoad(frame, key);
    SeedContext("F1", "", 1, key);
    SeedContext("F1", "S", 2, key);
    SeedContext("F2", "S", 3, key);
    SeedContext("F2", "", 4, key);
  }
  const std::string otherKey = "@" + std::to_string(other);
  const std::string ownKey = "@" + std::to_string(pageKey_);
  std::vector<FrameRecord> listed(2);
  listed[0].frameKey = "F1+-*/";
  listed[1].frameKey = "F2+-*/S";
  // With true only this page's rows are pruned and only listed frames are kept: F3's frame-load
  // row goes, and of the contexts only F1 without a session and F2 of S stay, while every row of
  // the other page is untouched.
  session_.PruneFrameCaches(listed, true);
  EXPECT_EQ(FrameLoadRows(), (Strings{"F1" + ownKey, "F2" + ownKey, "F1" + otherKey,
                                      "F2" + otherKey, "F3" + otherKey}));
  // Contexts count per session: F1 of session S is another frame than F1.
  EXPECT_EQ(ContextRowTexts(),
            (Strings{"F1+-*/" + ownKey, "F2+-*/S" + ownKey, "F1+-*/" + otherKey,
                     "F1+-*/S" + otherKey, "F2+-*/S" + otherKey, "F2+-*/" + otherKey}));

  // With false every row of this page goes from both tables, leaving the other page's three
  // frame-load rows and four contexts.
  session_.PruneFrameCaches(listed, false);
  EXPECT_EQ(FrameLoadRows(), (Strings{"F1" + otherKey, "F2" + otherKey, "F3" + otherKey}));
  EXPECT_EQ(ContextRowTexts().size(), 4u);
  // Pruning only edits the shared tables; nothing is sent to the peer.
  EXPECT_TRUE(peer_.Messages().empty());
}

// After a bind a main frame reporting completeold still ends the wait, within 950 ms to 1.9 s,
// after one load-state evaluation, one frame tree request and one ready-state evaluation.
TEST_F(Navigation, AfterABindAnyCompleteDocumentEndsTheWait) {
  SetTree("", FrameNode("M"));
  SeedContext("M", "", 1);
  SetLoadStates({"completeold"});
  const auto start = Clock::now();
  EXPECT_TRUE(session_.WaitForLoad(5000));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(950));
  EXPECT_LT(waited, std::chrono::milliseconds(1900));
  EXPECT_EQ(Sent(), (Strings{std::string(kLoadStateScript), "Page.getFrameTree",
                             std::string(kReadyStateScript)}));
}

// After Navigate the old document's completeold no longer ends the wait, and the frame tree is
// never asked for while that state lasts; when the states then go completeold, interactive,
// complete, the load state is read three times and the wait succeeds.
TEST_F(Navigation, AfterNavigateOnlyTheNewDocumentEndsTheWait) {
  SetTree("", FrameNode("M"));
  ASSERT_TRUE(session_.Navigate("https://next.test/"));
  SeedContext("M", "", 1);
  SeedContext("GONE", "", 2);
  SetLoadStates({"completeold"});
  EXPECT_FALSE(session_.WaitForLoad(1500));
  EXPECT_EQ(CountArrivals("Page.getFrameTree"), 0);

  SetLoadStates({"completeold", "interactive", "complete"});
  Connect(session_);
  ASSERT_TRUE(session_.Navigate("https://next.test/"));
  SeedContext("M", "", 1);
  SeedContext("GONE", "", 2);
  EXPECT_TRUE(session_.WaitForLoad(6000));
  int states = 0;
  for (const Arrival& arrival : Arrivals()) states += arrival.expression == kLoadStateScript;
  EXPECT_EQ(states, 3);
  // The rows left are those of the frames the wait listed.
  EXPECT_EQ(ContextRows().size(), 1u);
  EXPECT_EQ(ContextRows()[0].frameKey, "M+-*/");
}

// The child frame C has no context yet, so a complete main frame keeps the wait going while the
// frame tree is polled; once C has a context its own ready state must also be complete before the
// wait ends.
TEST_F(Navigation, FrameWithoutAContextKeepsTheWaitGoing) {
  SetTree("", FrameNode("M", "", {FrameNode("C", "M")}));
  SeedContext("M", "", 1);
  SetLoadStates({"complete"});
  EXPECT_FALSE(session_.WaitForLoad(1500));
  EXPECT_GE(CountArrivals("Page.getFrameTree"), 1);
  SeedContext("C", "", 2);
  SetReadyState(2, "loading");
  EXPECT_FALSE(session_.WaitForLoad(900));
  SetReadyState(2, "complete");
  EXPECT_TRUE(session_.WaitForLoad(1500));
}

// A stop counts only for this page and the exact frame key, and only when its time is strictly
// after since: a stop at 1000 counts for since 999 but not for 1000.
TEST_F(Navigation, StopSinceCountsOnlyALaterStopOfTheSameFrameKey) {
  {
    Guard guard(devtools::gOptionsLock);
    devtools::gFrameStopRows.push_back({"F+-*/", 1000, pageKey_});
    devtools::gFrameStopRows.push_back({"F+-*/S", 5000, pageKey_});
    devtools::gFrameStopRows.push_back({"G+-*/", 9000, pageKey_ + 1});
  }
  struct Case {
    std::string key;
    int64_t since;
    bool stopped;
  };
  for (const Case& c :
       {Case{"F+-*/", 1000, false}, Case{"F+-*/", 999, true}, Case{"F+-*/S", 4999, true},
        Case{"F+-*/S", 5001, false}, Case{"F", 0, false}, Case{"G+-*/", 0, false}}) {
    EXPECT_EQ(session_.HasFrameStoppedLoadingSince(c.key, c.since), c.stopped)
        << c.key << " since " << c.since;
  }
  PageController unbound;
  EXPECT_FALSE(unbound.HasFrameStoppedLoadingSince("F+-*/", 0));
}

TEST_F(Navigation, HistoryEntriesAreReadInTheirOrder) {
  const std::string title = "\xE4\xB8\xAD";  // 中 in UTF-8
  // The first id, 4294967297, does not fit in 32 bits and must come back whole, and the second
  // entry has no userTypedURL.
  peer_.Script(
      "Page.getNavigationHistory",
      PeerAnswer::Result(
          R"({"currentIndex":1,"entries":[)"
          R"({"id":4294967297,"url":"https://a.test/","userTypedURL":"https://a.test/","title":")" +
          title +
          R"(","transitionType":"typed"},)"
          R"({"id":2,"url":"https://b.test/","title":"B","transitionType":"link"},)"
          R"({"id":3,"url":"https://c.test/","userTypedURL":"u","title":"C","transitionType":"reload"}]})"),
      2);
  // The vector starts with five entries and is cut to the three returned.
  std::vector<NavigationEntry> entries(5);
  ASSERT_EQ(session_.GetNavigationHistory(entries), 3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, 4294967297);
  EXPECT_EQ(entries[0].url, "https://a.test/");
  EXPECT_EQ(entries[0].userTypedURL, "https://a.test/");
  // The title comes back converted from the UTF-8 bytes the peer sent, while the raw call with
  // true keeps those bytes.
  EXPECT_EQ(entries[0].title, "\xD6\xD0");
  EXPECT_EQ(entries[0].transitionType, "typed");
  EXPECT_EQ(entries[1].userTypedURL, "");
  EXPECT_EQ(entries[2].transitionType, "reload");
  std::vector<HistoryEntry> raw;
  ASSERT_EQ(session_.GetNavigationHistory(raw, true), 3);
  EXPECT_EQ(raw[0].title, title);
  EXPECT_EQ(peer_.WithoutIds(kTarget)[0], R"({"method":"Page.getNavigationHistory"})");

  // An unanswered request returns 0 and leaves the vector empty.
  peer_.Script("Page.getNavigationHistory", PeerAnswer::None(), 1);
  EXPECT_EQ(session_.GetNavigationHistory(entries), 0);
  EXPECT_TRUE(entries.empty());

  ClearSent();
  // Going to an entry sends its id as entryId; back and forward are page evaluations rather than
  // Page methods.
  EXPECT_TRUE(session_.NavigateToHistoryEntry(7));
  EXPECT_TRUE(session_.GoBack());
  EXPECT_TRUE(session_.GoForward());
  EXPECT_EQ(peer_.WithoutIds(kTarget)[0],
            R"({"method":"Page.navigateToHistoryEntry","params":{"entryId":7}})");
  EXPECT_EQ(Sent(),
            (Strings{"Page.navigateToHistoryEntry", "history.back()", "history.forward()"}));
}

// Window id 0 means the page's own window, looked up by target id on each call, here as 5; setting
// only a state sends windowState alone, while full bounds send the four numbers without their
// windowState.
TEST_F(Navigation, WindowIdZeroIsThePagesWindow) {
  peer_.Script("Browser.getWindowForTarget", PeerAnswer::Result(R"({"windowId":5})"));
  peer_.Script(
      "Browser.getWindowBounds",
      PeerAnswer::Result(
          R"({"bounds":{"left":10,"top":20,"width":800,"height":600,"windowState":"normal"}})"),
      1);
  WindowBounds bounds;
  ASSERT_TRUE(session_.GetWindowBounds(0, bounds));
  EXPECT_EQ(bounds.left, 10);
  EXPECT_EQ(bounds.top, 20);
  EXPECT_EQ(bounds.width, 800);
  EXPECT_EQ(bounds.height, 600);
  EXPECT_EQ(bounds.windowState, "normal");
  EXPECT_TRUE(session_.SetWindowState(0, "minimized"));
  EXPECT_TRUE(session_.SetWindowBounds(3, {1, 2, 3, 4, "maximized"}));
  EXPECT_EQ(
      peer_.WithoutIds(kTarget),
      (Strings{
          R"({"method":"Browser.getWindowForTarget","params":{"targetId":"AB12"}})",
          R"({"method":"Browser.getWindowBounds","params":{"windowId":5}})",
          R"({"method":"Browser.getWindowForTarget","params":{"targetId":"AB12"}})",
          R"({"method":"Browser.setWindowBounds","params":{"windowId":5,"bounds":{"windowState":"minimized"}}})",
          R"({"method":"Browser.setWindowBounds","params":{"windowId":3,"bounds":{"left":1,"top":2,"width":3,"height":4}}})",
      }));
}

TEST_F(Navigation, WindowErrorsAndSilence) {
  // No window id known: window 0 is asked for as such.
  peer_.Script("Browser.getWindowForTarget", PeerAnswer::None(), 1);
  peer_.Script("Browser.getWindowBounds", PeerAnswer::Result(R"({"bounds":{"left":1}})"), 1);
  WindowBounds bounds;
  EXPECT_TRUE(session_.GetWindowBounds(0, bounds));
  EXPECT_EQ(peer_.WithoutIds(kTarget).back(),
            R"({"method":"Browser.getWindowBounds","params":{"windowId":0}})");
  EXPECT_EQ(bounds.left, 1);

  // An unknown window gives an error: no bounds, the record as it was.
  peer_.Script("Browser.getWindowBounds",
               PeerAnswer::Error(R"({"code":-32000,"message":"Browser window not found"})"), 1);
  bounds = {7, 8, 9, 10, "kept"};
  EXPECT_FALSE(session_.GetWindowBounds(99, bounds));
  EXPECT_EQ(bounds.left, 7);
  EXPECT_EQ(bounds.windowState, "kept");
  // Setting keeps "answered is success".
  peer_.Script("Browser.setWindowBounds", PeerAnswer::Error(), 1);
  EXPECT_TRUE(session_.SetWindowState(99, "normal"));
  peer_.Script("Browser.setWindowBounds", PeerAnswer::None(), 1);
  EXPECT_FALSE(session_.SetWindowBounds(99, bounds));
  peer_.Script("Browser.getWindowForTarget", PeerAnswer::Error(), 1);
  // An error answer to the window lookup gives window id 0.
  EXPECT_EQ(session_.GetWindowIdForTarget(), 0);
}

TEST_F(Navigation, SettersSendTheTextAsOneEscapedLiteral) {
  struct Case {
    std::string name;
    std::string text;
    bool isUtf8;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "News", false, "'News'"},
      {"quotes", "it's \"x\"", false, R"('it\'s \"x\"')"},
      {"backslash", "a\\b", false, R"('a\\b')"},
      {"line breaks", "a\r\nb", false, R"('a\r\nb')"},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       true, R"('a\u2028b')"},
      {"trail byte 5C", "\xD5\x5C'", false, R"('\u8aa0\'')"},  // 誠 then a quote
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(session_);
    EXPECT_TRUE(session_.SetDocumentTitle(c.text, c.isUtf8));
    EXPECT_TRUE(session_.SetLocationHref(c.text, c.isUtf8));
    EXPECT_EQ(Sent(),
              (Strings{"document.title=" + c.literal, "window.location.href=" + c.literal}));
  }
  // An evaluation that reports exceptionDetails fails the setter, and so does an evaluation left
  // unanswered.
  peer_.Script(
      "Runtime.evaluate",
      PeerAnswer::Result(R"({"result":{"type":"object"},"exceptionDetails":{"text":"x"}})"), 1);
  EXPECT_FALSE(session_.SetDocumentTitle("x"));
  peer_.Script("Runtime.evaluate", PeerAnswer::None(), 1);
  EXPECT_FALSE(session_.SetLocationHref("https://a.test/"));
}

TEST_F(Navigation, GettersReadInTheFrameTheHandleNames) {
  peer_.Script("Runtime.evaluate", PeerAnswer::Result(EvaluatedString("\xE4\xB8\xAD")), 3);
  EXPECT_EQ(session_.GetLocationHref("12+-*/S1"), "\xD6\xD0");
  EXPECT_EQ(session_.GetDocumentDomain("", true), "\xE4\xB8\xAD");
  EXPECT_EQ(session_.GetDocumentTitle(), "\xD6\xD0");
  const std::vector<testsupport::PeerMessage> sent = peer_.Messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].withoutId.find(R"("expression":"window.location.href")"), std::string::npos);
  EXPECT_NE(sent[0].withoutId.find(R"("contextId":12},"sessionId":"S1"})"), std::string::npos);
  EXPECT_EQ(sent[1].withoutId.find("contextId"), std::string::npos);
  EXPECT_EQ(Sent(), (Strings{"window.location.href", "document.domain", "document.title"}));
  peer_.Script("Runtime.evaluate", PeerAnswer::Result(R"({"result":{"type":"number","value":1}})"),
               1);
  EXPECT_EQ(session_.GetDocumentTitle(), "");
}

}  // namespace
}  // namespace page::testing
