// Page settings on the page and its child sessions, written once over the
// controller type and instantiated for PageController (tests/page) and
// BrowserController (tests/browser). Child sessions are the context rows the
// test seeds, or children the fake browser attaches.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "devtools/override_kinds.h"
#include "tests/page/session_suite.h"

namespace page::testing {

// One setting operation and the message it sends to the page session.
template <typename Session>
struct SettingCall {
  const char* name;
  // Returns what the session method returned. message is the expected text as the fake sees it,
  // without the id.
  std::function<bool(Session&)> call;
  std::string message;
  bool replayed = false;  // stored and sent again to children attached later
};

// The searched text is 10 characters long, so begin lands just past the quote that opens the
// method name. The name runs to the next quote. The message must contain a method key, as every
// EverySetting message does.
inline std::string MethodOf(const std::string& message) {
  const size_t begin = message.find(R"("method":")") + 10;
  return message.substr(begin, message.find('"', begin) - begin);
}

template <typename Session>
std::vector<SettingCall<Session>> EverySetting() {
  return {
      {"user agent", [](Session& s) { return s.SetUserAgentOverride("UA", "", "Linux armv7l"); },
       R"({"method":"Network.setUserAgentOverride","params":{"userAgent":"UA","platform":"Linux armv7l"}})",
       true},
      {"device metrics",
       [](Session& s) { return s.SetDeviceMetricsOverride(568, 1080, 568, 1080, true); },
       R"({"method":"Emulation.setDeviceMetricsOverride","params":{"deviceScaleFactor":0.0,"mobile":true,"height":1080,"width":568,"screenHeight":1080,"screenWidth":568}})",
       true},
      {"mobile", [](Session& s) { return s.SetMobileOverride(true); },
       R"({"method":"Emulation.setDeviceMetricsOverride","params":{"deviceScaleFactor":0.0,"mobile":true,"height":0,"width":0}})"},
      {"full metrics",
       [](Session& s) {
         // The empty braces leave optional arguments unset, and the expected message omits them;
         // the explicit 0 still goes out as screenWidth 0.
         return s.SetDeviceMetricsOverrideFull(
             true, 360, 640, 0, {}, 2, {}, ScreenOrientation{"portraitPrimary", 0}, {}, {}, true);
       },
       R"({"method":"Emulation.setDeviceMetricsOverride","params":{"deviceScaleFactor":2.0,"mobile":true,"width":360,"height":640,"screenOrientation":{"type":"portraitPrimary","angle":0},"dontSetVisibleSize":true,"screenWidth":0}})",
       true},
      {"touch for mouse", [](Session& s) { return s.SetEmitTouchEventsForMouse(true, "mobile"); },
       R"({"method":"Emulation.setEmitTouchEventsForMouse","params":{"enabled":true,"configuration":"mobile"}})",
       true},
      {"clear metrics", [](Session& s) { return s.ClearDeviceMetricsOverride(); },
       R"({"method":"Emulation.clearDeviceMetricsOverride"})"},
      {"clear orientation", [](Session& s) { return s.ClearDeviceOrientationOverride(); },
       R"({"method":"DeviceOrientation.clearDeviceOrientationOverride"})"},
      {"orientation", [](Session& s) { return s.SetDeviceOrientationOverride(10, 20.5, -30); },
       R"({"method":"DeviceOrientation.setDeviceOrientationOverride","params":{"alpha":10.0,"beta":20.5,"gamma":-30.0}})",
       true},
      {"cpu rate", [](Session& s) { return s.SetCpuThrottlingRate(0.5); },
       R"({"method":"Emulation.setCPUThrottlingRate","params":{"rate":1.0}})", true},
      {"touch", [](Session& s) { return s.SetTouchEmulationEnabled(true, 5); },
       R"({"method":"Emulation.setTouchEmulationEnabled","params":{"enabled":true,"maxTouchPoints":5}})",
       true},
      {"geolocation", [](Session& s) { return s.SetGeolocationOverride(5, 31.5, 121.25); },
       R"({"method":"Emulation.setGeolocationOverride","params":{"accuracy":5.0,"latitude":31.5,"longitude":121.25}})",
       true},
      {"clear geolocation", [](Session& s) { return s.ClearGeolocationOverride(); },
       R"({"method":"Emulation.clearGeolocationOverride"})"},
      {"dialog", [](Session& s) { return s.HandleJavaScriptDialog(true, "yes"); },
       R"({"method":"Page.handleJavaScriptDialog","params":{"accept":true,"promptText":"yes"}})"},
      {"downloads", [](Session& s) { return s.SetDownloadBehavior(1, "/tmp/downloads"); },
       R"({"method":"Page.setDownloadBehavior","params":{"downloadPath":"/tmp/downloads","behavior":"allow"}})"},
      {"cache", [](Session& s) { return s.SetCacheDisabled(true); },
       R"({"method":"Network.setCacheDisabled","params":{"cacheDisabled":true}})"},
      {"file chooser", [](Session& s) { return s.SetInterceptFileChooserDialog(true); },
       R"({"method":"Page.setInterceptFileChooserDialog","params":{"enabled":true}})", true},
  };
}

// Copies the matching rows under the lock, in stored order; a kind of 0 matches every kind.
inline std::vector<devtools::OverrideRecord> RecordsOf(int32_t pageKey, int32_t kind = 0) {
  std::vector<devtools::OverrideRecord> rows;
  std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
  for (const auto& row : devtools::gOverrideRecords) {
    if (row.pageKey == pageKey && (kind == 0 || row.kind == kind)) rows.push_back(row);
  }
  return rows;
}

// Seeds a row directly, for example a row for another page or for page key 0.
inline void AddRecord(devtools::OverrideRecord row) {
  std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
  devtools::gOverrideRecords.push_back(std::move(row));
}

// Cuts off everything before "params": so that messages with and without a sessionId can be
// compared.
inline std::string ParamsOf(const std::string& message) {
  const size_t at = message.find("\"params\":");
  return at == std::string::npos ? std::string() : message.substr(at);
}

template <typename Session>
class SettingsSession : public SharedSession<Session> {
 protected:
  void Connect(Session& session) {
    SharedSession<Session>::Connect(session);
    // The page key is kept to filter records and to give seeded frames this page.
    pageKey_ = session.Fields().pageKey;
  }
  // A frame with an execution context, as the core records it from events.
  void SeedFrame(const std::string& frameId, const std::string& sessionId, int32_t pageKey = 0) {
    // The pre-increment gives each seeded frame its own context id, starting at 1. A pageKey of 0
    // means this test's page.
    devtools::RecordContextCreated(++contextId_, frameId, sessionId, pageKey ? pageKey : pageKey_);
  }
  // The fake browser attaches a child frame session; returns once the core
  // has let it run, that is after every stored setting was replayed on it.
  void AttachChild(const std::string& sessionId) {
    // The event says the child waits for the debugger, so the core holds it until every stored
    // setting has been sent, and only then sends runIfWaitingForDebugger. Waiting for that message
    // makes the replay complete before the caller inspects it.
    ASSERT_TRUE(
        this->peer_.Emit(kTarget, R"({"method":"Target.attachedToTarget","params":{"sessionId":")" +
                                      sessionId + R"(","targetInfo":{"targetId":"T-)" + sessionId +
                                      R"(","type":"iframe"},"waitingForDebugger":true}})"));
    ASSERT_TRUE(
        WaitUntil([&] { return !SentTo(sessionId, "Runtime.runIfWaitingForDebugger").empty(); }));
  }
  // The messages of `method` that went to `sessionId`, without ids.
  Strings SentTo(const std::string& sessionId, const std::string& method) {
    // Filters the page's messages by session and method; an empty sessionId picks the page itself.
    Strings found;
    for (const auto& message : this->peer_.Messages(kTarget)) {
      if (message.sessionId == sessionId && message.method == method)
        found.push_back(message.withoutId);
    }
    return found;
  }

  // Stays 0 until Connect runs; contextId_ counts seeded frames.
  int32_t pageKey_ = 0;
  int64_t contextId_ = 0;
};

TYPED_TEST_SUITE_P(SettingsSession);

// Each call must send exactly one message, with no sessionId, because no child frames were seeded.
// The error answer scripted once still makes the call return true and store its geolocation row.
TYPED_TEST_P(SettingsSession, EachSettingSendsItsMessageToThePage) {
  TypeParam session;
  this->Connect(session);
  for (const auto& c : EverySetting<TypeParam>()) {
    SCOPED_TRACE(c.name);
    this->peer_.ClearMessages();
    EXPECT_TRUE(c.call(session));
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), Strings{c.message});
  }
  // An error answer is still an answer.
  this->peer_.Script("Emulation.setGeolocationOverride", PeerAnswer::Error(), 1);
  EXPECT_TRUE(session.SetGeolocationOverride(1, 2, 3));
  EXPECT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideGeolocation).size(), 1u);
}

TYPED_TEST_P(SettingsSession, EverySessionGetsTheSettingPageFirst) {
  TypeParam session;
  this->Connect(session);
  // The main frame and a same-session frame are the page's own; S1 hosts two
  // frames; another page's child is not ours.
  this->SeedFrame(kTarget, "");
  // F0 shares the page's empty session, so it is counted as the page's own frame.
  this->SeedFrame("F0", "");
  this->SeedFrame("F1", "S1");
  this->SeedFrame("F2", "S2");
  this->SeedFrame("F3", "S1");
  this->SeedFrame("F9", "S9", this->pageKey_ + 1000);
  Strings ids{"stale"};
  // One entry per frame row in seed order, duplicates kept: S1 appears twice and F2's S2 sits
  // between them. The stale entry is replaced, and S9, belonging to another page key, is left out.
  EXPECT_EQ(session.GetChildSessionIds(ids), 3);
  EXPECT_EQ(ids, (Strings{"S1", "S2", "S1"}));

  EXPECT_TRUE(session.SetGeolocationOverride(1, 2, 3));
  const std::string params =
      R"("method":"Emulation.setGeolocationOverride","params":{"accuracy":1.0,"latitude":2.0,"longitude":3.0}})";
  // The page gets the message first, then each child entry in the same order, S1 twice included.
  EXPECT_EQ(this->peer_.WithoutIds(kTarget),
            (Strings{"{" + params, R"({"sessionId":"S1",)" + params,
                     R"({"sessionId":"S2",)" + params, R"({"sessionId":"S1",)" + params}));

  // The full metrics form goes to the page alone.
  this->peer_.ClearMessages();
  // Called with no arguments: mobile is false and the sizes are 0.
  EXPECT_TRUE(session.SetDeviceMetricsOverrideFull());
  EXPECT_EQ(
      this->peer_.WithoutIds(kTarget),
      Strings{
          R"({"method":"Emulation.setDeviceMetricsOverride","params":{"deviceScaleFactor":0.0,"mobile":false,"width":0,"height":0}})"});
}

// The round where only the child answers returns false and stores no row. The round where only the
// page answers returns true and stores one row holding "second". Both rounds send two messages,
// one to the page and one to S1.
TYPED_TEST_P(SettingsSession, OnlyThePagesAnswerDecides) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  for (const bool pageAnswers : {false, true}) {
    SCOPED_TRACE(pageAnswers ? "page answers" : "page silent");
    this->peer_.ClearMessages();
    // The page and the child answer the other way round.
    this->peer_.SetResponder([&](const testsupport::PeerMessage& m) -> std::optional<PeerAnswer> {
      const bool isPage = m.sessionId.empty();
      // PeerAnswer::None keeps this side silent; nullopt leaves the fake's usual answer.
      if (isPage != pageAnswers) return PeerAnswer::None();
      return std::nullopt;
    });
    EXPECT_EQ(session.SetUserAgentOverride(pageAnswers ? "second" : "first"), pageAnswers);
    EXPECT_EQ(this->peer_.Methods(kTarget).size(), 2u);
    const auto rows = RecordsOf(this->pageKey_, devtools::kOverrideUserAgent);
    ASSERT_EQ(rows.size(), pageAnswers ? 1u : 0u);
    if (pageAnswers) {
      EXPECT_EQ(rows[0].text1, "second");
    }
  }
  // Clearing the responder lets the fake answer normally again.
  this->peer_.SetResponder(nullptr);
}

TYPED_TEST_P(SettingsSession, RecordsAreReplacedAndDroppedPerPageAndKind) {
  TypeParam session;
  this->Connect(session);
  // Rows for another page, in three kinds, must survive everything this page does.
  const int32_t otherPage = this->pageKey_ + 1000;
  for (const int32_t kind : {devtools::kOverrideUserAgent, devtools::kOverrideDeviceMetrics,
                             devtools::kOverrideGeolocation}) {
    devtools::OverrideRecord row;
    row.kind = kind;
    row.text1 = "other page";
    row.pageKey = otherPage;
    AddRecord(row);
  }

  EXPECT_TRUE(session.SetUserAgentOverride("UA one", "en", "Win32"));
  // The second call replaces the whole row, so language and platform go back to empty rather than
  // keeping "en" and "Win32".
  EXPECT_TRUE(session.SetUserAgentOverride("UA two"));
  auto rows = RecordsOf(this->pageKey_, devtools::kOverrideUserAgent);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text1, "UA two");
  EXPECT_EQ(rows[0].text2, "");
  EXPECT_EQ(rows[0].text3, "");

  // Full metrics, the mobile flag and short metrics are set in turn. One device-metrics row
  // remains, the short form's, with its label and width -5; the mobile flag keeps a row of its own
  // kind.
  EXPECT_TRUE(session.SetDeviceMetricsOverrideFull(true, 100, 200));
  EXPECT_TRUE(session.SetMobileOverride(true));
  EXPECT_TRUE(session.SetDeviceMetricsOverride(-5, 20));
  rows = RecordsOf(this->pageKey_, devtools::kOverrideDeviceMetrics);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text1, devtools::kDeviceMetricsLabel);
  EXPECT_EQ(rows[0].int1, -5);

  // A clear drops its row first and still sends when there is none; the
  // mobile flag has no clear of its own.
  this->peer_.ClearMessages();
  this->peer_.Script("Emulation.clearDeviceMetricsOverride", PeerAnswer::None(), 1);
  // Without an answer the clear returns false, but its row is already gone.
  EXPECT_FALSE(session.ClearDeviceMetricsOverride());
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideDeviceMetrics).empty());
  EXPECT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideMobileFlag).size(), 1u);
  // No geolocation row exists for this page, yet the clear is still sent and answered.
  EXPECT_TRUE(session.ClearGeolocationOverride());
  EXPECT_EQ(this->peer_.Methods(kTarget), (Strings{"Emulation.clearDeviceMetricsOverride",
                                                   "Emulation.clearGeolocationOverride"}));

  const auto others = RecordsOf(otherPage);
  ASSERT_EQ(others.size(), 3u);
  for (const auto& row : others) EXPECT_EQ(row.text1, "other page");
}

TYPED_TEST_P(SettingsSession, WithoutAConnectionNothingIsSentOrChanged) {
  // A geolocation row with page key 0 is seeded to show that the failing calls do not drop rows
  // belonging to key 0.
  TypeParam session;  // never bound: page key 0
  devtools::OverrideRecord row;
  row.kind = devtools::kOverrideGeolocation;
  AddRecord(row);
  for (const auto& c : EverySetting<TypeParam>()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call(session));
  }
  // Adding a script returns an empty handle and removing all scripts fails, both without sending
  // anything.
  EXPECT_EQ(session.AddScriptOnNewDocument("1"), "");
  EXPECT_FALSE(session.RemoveAllScriptsOnNewDocument());
  EXPECT_TRUE(this->peer_.Messages().empty());
  EXPECT_EQ(RecordsOf(0).size(), 1u);
}

// Whatever a setting stored, a child attached later is sent the same params.
TYPED_TEST_P(SettingsSession, LaterChildrenAreReplayedTheSentParams) {
  TypeParam session;
  this->Connect(session);
  // Each setting gets a fresh child, C1, C2 and so on. Every earlier stored setting is replayed on
  // it as well, so SentTo filters by this setting's method and expects exactly one.
  int child = 0;
  for (const auto& c : EverySetting<TypeParam>()) {
    if (!c.replayed) continue;
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.call(session));
    const std::string childId = std::string("C").append(std::to_string(++child));
    this->AttachChild(childId);
    const Strings replayed = this->SentTo(childId, MethodOf(c.message));
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(ParamsOf(replayed[0]), ParamsOf(c.message));
  }
}

TYPED_TEST_P(SettingsSession, ScriptsAreAddedToThePageAndKeptPerScript) {
  TypeParam session;
  this->Connect(session);
  this->SeedFrame("F1", "S1");
  // Two answers are scripted once each, so the two adds receive identifiers 3 and 4.
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                     PeerAnswer::Result(R"({"identifier":"3"})"), 1);
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                     PeerAnswer::Result(R"({"identifier":"4"})"), 1);
  const std::string key = std::to_string(this->pageKey_);
  EXPECT_EQ(session.AddScriptOnNewDocument("window.__mark=1"), "3+-*/" + key);
  EXPECT_EQ(session.AddScriptOnNewDocument("window.__mark=1"), "4+-*/" + key);
  // Existing children are not sent the script.
  EXPECT_EQ(
      this->peer_.WithoutIds(kTarget),
      Strings(
          2,
          R"({"method":"Page.addScriptToEvaluateOnNewDocument","params":{"source":"window.__mark=1"}})"));
  // Each row keeps the handle, the source in text1 and the page key in int8.
  const auto rows = RecordsOf(this->pageKey_, devtools::kOverrideInitScript);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].handle, "3+-*/" + key);
  EXPECT_EQ(rows[0].text1, "window.__mark=1");
  EXPECT_EQ(rows[0].int8, this->pageKey_);
  EXPECT_EQ(rows[1].handle, "4+-*/" + key);

  // No answer, or one without an identifier: nothing kept.
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument", PeerAnswer::None(), 1);
  EXPECT_EQ(session.AddScriptOnNewDocument("x"), "");
  this->peer_.Script("Page.addScriptToEvaluateOnNewDocument", PeerAnswer::Error(), 1);
  EXPECT_EQ(session.AddScriptOnNewDocument("x"), "");
  EXPECT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideInitScript).size(), 2u);
}

TYPED_TEST_P(SettingsSession, ForeignOrMalformedScriptIdsSendNothing) {
  TypeParam session;
  this->Connect(session);
  // This handle is well formed but carries another page's key, and a row for it is seeded under
  // that page.
  const std::string foreign = "3+-*/" + std::to_string(this->pageKey_ + 1000);
  devtools::OverrideRecord row;
  row.kind = devtools::kOverrideInitScript;
  row.handle = foreign;
  row.pageKey = this->pageKey_ + 1000;
  AddRecord(row);
  const std::string key = std::to_string(this->pageKey_);
  // The ids tried are a bare identifier with no page key, one with a third piece, the foreign one,
  // and an identifier 9 that this page never stored. Every removal fails without sending anything,
  // and the foreign row stays.
  for (const std::string& id :
       {std::string("3"), "3+-*/" + key + "+-*/x", foreign, "9+-*/" + key}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(session.RemoveScriptOnNewDocument(id));
  }
  EXPECT_FALSE(session.RemoveAllScriptsOnNewDocument());
  EXPECT_TRUE(this->peer_.Messages().empty());
  EXPECT_EQ(RecordsOf(this->pageKey_ + 1000).size(), 1u);
}

TYPED_TEST_P(SettingsSession, RemovalReachesEveryChildTheScriptWasReplayedOn) {
  TypeParam session;
  this->Connect(session);
  // Children name their copy after themselves.
  this->peer_.SetResponder([](const testsupport::PeerMessage& m) -> std::optional<PeerAnswer> {
    if (m.method != "Page.addScriptToEvaluateOnNewDocument") return std::nullopt;
    return PeerAnswer::Result(R"({"identifier":")" +
                              (m.sessionId.empty() ? "3" : "in-" + m.sessionId) + "\"}");
  });
  const std::string id = session.AddScriptOnNewDocument("window.__mark=1");
  ASSERT_FALSE(id.empty());
  this->AttachChild("C1");
  this->AttachChild("C2");
  // Three rows: the page's own row plus one for each child the script was replayed on.
  ASSERT_EQ(RecordsOf(this->pageKey_, devtools::kOverrideInitScript).size(), 3u);

  for (const bool pageAnswers : {true, false}) {
    SCOPED_TRACE(pageAnswers ? "page answers" : "page silent");
    if (!pageAnswers) {
      // In this round a new script is replayed on C3 and C4, and its page removal goes unanswered.
      // The call returns false, yet both children are still sent their removals and all rows are
      // dropped.
      const std::string again = session.AddScriptOnNewDocument("window.__mark=1");
      this->AttachChild("C3");
      this->AttachChild("C4");
      this->peer_.Script("Page.removeScriptToEvaluateOnNewDocument", PeerAnswer::None(), 1);
      this->peer_.ClearMessages();
      EXPECT_FALSE(session.RemoveScriptOnNewDocument(again));
    } else {
      this->peer_.ClearMessages();
      EXPECT_TRUE(session.RemoveScriptOnNewDocument(id));
    }
    // The child removals are posted without waiting for answers, so the test waits for all three
    // messages to arrive.
    ASSERT_TRUE(this->peer_.WaitMessages(3, kTarget));
    const char* first = pageAnswers ? "C2" : "C4";
    const char* second = pageAnswers ? "C1" : "C3";
    // One waited removal on the page, then a post per child, newest row first.
    EXPECT_EQ(
        this->peer_.WithoutIds(kTarget),
        (Strings{
            R"({"method":"Page.removeScriptToEvaluateOnNewDocument","params":{"identifier":"3"}})",
            std::string(R"({"method":"Page.removeScriptToEvaluateOnNewDocument","sessionId":")") +
                first + R"(","params":{"identifier":"in-)" + first + "\"}}",
            std::string(R"({"method":"Page.removeScriptToEvaluateOnNewDocument","sessionId":")") +
                second + R"(","params":{"identifier":"in-)" + second + "\"}}"}));
    EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideInitScript).empty());
  }
  this->peer_.SetResponder(nullptr);
}

TYPED_TEST_P(SettingsSession, RemoveAllTakesTheNewestFirst) {
  TypeParam session;
  this->Connect(session);
  for (const char* identifier : {"1", "2", "3"}) {
    this->peer_.Script("Page.addScriptToEvaluateOnNewDocument",
                       PeerAnswer::Result(std::string(R"({"identifier":")") + identifier + "\"}"),
                       1);
    ASSERT_FALSE(session.AddScriptOnNewDocument("s").empty());
  }
  this->peer_.ClearMessages();
  // The newest removal goes unanswered; the others still count.
  this->peer_.Script("Page.removeScriptToEvaluateOnNewDocument", PeerAnswer::None(), 1);
  EXPECT_TRUE(session.RemoveAllScriptsOnNewDocument());
  Strings identifiers;
  // Collects the params of the page's messages in the order they were sent.
  for (const auto& m : this->peer_.Messages(kTarget)) identifiers.push_back(ParamsOf(m.withoutId));
  // Removal runs newest first: 3, then 2, then 1.
  EXPECT_EQ(identifiers,
            (Strings{R"("params":{"identifier":"3"}})", R"("params":{"identifier":"2"}})",
                     R"("params":{"identifier":"1"}})"}));
  EXPECT_TRUE(RecordsOf(this->pageKey_, devtools::kOverrideInitScript).empty());
}

// Registers all ten tests, so every instantiation of SettingsSession runs each of them.
REGISTER_TYPED_TEST_SUITE_P(
    SettingsSession, EachSettingSendsItsMessageToThePage, EverySessionGetsTheSettingPageFirst,
    OnlyThePagesAnswerDecides, RecordsAreReplacedAndDroppedPerPageAndKind,
    WithoutAConnectionNothingIsSentOrChanged, LaterChildrenAreReplayedTheSentParams,
    ScriptsAreAddedToThePageAndKeptPerScript, ForeignOrMalformedScriptIdsSendNothing,
    RemovalReachesEveryChildTheScriptWasReplayedOn, RemoveAllTakesTheNewestFirst);

}  // namespace page::testing
