// Event handler registration, interception patterns and network settings on
// a fake debugging port, written once over the controller type and
// instantiated for PageController (tests/page) and BrowserController
// (tests/browser).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "devtools/override_kinds.h"
#include "page/page_session.h"
#include "tests/page/session_suite.h"

namespace page::testing {

using devtools::InterceptionPattern;
using TableGuard = std::lock_guard<platform::RecursiveLock>;

// A page key no controller of these tests ever gets.
inline constexpr int32_t kOtherPage = 424242;

// What a test sees of one handler row.
struct RowView {
  // Key of the page the row is filed under.
  int32_t pageKey = 0;
  std::string userText;
  // Whether the row holds a routine at all.
  bool routine = false;
  // Defaulted equality lets whole tables be compared with EXPECT_EQ.
  bool operator==(const RowView&) const = default;
};

// Lets gtest print rows in failure messages, as {page, "text", routine} or with none.
inline std::ostream& operator<<(std::ostream& out, const RowView& row) {
  return out << "{" << row.pageKey << ", \"" << row.userText << "\", "
             << (row.routine ? "routine" : "none") << "}";
}

// A routine for every routine type: it accepts anything and answers nothing.
inline const auto kAnyRoutine = [](const auto&...) { return std::string(); };

// One handler table with its lock, seen and seeded by the tests.
struct HandlerTable {
  // Copies the table under its lock, turning each row into a RowView.
  std::function<std::vector<RowView>()> rows;
  std::function<void(int32_t pageKey, std::string userText)> seed;  // a row with a routine
};

// Captures the table and its lock by reference, so both must outlive the returned functions; the
// globals passed below do. hasRoutine is copied in to tell whether a row of that type holds a
// routine.
template <typename Row, typename HasRoutine>
HandlerTable TableOf(std::vector<Row>& table, platform::RecursiveLock& lock,
                     HasRoutine hasRoutine) {
  return {[&table, &lock, hasRoutine] {
            std::vector<RowView> views;
            // The lock handed in with the table is taken for every read and write here, as the
            // code under test uses these same globals.
            TableGuard guard(lock);
            for (const Row& row : table)
              views.push_back({row.pageKey, row.userText, hasRoutine(row)});
            return views;
          },
          [&table, &lock](int32_t pageKey, std::string userText) {
            // A seeded row holds only a page key and text; its routine stays empty, so rows()
            // reports it without one.
            Row row;
            row.userText = std::move(userText);
            row.pageKey = pageKey;
            TableGuard guard(lock);
            table.push_back(std::move(row));
          }};
}

// For HandlerRow tables a row holds a routine when its routine member converts to true.
template <typename Routine>
HandlerTable TableOf(std::vector<devtools::HandlerRow<Routine>>& table,
                     platform::RecursiveLock& lock) {
  return TableOf(table, lock,
                 [](const devtools::HandlerRow<Routine>& row) { return bool(row.routine); });
}

// The page's interception patterns and kind-2 records, as "url|type|stage".
inline Strings PatternRows(int32_t pageKey) {
  // Lists this page's interception patterns under gPatternLock, each as url|type|stage, in table
  // order.
  Strings rows;
  TableGuard guard(devtools::gPatternLock);
  for (const auto& row : devtools::gInterceptionPatterns) {
    if (row.pageKey == pageKey)
      rows.push_back(row.urlPattern + "|" + row.resourceType + "|" +
                     std::to_string(row.requestStage));
  }
  return rows;
}
inline Strings PatternRecords(int32_t pageKey) {
  // Same for override records of the interception-pattern kind: text1 is the URL, text2 the type
  // and flag1 the stage.
  Strings rows;
  TableGuard guard(devtools::gOverrideLock);
  for (const auto& record : devtools::gOverrideRecords) {
    if (record.pageKey == pageKey && record.kind == devtools::kOverrideInterceptionPattern)
      rows.push_back(record.text1 + "|" + record.text2 + "|" + std::to_string(record.flag1));
  }
  return rows;
}

// Registers through `member`, with a routine or an empty one.
template <typename Session, typename Routine>
std::function<bool(Session&, bool withRoutine, std::string_view userText)> Registrar(
    bool (PageSession::*member)(Routine, std::string_view)) {
  // Calls the member with kAnyRoutine converted to its routine type, or with a default-constructed
  // empty routine; Session must be PageSession or derive from it for the member pointer to apply.
  return [member](Session& session, bool withRoutine, std::string_view userText) {
    return (session.*member)(withRoutine ? Routine(kAnyRoutine) : Routine(), userText);
  };
}

// A controller connected to AB12 for each test, the enable messages forgotten.
template <typename Session>
class HandlerSessionBase : public SharedSession<Session> {
 protected:
  void SetUp() override {
    // Runs the fake browser's setup, then connects session_ for every test.
    FakeBrowserTest::SetUp();
    this->Connect(session_);
  }
  void TearDown() override {
    // Releases the controller before the fake browser is torn down, so the connection ends while
    // its peer still exists.
    session_.Release();
    FakeBrowserTest::TearDown();
  }

  // Read anew each time, since a reconnect files the controller under a new key.
  int32_t PageKey() const { return session_.Fields().pageKey; }

  // Drops the page's socket from the browser's side and waits until the core
  // purged the old key; returns that key.
  int32_t DropConnection() {
    // Taken before the drop: afterwards the controller may hold a new key.
    const int32_t oldKey = PageKey();
    EXPECT_TRUE(this->peer_.Drop(kTarget));
    EXPECT_TRUE(WaitUntil([&] { return session_.GetConnectionState() == 1; }));
    // Waiting for the old key's slots to empty keeps a later registration from racing the purge.
    EXPECT_TRUE(WaitUntil([&] { return this->SlotsOf(oldKey) == 0; }));
    return oldKey;
  }

  Session session_;
};

// --- Registration

template <typename Session>
class HandlerSession : public HandlerSessionBase<Session> {};
TYPED_TEST_SUITE_P(HandlerSession);

// A registration appends this page's row; a second one takes that row's place, between other
// pages' rows; an empty routine keeps the row with no routine and the new text; an unbound
// controller fails and adds nothing.
TYPED_TEST_P(HandlerSession, SingleRoutineKindsReplaceInPlaceOrAppend) {
  using devtools::gOptionsLock;
  struct Kind {
    const char* name;
    HandlerTable table;
    std::function<bool(TypeParam&, bool withRoutine, std::string_view userText)> registers;
  };
  // Turns each member pointer into a callable taking the controller, so one loop runs every kind.
  const auto kind = [](const char* name, HandlerTable table, auto registers) {
    return Kind{name, std::move(table), Registrar<TypeParam>(registers)};
  };
  const Kind kinds[] = {
      kind("console", TableOf(devtools::gConsoleHandlers, gOptionsLock),
           &PageSession::RegisterConsoleHandler),
      kind("debugger paused",
           TableOf(devtools::gDebuggerPausedHandlers, devtools::gDebuggerPausedLock),
           &PageSession::RegisterDebuggerPausedHandler),
      kind("dialog opening", TableOf(devtools::gDialogOpeningHandlers, gOptionsLock),
           &PageSession::RegisterDialogOpeningHandler),
      kind("dialog closed", TableOf(devtools::gDialogClosedHandlers, gOptionsLock),
           &PageSession::RegisterDialogClosedHandler),
      kind("download", TableOf(devtools::gDownloadHandlers, gOptionsLock),
           &PageSession::RegisterDownloadHandler),
      kind("frame stopped", TableOf(devtools::gFrameStoppedHandlers, gOptionsLock),
           &PageSession::RegisterFrameStoppedLoadingHandler),
      kind("interception",
           TableOf(devtools::gInterceptionHandlers, devtools::gInterceptionHandlerLock),
           &PageSession::RegisterInterceptionHandler),
      kind("file chooser", TableOf(devtools::gFileChooserHandlers, gOptionsLock),
           &PageSession::RegisterFileChooserHandler),
  };
  // Never bound to a page, so each registration through it must fail.
  TypeParam unbound;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const int32_t page = this->PageKey();
    k.table.seed(kOtherPage, "before");
    ASSERT_TRUE(k.registers(this->session_, true, "first"));
    k.table.seed(kOtherPage + 1, "after");
    // The second registration takes the first one's place, between the others.
    ASSERT_TRUE(k.registers(this->session_, true, "second"));
    EXPECT_EQ(k.table.rows(), (std::vector<RowView>{{kOtherPage, "before", false},
                                                    {page, "second", true},
                                                    {kOtherPage + 1, "after", false}}));
    // An empty routine keeps a row that silences the kind.
    ASSERT_TRUE(k.registers(this->session_, false, "quiet"));
    EXPECT_EQ(k.table.rows()[1], (RowView{page, "quiet", false}));
    EXPECT_FALSE(k.registers(unbound, true, "never"));
    EXPECT_EQ(k.table.rows().size(), 3u);
  }
  // Registering handlers of these kinds sends nothing to the browser.
  EXPECT_TRUE(this->peer_.Messages().empty());
}

// These kinds take several routines in one call. With at least one, the page's row is kept and
// replaced by the latest text; with none, the page's row is removed, and with no row to remove the
// call still succeeds.
TYPED_TEST_P(HandlerSession, SeveralRoutineKindsRemoveARowWithoutRoutines) {
  struct Kind {
    const char* name;
    HandlerTable table;
    std::function<bool(TypeParam&, bool withRoutine, std::string_view userText)> registers;
  };
  const Kind kinds[] = {
      {"network",
       TableOf(devtools::gNetworkHandlers, devtools::gNetworkHandlerLock,
               [](const devtools::NetworkHandlerRow& row) { return bool(row.onDataReceived); }),
       [](TypeParam& session, bool withRoutine, std::string_view userText) {
         // Any one routine keeps the row: here the fourth.
         return session.RegisterNetworkEventHandlers(
             {}, {}, {}, withRoutine ? devtools::DataReceivedRoutine(kAnyRoutine) : nullptr, {},
             userText);
       }},
      {"WebSocket",
       TableOf(
           devtools::gWebSocketHandlers, devtools::gWebSocketHandlerLock,
           [](const devtools::WebSocketHandlerRow& row) { return bool(row.onWillSendHandshake); }),
       [](TypeParam& session, bool withRoutine, std::string_view userText) {
         // The seventh routine is the only one given here.
         return session.RegisterWebSocketEventHandlers(
             {}, {}, {}, {}, {}, {},
             withRoutine ? devtools::WebSocketHandshakeRoutine(kAnyRoutine) : nullptr, userText);
       }},
  };
  TypeParam unbound;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const int32_t page = this->PageKey();
    // A row of another page that no call here may touch.
    k.table.seed(kOtherPage, "other");
    // Nothing to remove: true, nothing changes.
    EXPECT_TRUE(k.registers(this->session_, false, "none"));
    EXPECT_EQ(k.table.rows(), (std::vector<RowView>{{kOtherPage, "other", false}}));
    ASSERT_TRUE(k.registers(this->session_, true, "first"));
    ASSERT_TRUE(k.registers(this->session_, true, "second"));
    EXPECT_EQ(k.table.rows(),
              (std::vector<RowView>{{kOtherPage, "other", false}, {page, "second", true}}));
    EXPECT_FALSE(k.registers(unbound, true, "never"));
    EXPECT_TRUE(k.registers(this->session_, false, "none"));
    EXPECT_EQ(k.table.rows(), (std::vector<RowView>{{kOtherPage, "other", false}}));
  }
}

// The row goes under the key of the connection the registration made, so the
// events of that connection reach the routine; a silencing row mutes it.
TYPED_TEST_P(HandlerSession, RoutineHearsTheEventsOfTheConnectionItWasRegisteredOn) {
  // Records what the routine hears under a lock, because the routine may run while the test reads.
  std::mutex mutex;
  Strings heard;
  const auto routine = [&](const std::string& frameId, const std::string& url,
                           const std::string& userText) {
    std::lock_guard lock(mutex);
    heard.push_back(frameId + " " + url + " " + userText);
  };
  // Returns a copy under the lock so the test never reads the vector while the routine appends.
  const auto heardSoFar = [&] {
    std::lock_guard lock(mutex);
    return heard;
  };
  const std::string event =
      R"({"method":"Page.downloadWillBegin","params":{"frameId":"F1","url":"http://a/x.bin"}})";

  // After the drop the registration must connect again, under a new key, and file its row there.
  const int32_t oldKey = this->DropConnection();
  ASSERT_TRUE(this->session_.RegisterDownloadHandler(routine, "dl"));
  EXPECT_NE(this->PageKey(), oldKey);
  // The event carries frame F1 and a URL; the routine gets both plus the user text given at
  // registration.
  ASSERT_TRUE(this->peer_.Emit(kTarget, event));
  ASSERT_TRUE(WaitUntil([&] { return heardSoFar().size() == 1; }));
  EXPECT_EQ(heardSoFar()[0], "F1 http://a/x.bin dl");

  // An empty routine under the same text silences download events on this connection.
  ASSERT_TRUE(this->session_.RegisterDownloadHandler({}, "dl"));
  ASSERT_TRUE(this->peer_.Emit(kTarget, event));
  // A later event that is answered shows the download event was handled.
  std::atomic<bool> closed{false};
  ASSERT_TRUE(this->session_.RegisterDialogClosedHandler(
      [&](bool, const std::string&, const std::string&) { closed = true; }));
  ASSERT_TRUE(this->peer_.Emit(
      kTarget, R"({"method":"Page.javascriptDialogClosed","params":{"result":true}})"));
  ASSERT_TRUE(WaitUntil([&] { return closed.load(); }));
  // The extra pause gives a late download event time to show before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(heardSoFar().size(), 1u);
}

// Each TYPED_TEST_P of the suite must be named here for gtest to instantiate it.
REGISTER_TYPED_TEST_SUITE_P(HandlerSession, SingleRoutineKindsReplaceInPlaceOrAppend,
                            SeveralRoutineKindsRemoveARowWithoutRoutines,
                            RoutineHearsTheEventsOfTheConnectionItWasRegisteredOn);

// --- Interception patterns

template <typename Session>
class InterceptionSession : public HandlerSessionBase<Session> {
 protected:
  // The interception commands sent so far, without ids.
  Strings PatternMessages(std::string_view targetId = kTarget) {
    // Keeps only Fetch commands sent to one target, as they read without ids.
    Strings messages;
    for (const auto& message : this->peer_.Messages(targetId)) {
      if (message.method.starts_with("Fetch.")) messages.push_back(message.withoutId);
    }
    return messages;
  }
};
TYPED_TEST_SUITE_P(InterceptionSession);

inline std::string FetchEnable(const std::string& patterns, const std::string& sessionId = {}) {
  // The sessionId field, when given, comes before params, and the patterns are joined as given.
  return R"({"method":"Fetch.enable",)" +
         (sessionId.empty() ? "" : R"("sessionId":")" + sessionId + "\",") +
         R"("params":{"patterns":[)" + patterns + "]}}";
}
inline const std::string kFetchDisable = R"({"method":"Fetch.disable"})";
// Stage 0 is sent as "Response", as every expected message here shows.
inline const std::string kXhrResponses = R"({"resourceType":"XHR","requestStage":"Response"})";

// The first round sends Network.enable and Fetch.enable, the second only Network.enable, because
// the same pattern is already held; either way the page ends with one row and one record, and
// registering the handler sends nothing.
TYPED_TEST_P(InterceptionSession, ApplicationArmingSendsOnceAndKeepsOneRowAndRecord) {
  TypeParam& session = this->session_;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    this->peer_.ClearMessages();
    ASSERT_TRUE(session.EnableNetwork());
    ASSERT_TRUE(session.RegisterInterceptionHandler(kAnyRoutine, "kuq"));
    ASSERT_TRUE(session.AddInterceptionPattern("", "XHR", 0));
    Strings expected = {R"({"method":"Network.enable"})"};
    if (round == 0) expected.push_back(FetchEnable(kXhrResponses));
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), expected);
    EXPECT_EQ(PatternRows(this->PageKey()), Strings{"|XHR|0"});
    EXPECT_EQ(PatternRecords(this->PageKey()), Strings{"|XHR|0"});
  }
}

TYPED_TEST_P(InterceptionSession, EachPageIsSentOnlyItsOwnPatterns) {
  // A second page and controller show that patterns are kept and sent per page key.
  this->peer_.AddPage("CD34");
  TypeParam other;
  other.BindToWebSocketUrl(this->peer_.PageUrl("CD34"));
  ASSERT_TRUE(other.EnsureConnected());
  this->peer_.ClearMessages();
  TypeParam& session = this->session_;

  ASSERT_TRUE(session.AddInterceptionPattern("*://a/*", "", 0));
  ASSERT_TRUE(other.AddInterceptionPattern("", "XHR", 0));
  // Any stage but 0 pauses the request.
  ASSERT_TRUE(session.AddInterceptionPattern("", "Document", 7));
  const std::string mine = R"({"urlPattern":"*://a/*","requestStage":"Response"})";
  const std::string second = R"({"resourceType":"Document","requestStage":"Request"})";
  // Each change sends the page's whole list, so the second Fetch.enable repeats the first pattern.
  EXPECT_EQ(this->PatternMessages(),
            (Strings{FetchEnable(mine), FetchEnable(mine + "," + second)}));
  EXPECT_EQ(this->PatternMessages("CD34"), Strings{FetchEnable(kXhrResponses)});
  // Records keep the stage as given, 7, while the message carries "Request".
  EXPECT_EQ(PatternRecords(this->PageKey()), (Strings{"*://a/*||0", "|Document|7"}));

  // Removing what the page does not hold still sends its list.
  this->peer_.ClearMessages();
  EXPECT_TRUE(session.RemoveInterceptionPattern("", "XHR", 0));
  EXPECT_TRUE(session.RemoveInterceptionPattern("*://a/*", "", 0));
  EXPECT_EQ(this->PatternMessages(),
            (Strings{FetchEnable(mine + "," + second), FetchEnable(second)}));
  EXPECT_EQ(PatternRecords(this->PageKey()), Strings{"|Document|7"});
  EXPECT_TRUE(session.RemoveInterceptionPattern("", "Document", 7));
  // Removing the last pattern sends Fetch.disable and leaves no row or record.
  EXPECT_EQ(this->PatternMessages().back(), kFetchDisable);
  EXPECT_TRUE(PatternRows(this->PageKey()).empty());
  EXPECT_TRUE(PatternRecords(this->PageKey()).empty());
  // The other page kept its pattern.
  EXPECT_EQ(PatternRows(other.Fields().pageKey), Strings{"|XHR|0"});
  // CD34 got no message from this page's changes.
  EXPECT_TRUE(this->PatternMessages("CD34").empty());
  other.Release();
}

TYPED_TEST_P(InterceptionSession, ChildSessionsGetTheListButOnlyThePageAnswerCounts) {
  TypeParam& session = this->session_;
  // Files a context of frame F-CHILD in session S1 under this page's key, which makes S1 a child
  // session of the page; each change then goes to the page and then to S1.
  devtools::RecordContextCreated(5, "F-CHILD", "S1", this->PageKey());
  // The child does not answer; the page's answer decides.
  this->peer_.SetResponder([](const testsupport::PeerMessage& message) {
    return message.sessionId == "S1" ? std::optional<PeerAnswer>(PeerAnswer::None()) : std::nullopt;
  });
  EXPECT_TRUE(session.AddInterceptionPattern("", "XHR", 0));
  EXPECT_EQ(this->PatternMessages(),
            (Strings{FetchEnable(kXhrResponses), FetchEnable(kXhrResponses, "S1")}));
  this->peer_.SetResponder(nullptr);

  this->peer_.ClearMessages();
  // The page's Fetch.disable goes unanswered, so clearing fails, yet S1 is still sent its disable
  // and the records are emptied.
  this->peer_.Script("Fetch.disable", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.ClearInterceptionPatterns());
  EXPECT_EQ(this->PatternMessages(),
            (Strings{kFetchDisable, R"({"method":"Fetch.disable","sessionId":"S1"})"}));
  EXPECT_TRUE(PatternRecords(this->PageKey()).empty());
}

// A pattern added after the connection was lost goes on the new connection
// under its key; before, it was filed under the old key and never sent.
TYPED_TEST_P(InterceptionSession, PatternAddedAfterAReconnectArmsTheNewConnection) {
  TypeParam& session = this->session_;
  const int32_t oldKey = this->DropConnection();
  this->peer_.ClearMessages();
  // Sockets opened so far; the reconnect's socket gets this index.
  const size_t sockets = this->peer_.Sockets().size();
  ASSERT_TRUE(session.AddInterceptionPattern("", "XHR", 0));
  const int32_t newKey = this->PageKey();
  EXPECT_NE(newKey, oldKey);
  const auto messages = this->peer_.Messages(kTarget);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().withoutId, FetchEnable(kXhrResponses));
  EXPECT_EQ(messages.back().socket, sockets);  // the socket this call opened
  EXPECT_EQ(PatternRows(newKey), Strings{"|XHR|0"});
  EXPECT_EQ(PatternRecords(newKey), Strings{"|XHR|0"});
  EXPECT_TRUE(PatternRows(oldKey).empty());
  EXPECT_TRUE(PatternRecords(oldKey).empty());
  // A handler registered on the new connection succeeds too.
  EXPECT_TRUE(session.RegisterInterceptionHandler(kAnyRoutine, "kuq"));
}

// The page is gone, so it cannot reconnect. Removing or clearing still changes the rows and
// records under this page's key but returns false; adding needs the connection first, so it stores
// nothing. Another page's rows stay and nothing is sent.
TYPED_TEST_P(InterceptionSession, PageThatCannotBeConnectedIsEmptiedButNotSent) {
  TypeParam& session = this->session_;
  this->peer_.RemovePage(kTarget);
  const int32_t key = this->DropConnection();
  // Rows the page still holds under its key, and another page's.
  for (const int32_t page : {key, kOtherPage}) {
    // Both locks are held while one pattern row and one record of the interception kind go in for
    // each type.
    TableGuard patterns(devtools::gPatternLock);
    TableGuard records(devtools::gOverrideLock);
    for (const char* type : {"XHR", "Fetch"}) {
      // The fields are URL pattern, resource type, stage and page key, in that order.
      devtools::gInterceptionPatterns.push_back({"", type, 0, page});
      devtools::OverrideRecord record;
      record.kind = devtools::kOverrideInterceptionPattern;
      record.text2 = type;
      record.pageKey = page;
      devtools::gOverrideRecords.push_back(record);
    }
  }
  this->peer_.ClearMessages();
  // The Fetch row and record are gone despite the failure; the XHR ones stay.
  EXPECT_FALSE(session.RemoveInterceptionPattern("", "Fetch", 0));
  EXPECT_EQ(PatternRows(key), Strings{"|XHR|0"});
  EXPECT_EQ(PatternRecords(key), Strings{"|XHR|0"});
  EXPECT_FALSE(session.ClearInterceptionPatterns());
  EXPECT_TRUE(PatternRows(key).empty());
  EXPECT_TRUE(PatternRecords(key).empty());
  // Adding connects first: nothing stored.
  EXPECT_FALSE(session.AddInterceptionPattern("", "XHR", 0));
  EXPECT_TRUE(PatternRows(key).empty());
  EXPECT_TRUE(PatternRecords(key).empty());
  EXPECT_EQ(PatternRows(kOtherPage), (Strings{"|XHR|0", "|Fetch|0"}));
  EXPECT_EQ(PatternRecords(kOtherPage), (Strings{"|XHR|0", "|Fetch|0"}));
  EXPECT_TRUE(this->peer_.Messages().empty());
}

REGISTER_TYPED_TEST_SUITE_P(InterceptionSession, ApplicationArmingSendsOnceAndKeepsOneRowAndRecord,
                            EachPageIsSentOnlyItsOwnPatterns,
                            ChildSessionsGetTheListButOnlyThePageAnswerCounts,
                            PatternAddedAfterAReconnectArmsTheNewConnection,
                            PageThatCannotBeConnectedIsEmptiedButNotSent);

// --- Network settings

template <typename Session>
class NetworkSettingSession : public HandlerSessionBase<Session> {};
TYPED_TEST_SUITE_P(NetworkSettingSession);

// Each setting sends one message, to the page only, though child S1 is known, and returns false
// when unanswered. Header names and values keep their order and are converted to UTF-8 unless the
// second argument says they already are; empty input sends an empty object or array.
TYPED_TEST_P(NetworkSettingSession, EachSettingSendsItsMessageToThePageSession) {
  TypeParam& session = this->session_;
  const std::string kZhong936 = "\xD6\xD0";  // 中
  const std::string kZhongUtf8 = "\xE4\xB8\xAD";
  devtools::RecordContextCreated(5, "F-CHILD", "S1", this->PageKey());
  struct Case {
    const char* name;
    std::function<bool()> call;
    std::string sent;
  };
  const Case cases[] = {
      {"enable", [&] { return session.EnableNetwork(); }, R"({"method":"Network.enable"})"},
      {"disable", [&] { return session.DisableNetwork(); }, R"({"method":"Network.disable"})"},
      {"headers in order",
       [&] {
         return session.SetExtraHttpHeaders(
             {{"X-B", "2"}, {"X-A", kZhong936}, {"X-" + kZhong936, "3"}});
       },
       R"({"method":"Network.setExtraHTTPHeaders","params":{"headers":{"X-B":"2","X-A":")" +
           kZhongUtf8 + R"(","X-)" + kZhongUtf8 + R"(":"3"}}})"},
      {"headers already UTF-8",
       [&] {
         return session.SetExtraHttpHeaders({{"X-" + kZhongUtf8, kZhongUtf8}}, true);
       },
       R"({"method":"Network.setExtraHTTPHeaders","params":{"headers":{"X-)" + kZhongUtf8 +
           R"(":")" + kZhongUtf8 + R"("}}})"},
      {"no headers", [&] { return session.SetExtraHttpHeaders({}); },
       R"({"method":"Network.setExtraHTTPHeaders","params":{"headers":{}}})"},
      {"blocked URLs",
       [&] {
         return session.SetBlockedUrls({"*://b/*", "http://a/" + kZhong936, "*.png"});
       },
       R"({"method":"Network.setBlockedURLs","params":{"urls":["*://b/*","http://a/)" + kZhongUtf8 +
           R"(","*.png"]}})"},
      {"no blocked URLs", [&] { return session.SetBlockedUrls({}); },
       R"({"method":"Network.setBlockedURLs","params":{"urls":[]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->peer_.ClearMessages();
    EXPECT_TRUE(c.call());
    // Messages of every target are listed, so a single entry shows S1 got nothing.
    EXPECT_EQ(this->peer_.WithoutIds(), Strings{c.sent});
    // Unanswered: false.
    this->peer_.SetResponder([](const testsupport::PeerMessage&) {
      // Every message now goes unanswered.
      return std::optional<PeerAnswer>(PeerAnswer::None());
    });
    EXPECT_FALSE(c.call());
    this->peer_.SetResponder(nullptr);
  }
  // A page that cannot be connected is sent nothing.
  TypeParam unbound;
  this->peer_.ClearMessages();
  // An unbound controller fails every setting and sends nothing.
  EXPECT_FALSE(unbound.EnableNetwork());
  EXPECT_FALSE(unbound.DisableNetwork());
  EXPECT_FALSE(unbound.SetExtraHttpHeaders({{"X-A", "1"}}));
  EXPECT_FALSE(unbound.SetBlockedUrls({"*"}));
  EXPECT_TRUE(this->peer_.Messages().empty());
}

REGISTER_TYPED_TEST_SUITE_P(NetworkSettingSession, EachSettingSendsItsMessageToThePageSession);

}  // namespace page::testing
