// Behaviour both controllers share, written once over the controller type and
// instantiated for PageController (tests/page) and BrowserController
// (tests/browser). Each test runs the core against a fake debugging port.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "page/session_types.h"
#include "tests/support/fake_devtools_peer.h"
#include "tests/support/held_receive_thread.h"

namespace page::testing {

using testsupport::FakeDevToolsPeer;
using testsupport::PeerAnswer;
using Strings = std::vector<std::string>;

// Long enough for the in-process peer's answer to come on two busy cores,
// short enough that an unanswered command costs little.
inline constexpr int32_t kReplyTimeoutMs = 1500;
// The one page the fake browser lists at the start of every test; PeerUrl-style helpers turn it
// into the socket address controllers bind to.
inline constexpr const char* kTarget = "AB12";

// What a fresh connection sends, ids stripped, in order, when the debugger is skipped; with it
// enabled, the suite expects Debugger.enable and Debugger.setBreakpointsActive inserted at index
// 3, after DOMStorage.enable and before Target.setAutoAttach.
inline const Strings kEnableWithoutDebugger = {
    R"({"method":"Page.enable"})",
    R"({"method":"Runtime.enable"})",
    R"({"method":"DOMStorage.enable"})",
    R"({"method":"Target.setAutoAttach","params":{"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true}})",
    R"({"method":"Target.setDiscoverTargets","params":{"discover":true}})",
    R"({"method":"Target.setRemoteLocations","params":{"locations":[{"host":"localhost","port":9229}]}})",
};

// The fields of an evaluation that are set, in order, as "name=value" words.
inline std::string Describe(const EvaluateResult& result) {
  // Built up word by word, with a space only between words, so a result with nothing set describes
  // as "".
  std::string text;
  const auto add = [&](const char* name, const std::string& value) {
    // Values of "" or "0" are dropped, which hides a false bool, a zero int, a double of 0 ("%g"
    // prints "0") and hasException 0; a test therefore cannot tell a zero from an unset field.
    if (value.empty() || value == "0") return;
    text += (text.empty() ? "" : " ") + std::string(name) + "=" + value;
  };
  char number[32];
  // "%g" keeps six significant digits, so 0.3333333333333333 is described as "0.333333" and 1.5 as
  // "1.5".
  std::snprintf(number, sizeof number, "%g", result.doubleValue);
  add("description", result.description);
  add("type", result.type);
  add("subtype", result.subtype);
  add("className", result.className);
  add("string", result.stringValue);
  // The int for 2^32+5 reads 5 here, so the word is "int=5".
  add("int", std::to_string(result.intValue));
  // std::to_string of a bool gives "1" or "0", so only true shows, as "bool=1".
  add("bool", std::to_string(result.boolValue));
  add("double", number);
  add("exception", std::to_string(result.hasException));
  return text;
}

// Polls the predicate every 5 ms until it holds (true) or a check after the deadline fails
// (false); the predicate always runs at least once, even with a zero timeout.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    // Checked only after a failing predicate, so a predicate that turns true just at the deadline
    // still counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The core started for one test on a fake browser listing page AB12.
class FakeBrowserTest : public ::testing::Test {
 protected:
  // Each test gets a freshly started core and a peer that lists AB12 as "Example"; TearDown shuts
  // the core down again.
  void SetUp() override {
    // Reset before the core starts so no test inherits another's browser version.
    devtools::gBrowserMajorVersion = 0;
    devtools::InitDevToolsCore(1, kReplyTimeoutMs, 8, 4, 0);
    peer_.AddPage(kTarget, "https://example.com/", "Example");
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // The option is written under the core's options lock, since the core reads it while opening
  // connections.
  static void SetSkipDebugger(bool skip) {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gOptionsLock);
    devtools::gSkipDebuggerEnable = skip ? 1 : 0;
  }
  // Pretends every receive slot is taken (true) or gives them back.
  static void OccupyAllSlots(bool occupied) {
    // Every slot gets a non-zero key of no real connection, so a connect that needs a free slot
    // fails until this is called with false, which writes 0 back.
    std::lock_guard<platform::RecursiveLock> guard(devtools::gSlotLock);
    for (auto& slot : devtools::gConnectionSlots) slot.pageKey = occupied ? -7 : 0;
  }
  // Counts the receive slots holding this key; a connected controller's key is held by exactly one
  // slot, and none once its connection is gone.
  static int SlotsOf(int32_t pageKey) {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gSlotLock);
    int count = 0;
    for (const auto& slot : devtools::gConnectionSlots) count += slot.pageKey == pageKey;
    return count;
  }

  // The fake browser: it serves the page list, records sockets, HTTP paths and received messages,
  // and answers commands as scripted.
  FakeDevToolsPeer peer_;
};

// Tests of this suite run once per controller type, reached as TypeParam; members of the base need
// this-> inside them.
template <typename Session>
class SharedSession : public FakeBrowserTest {
 protected:
  // A controller bound to AB12 and connected; the enable messages forgotten.
  void Connect(Session& session) {
    session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
    ASSERT_TRUE(session.EnsureConnected());
    // Forgetting the enable messages lets a test compare only what it sends itself.
    peer_.ClearMessages();
  }
};

// Each test defined below must also be named in REGISTER_TYPED_TEST_SUITE_P at the end, or gtest
// rejects the suite.
TYPED_TEST_SUITE_P(SharedSession);

TYPED_TEST_P(SharedSession, BindingRecordsTheAddressesAndAsksTheTargetList) {
  TypeParam session;
  // From the socket address alone, the target id (last path segment), the list address and
  // host:port are derived, and freshBind is set.
  session.BindToWebSocketUrl("ws://127.0.0.1:9222/devtools/page/AB12");
  PageControllerFields fields = session.Fields();
  EXPECT_EQ(fields.targetId, "AB12");
  EXPECT_EQ(fields.jsonListUrl, "http://127.0.0.1:9222/json/list");
  EXPECT_EQ(fields.hostPort, "127.0.0.1:9222");
  EXPECT_EQ(fields.freshBind, 1);
  EXPECT_EQ(session.GetPort(), 9222);

  // Another host has no port for the loopback forms, so switching cannot work.
  session.BindToWebSocketUrl("ws://localhost:9222/devtools/page/AB12");
  EXPECT_EQ(session.GetPort(), 0);
  EXPECT_FALSE(session.SwitchTarget("CD34"));
  // The failed switch leaves the previous binding untouched.
  EXPECT_EQ(session.Fields().webSocketUrl, "ws://localhost:9222/devtools/page/AB12");

  const int port = this->peer_.Port();
  struct Case {
    int port;
    std::string targetId;
    bool listed;
  };
  for (const Case& c : {Case{port, kTarget, true}, Case{port, "GONE", false},
                        Case{0, kTarget, false}, Case{port, "", false}}) {
    SCOPED_TRACE(std::to_string(c.port) + "/" + c.targetId);
    EXPECT_EQ(session.BindToTarget(c.port, c.targetId), c.listed);
    fields = session.Fields();
    const std::string hostPort = "127.0.0.1:" + std::to_string(c.port);
    EXPECT_EQ(fields.webSocketUrl, "ws://" + hostPort + "/devtools/page/" + c.targetId);
    EXPECT_EQ(fields.targetId, c.targetId);
    EXPECT_EQ(fields.jsonListUrl, "http://" + hostPort + "/json/list");
    EXPECT_EQ(fields.hostPort, hostPort);
    EXPECT_EQ(fields.connectionId, 0);
  }
  // The last case left the peer's port bound with an empty id, so switching to a listed page now
  // works.
  EXPECT_TRUE(session.SwitchTarget(kTarget));
  EXPECT_EQ(session.Fields().targetId, kTarget);
}

TYPED_TEST_P(SharedSession, NewConnectionSendsTheEnableMessagesInOrder) {
  // skip true first, then false; each round binds a new controller and releases it at the end, so
  // the second round opens its own socket.
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "debugger skipped" : "debugger enabled");
    this->SetSkipDebugger(skip);
    this->peer_.ClearMessages();
    TypeParam session;
    session.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
    ASSERT_TRUE(session.EnsureConnected());
    Strings expected = kEnableWithoutDebugger;
    if (!skip) {
      expected.insert(expected.begin() + 3,
                      {R"({"method":"Debugger.enable"})",
                       R"({"method":"Debugger.setBreakpointsActive","params":{"active":false}})"});
    }
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), expected);
    const PageControllerFields fields = session.Fields();
    EXPECT_GT(fields.connectionId, 0);
    // A new connection's page key is its connection id, and exactly one slot holds it.
    EXPECT_EQ(fields.pageKey, fields.connectionId);
    EXPECT_EQ(fields.connected, 1);
    EXPECT_EQ(fields.sessionReady, 1);
    EXPECT_EQ(this->SlotsOf(fields.pageKey), 1);
    // 2 is the state a connected controller reads; it reads 1 once its socket is gone and 0 when
    // unbound.
    EXPECT_EQ(session.GetConnectionState(), 2);
    EXPECT_GE(session.GetAgentConnectionCount(), 1);
    // Connected: no further request, nothing sent.
    this->peer_.ClearHttpRequests();
    // A connected controller neither asks the page list again nor repeats the enable sequence.
    EXPECT_TRUE(session.EnsureConnected());
    EXPECT_TRUE(this->peer_.HttpRequests().empty());
    EXPECT_EQ(this->peer_.WithoutIds(kTarget).size(), expected.size());
    session.Release();
  }
}

TYPED_TEST_P(SharedSession, ControllersOfOnePageShareItsConnectionUntilEitherReleases) {
  // Run twice so both release orders are covered: the releasing controller closes the shared
  // socket for both.
  for (const int releasing : {0, 1}) {
    SCOPED_TRACE(releasing == 0 ? "first releases" : "second releases");
    TypeParam first;
    this->Connect(first);
    const size_t socketsBefore = this->peer_.Sockets().size();
    TypeParam second;
    // The second controller binds by port and target, not by address, and still finds the open
    // connection.
    second.BindToTarget(this->peer_.Port(), kTarget);
    ASSERT_TRUE(second.EnsureConnected());
    EXPECT_EQ(second.Fields().connectionId, first.Fields().connectionId);
    EXPECT_EQ(second.Fields().pageKey, first.Fields().pageKey);
    // Sharing sends nothing: no enable sequence and no new socket.
    EXPECT_TRUE(this->peer_.Messages().empty());
    EXPECT_EQ(this->peer_.Sockets().size(), socketsBefore);

    // A copy is a third controller of the same connection.
    TypeParam copy = first;
    EXPECT_EQ(copy.Evaluate("1"), 1);
    ASSERT_EQ(this->peer_.Messages().size(), 1u);
    // Sockets are numbered in opening order, so socketsBefore - 1 is the shared socket the copy's
    // command went over.
    EXPECT_EQ(this->peer_.Messages()[0].socket, socketsBefore - 1);

    (releasing == 0 ? first : second).Release();
    EXPECT_TRUE(this->peer_.WaitSocketClosed(socketsBefore - 1));
    TypeParam& other = releasing == 0 ? second : first;
    // The survivor only sees the loss through its state; its own connect then opens a fresh
    // socket.
    EXPECT_TRUE(WaitUntil([&] { return other.GetConnectionState() == 1; }));
    // The survivor opens a new connection of its own.
    ASSERT_TRUE(other.EnsureConnected());
    EXPECT_EQ(this->peer_.Sockets().size(), socketsBefore + 1);
    other.Release();
  }
}

TYPED_TEST_P(SharedSession, LostSocketIsReplacedWithANewPageKey) {
  TypeParam session;
  this->Connect(session);
  // Loss by the browser dropping the socket and by Disconnect must end the same way.
  for (const bool byPeer : {true, false}) {
    SCOPED_TRACE(byPeer ? "dropped by the browser" : "Disconnect");
    this->peer_.ClearMessages();
    const size_t sockets = this->peer_.Sockets().size();
    const int32_t oldKey = session.Fields().pageKey;
    ASSERT_TRUE(byPeer ? this->peer_.Drop(kTarget) : session.Disconnect());
    ASSERT_TRUE(WaitUntil([&] { return session.GetConnectionState() == 1; }));
    // The slot of the old key is freed by the core, while the controller still holds that key.
    EXPECT_TRUE(WaitUntil([&] { return this->SlotsOf(oldKey) == 0; }));
    EXPECT_EQ(session.Fields().pageKey, oldKey);  // the object notices at its next connect

    ASSERT_TRUE(session.EnsureConnected());
    const PageControllerFields fields = session.Fields();
    EXPECT_NE(fields.pageKey, oldKey);
    EXPECT_EQ(fields.pageKey, fields.connectionId);
    EXPECT_EQ(this->peer_.Sockets().size(), sockets + 1);
    // A replacement connection runs the whole enable sequence again; messages were cleared at the
    // top of the round.
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), kEnableWithoutDebugger);
    EXPECT_EQ(session.Evaluate("1"), 1);
  }
}

// A disconnected socket reads connected until the agent has closed it; no
// controller, the one that asked included, may go on with it meanwhile.
TYPED_TEST_P(SharedSession, AConnectionAskedToCloseIsNeverTakenUpAgain) {
  TypeParam leaving;
  this->Connect(leaving);
  TypeParam sharing;
  sharing.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
  ASSERT_TRUE(sharing.EnsureConnected());
  const int32_t closing = leaving.Fields().connectionId;
  ASSERT_EQ(sharing.Fields().connectionId, closing);
  // Every Runtime.evaluate is answered with 2, so "2" below shows a command went over a working
  // connection.
  this->peer_.Script("Runtime.evaluate",
                     PeerAnswer::Result(R"({"result":{"type":"number","value":2}})"));
  TypeParam next;
  {
    // While the held receive thread is busy with the emitted console event, the leaving connection
    // cannot finish closing.
    testsupport::HeldReceiveThread held(leaving, [&] {
      return this->peer_.Emit(
          kTarget,
          R"({"method":"Runtime.consoleAPICalled","params":{"type":"log","args":[{"type":"string","value":"hold"}]}})");
    });
    ASSERT_TRUE(leaving.Disconnect());
    // Read while still held: the closing socket reports connected, which is the case the rest
    // checks.
    ASSERT_EQ(leaving.GetConnectionState(), 2) << "closed before the others came";
    next.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
    // A new controller, one sharing the closing connection and the one that closed it must each
    // open another connection rather than reuse it.
    for (TypeParam* session : {&next, &sharing, &leaving}) {
      EXPECT_EQ(session->EvaluateToText("1+1"), "2");
      EXPECT_NE(session->Fields().connectionId, closing);
    }
  }
  // Once the hold ends, the closing id's lookup falls to 0.
  EXPECT_TRUE(WaitUntil([&] { return devtools::gPageConnections.IndexOf(closing) == 0; }));
  for (TypeParam* session : {&next, &sharing, &leaving}) session->Release();
}

// A connection still waiting for its upgrade is no connection to share yet:
// a second controller of the page and a copy of the opener wait until the
// opener has it ready, then share it; nothing reaches the page before the
// enable messages.
TYPED_TEST_P(SharedSession, OthersWaitForAConnectionStillBeingOpened) {
  this->peer_.Script("Runtime.evaluate",
                     PeerAnswer::Result(R"({"result":{"type":"number","value":2}})"));
  // The peer accepts the socket but holds back its upgrade until GrantWithheldUpgrades.
  this->peer_.WithholdUpgrade(true);
  TypeParam opener;
  opener.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
  std::atomic<int> returned{0}, connected{0};
  const auto connect = [&](TypeParam& session) {
    connected += session.EnsureConnected() ? 1 : 0;
    ++returned;
  };
  std::vector<std::jthread> threads;
  // The opener's connect runs on its own thread and blocks in the held upgrade.
  threads.emplace_back(connect, std::ref(opener));
  // Waiting for the socket ensures the copy and second controller start after the opener's
  // connection exists.
  ASSERT_TRUE(this->peer_.WaitSockets(1));
  TypeParam copy = opener;
  TypeParam second;
  second.BindToTarget(this->peer_.Port(), kTarget);
  threads.emplace_back(connect, std::ref(copy));
  threads.emplace_back(connect, std::ref(second));
  // Time for a caller that did not wait to come back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // After 300 ms none of the three connects has returned, so the copy and the second controller
  // are waiting too, not failing early.
  EXPECT_EQ(returned.load(), 0);
  this->peer_.GrantWithheldUpgrades();
  // Destroying the jthreads joins them, so both counters are final when read.
  threads.clear();
  EXPECT_EQ(connected.load(), 3);
  // All three connects ended on the one socket, with the enable sequence sent once.
  EXPECT_EQ(this->peer_.Sockets().size(), 1u);
  EXPECT_EQ(this->peer_.WithoutIds(kTarget), kEnableWithoutDebugger);
  for (TypeParam* session : {&copy, &second}) {
    EXPECT_EQ(session->EvaluateToText("1+1"), "2");
    EXPECT_EQ(session->Fields().connectionId, opener.Fields().connectionId);
    EXPECT_EQ(session->Fields().pageKey, opener.Fields().pageKey);
  }
  opener.Release();
}

// However the connection goes while the connect waits for its upgrade, the
// connect fails when it goes, not when the upgrade wait runs out.
TYPED_TEST_P(SharedSession, AConnectionClosedDuringTheUpgradeWaitEndsTheConnect) {
  struct Case {
    const char* name;
    std::function<bool(TypeParam& session)> close;
  };
  // Three ways the connection can go while its upgrade is held: the caller disconnects, the
  // browser drops it, or another controller of the page releases it.
  const Case cases[] = {
      {"Disconnect", [](TypeParam& session) { return session.Disconnect(); }},
      {"dropped by the browser", [this](TypeParam&) { return this->peer_.Drop(kTarget); }},
      {"released by another controller",
       [this](TypeParam&) {
         // This controller never connects; its Release alone ends the page's connection the
         // waiting connect is using.
         TypeParam other;
         other.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
         other.Release();
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set every round, since the end of each round turns withholding off for the reconnect.
    this->peer_.WithholdUpgrade(true);
    const size_t socket = this->peer_.Sockets().size();
    TypeParam session;
    session.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
    const auto start = std::chrono::steady_clock::now();
    std::future<bool> connect =
        std::async(std::launch::async, [&] { return session.EnsureConnected(); });
    ASSERT_TRUE(this->peer_.WaitSockets(socket + 1));
    EXPECT_TRUE(c.close(session));
    // The upgrade wait alone cannot end before 6 s after the start.
    ASSERT_EQ(connect.wait_until(start + std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(connect.get());
    EXPECT_TRUE(this->peer_.WaitSocketClosed(socket));
    EXPECT_EQ(session.Fields().connectionId, 0);
    // The core's table of page connections empties once the failed connection is dropped.
    EXPECT_TRUE(WaitUntil([] { return devtools::gPageConnections.Count() == 0; }));

    this->peer_.WithholdUpgrade(false);
    // With upgrades granted again, the same controller connects on a fresh socket.
    EXPECT_TRUE(session.EnsureConnected());
    session.Release();
  }
}

// An enable sequence that broke off leaves no half-prepared page behind: the
// socket goes and the next call starts over on a new one.
TYPED_TEST_P(SharedSession, BrokenEnableSequenceGivesUpTheConnection) {
  struct Case {
    const char* name;
    bool noFreeSlot;
    Strings sentFirst;
  };
  // One case leaves the second enable message unanswered, so only the first two are sent; the
  // other finds no free slot and sends nothing.
  const Case cases[] = {
      {"Runtime.enable unanswered", false,
       Strings(kEnableWithoutDebugger.begin(), kEnableWithoutDebugger.begin() + 2)},
      {"no free slot", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->peer_.ClearMessages();
    const size_t socket = this->peer_.Sockets().size();
    if (c.noFreeSlot)
      this->OccupyAllSlots(true);
    else
      this->peer_.Script("Runtime.enable", PeerAnswer::None(), 1);
    TypeParam session;
    session.BindToWebSocketUrl(this->peer_.PageUrl(kTarget));
    // The failed connect closes its socket and leaves no id and no entry in the connection table.
    EXPECT_FALSE(session.EnsureConnected());
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), c.sentFirst);
    EXPECT_TRUE(this->peer_.WaitSocketClosed(socket));
    EXPECT_EQ(session.Fields().connectionId, 0);
    EXPECT_EQ(devtools::gPageConnections.Count(), 0);
    if (c.noFreeSlot) this->OccupyAllSlots(false);

    // The next call neither keeps nor adopts the dropped connection.
    this->peer_.ClearMessages();
    ASSERT_TRUE(session.EnsureConnected());
    // Two new sockets: the dropped one and the one opened by this retry.
    EXPECT_EQ(this->peer_.Sockets().size(), socket + 2);
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), kEnableWithoutDebugger);
    session.Release();
  }
}

TYPED_TEST_P(SharedSession, EvaluateWritesTheFrameHandleIntoTheCommand) {
  TypeParam session;
  this->Connect(session);
  // The fixed fields every evaluation sends; the cases differ only in what the frame handle adds.
  const std::string params =
      R"({"method":"Runtime.evaluate","params":{"expression":"1+1","objectGroup":"","includeCommandLineAPI":true,"silent":false,"returnByValue":false,"generatePreview":true,"userGesture":true,"awaitPromise":true)";
  struct Case {
    std::string handle;
    std::string expected;
  };
  const Case cases[] = {
      {"", params + "}}"},
      {"12+-*/", params + R"(,"contextId":12}})"},
      {"12+-*/S1", params + R"(,"contextId":12},"sessionId":"S1"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    this->peer_.ClearMessages();
    EXPECT_EQ(session.Evaluate("1+1", c.handle), 1);
    ASSERT_EQ(this->peer_.Messages().size(), 1u);
    const testsupport::PeerMessage sent = this->peer_.Messages()[0];
    EXPECT_EQ(sent.withoutId, c.expected);
    // The raw command must end with its own id, appended as the last field.
    EXPECT_EQ(sent.raw.substr(sent.raw.rfind(",\"id\":")),
              ",\"id\":" + std::to_string(sent.id) + "}");
  }
  // Program text leaves as \u escapes; UTF-8 marked as such is not converted again.
  this->peer_.ClearMessages();
  session.Evaluate("'\xD6\xD0'");
  // The fourth argument marks the expression as UTF-8 already; it must yield the same escape, not
  // a second conversion.
  session.Evaluate("'\xE4\xB8\xAD'", "", nullptr, true);
  ASSERT_EQ(this->peer_.Messages().size(), 2u);
  for (const auto& message : this->peer_.Messages())
    EXPECT_NE(message.raw.find(R"("expression":"'\u4e2d'")"), std::string::npos) << message.raw;
}

TYPED_TEST_P(SharedSession, AnswersBecomeResultsAndTexts) {
  TypeParam session;
  this->Connect(session);
  // The program-text bytes of the two characters, as expected back when results are converted.
  const std::string kChinese936 = "\xD6\xD0\xCE\xC4";  // 中文
  const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
  struct Case {
    std::string name;
    PeerAnswer answer;
    bool resultAsUtf8;
    int32_t evaluated;
    std::string record;  // Describe() of the filled EvaluateResult
    std::string text;    // EvaluateToText
  };
  // Wraps a remote object, plus any extra fields, as the answer's "result".
  const auto result = [](std::string remote, std::string extra = "") {
    return PeerAnswer::Result(R"({"result":)" + remote + extra + "}");
  };
  const std::string chineseAnswer = R"({"type":"string","value":")" + kChineseUtf8 + "\"}";
  // Number 4294967301 is 2^32 + 5 and leaves int 5 (4294967301 - 4294967296); -1 stays -1;
  // non-integers fill the double, and the text of 1/3 keeps 13 digits where Describe shows six.
  const Case cases[] = {
      {"2^32+5", result(R"({"type":"number","value":4294967301,"description":"4294967301"})"),
       false, 1, "description=4294967301 type=number int=5", "5"},
      {"-1", result(R"({"type":"number","value":-1,"description":"-1"})"), false, 1,
       "description=-1 type=number int=-1", "-1"},
      {"1.5", result(R"({"type":"number","value":1.5,"description":"1.5"})"), false, 1,
       "description=1.5 type=number double=1.5", "1.5"},
      {"1/3", result(R"({"type":"number","value":0.3333333333333333})"), false, 1,
       "type=number double=0.333333", "0.3333333333333"},
      {"string", result(chineseAnswer), false, 1, "type=string string=" + kChinese936, kChinese936},
      {"string raw", result(chineseAnswer), true, 1, "type=string string=" + kChineseUtf8,
       kChineseUtf8},
      {"true", result(R"({"type":"boolean","value":true})"), false, 1, "type=boolean bool=1",
       "\xD5\xE6"},
      {"false", result(R"({"type":"boolean","value":false})"), false, 1, "type=boolean",
       "\xBC\xD9"},
      {"true raw", result(R"({"type":"boolean","value":true})"), true, 1, "type=boolean bool=1",
       "\xE7\x9C\x9F"},
      {"undefined", result(R"({"type":"undefined"})"), false, 1, "type=undefined", "undefined"},
      {"null", result(R"({"type":"object","subtype":"null","value":null})"), false, 1,
       "type=object subtype=null", "undefined"},
      {"throw",
       result(R"({"type":"object","subtype":"error","className":"Error","description":"Error: x"})",
              R"(,"exceptionDetails":{"text":"Uncaught"})"),
       false, 1, "description=Error: x type=object subtype=error className=Error exception=1",
       "undefined"},
      {"error answer", PeerAnswer::Error(), false, 1, "", "undefined"},
      {"unanswered", PeerAnswer::None(), false, 0, "", "undefined"},
  };
  // Each case first writes stale fields, so a record without them proves Evaluate cleared the
  // result before filling it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted for two commands: one for Evaluate, one for EvaluateToText.
    this->peer_.Script("Runtime.evaluate", c.answer, 2);
    EvaluateResult got;
    got.description = "stale";
    got.intValue = 9;
    // The return is 1 for every answered case, even an error answer, and 0 only when unanswered.
    EXPECT_EQ(session.Evaluate("x", "", &got, false, c.resultAsUtf8), c.evaluated);
    EXPECT_EQ(Describe(got), c.record);
    EXPECT_EQ(session.EvaluateToText("x", "", false, c.resultAsUtf8), c.text);
  }
  this->peer_.Script("Runtime.evaluate", result(R"({"type":"number","value":2,"description":"2"})"),
                     1);
  // EvaluateToJson hands back the answer's result object as the browser sent it.
  EXPECT_EQ(session.EvaluateToJson("1+1"),
            R"({"result":{"type":"number","value":2,"description":"2"}})");
  this->peer_.Script("Runtime.evaluate", PeerAnswer::None(), 1);
  // An unanswered evaluation gives empty JSON rather than an error object.
  EXPECT_EQ(session.EvaluateToJson("1+1"), "");
}

TYPED_TEST_P(SharedSession, WithoutAConnectionNothingIsSent) {
  // Unbound, every call fails or returns empty without touching the network.
  TypeParam session;  // never bound
  EXPECT_FALSE(session.EnsureConnected());
  EvaluateResult got;
  got.type = "stale";
  got.intValue = 3;
  EXPECT_EQ(session.Evaluate("1", "", &got), 0);
  // The stale fields are cleared even though nothing was sent.
  EXPECT_EQ(got.type, "");
  EXPECT_EQ(got.intValue, 0);
  EXPECT_EQ(session.EvaluateToText("1"), "");
  EXPECT_EQ(session.EvaluateToJson("1"), "");
  EXPECT_EQ(session.SendRawCommand(R"({"method":"Page.bringToFront"})"), "");
  EXPECT_FALSE(session.PostRawCommand(R"({"method":"Page.bringToFront"})"));
  EXPECT_FALSE(session.CloseBrowser());
  EXPECT_FALSE(session.SetSingleTabMode(true));
  EXPECT_FALSE(session.IsPageAlive());
  EXPECT_EQ(session.GetConnectionState(), 0);
  EXPECT_FALSE(session.Disconnect());
  EXPECT_EQ(session.GetAgentConnectionCount(), 0);
  // A bound page the browser no longer lists cannot be connected either.
  session.BindToWebSocketUrl(this->peer_.PageUrl("GONE"));
  EXPECT_FALSE(session.CloseBrowser());
  EXPECT_TRUE(this->peer_.Sockets().empty());
  EXPECT_TRUE(this->peer_.Messages().empty());
}

TYPED_TEST_P(SharedSession, RawCommandsGoOutWithTheirIdLast) {
  TypeParam session;
  this->Connect(session);
  // Sent as given with only the id added; the answer is returned raw.
  const std::string answer = session.SendRawCommand(R"({"method":"Page.bringToFront"})");
  ASSERT_EQ(this->peer_.Messages().size(), 1u);
  const testsupport::PeerMessage sent = this->peer_.Messages()[0];
  EXPECT_EQ(sent.raw, R"({"method":"Page.bringToFront","id":)" + std::to_string(sent.id) + "}");
  EXPECT_EQ(answer, R"({"id":)" + std::to_string(sent.id) + R"(,"result":{}})");

  this->peer_.Script("Page.reload", PeerAnswer::Error(R"({"code":-32000,"message":"no"})"), 1);
  // An error answer is returned like any other, error object and all.
  EXPECT_NE(session.SendRawCommand(R"({"method":"Page.reload","sessionId":"S1"})")
                .find(R"("error":{"code":-32000,"message":"no"})"),
            std::string::npos);
  // The answer comes back byte for byte as the browser sent it, whichever
  // form of text the command was in.
  const std::string titleUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
  // The command text's form must not change the answer: UTF-8 comes back unconverted either way.
  for (const bool isUtf8 : {false, true}) {
    SCOPED_TRACE(isUtf8 ? "UTF-8 command" : "program text command");
    this->peer_.ClearMessages();
    this->peer_.Script(
        "Runtime.evaluate",
        PeerAnswer::Result(R"({"result":{"type":"string","value":")" + titleUtf8 + R"("}})"), 1);
    const std::string got = session.SendRawCommand(
        R"({"method":"Runtime.evaluate","params":{"expression":"t"}})", isUtf8);
    ASSERT_EQ(this->peer_.Messages().size(), 1u);
    EXPECT_EQ(got, R"({"id":)" + std::to_string(this->peer_.Messages()[0].id) +
                       R"(,"result":{"result":{"type":"string","value":")" + titleUtf8 + R"("}}})");
  }
  this->peer_.ClearMessages();
  // Text that is not a JSON object, here plain text or an array, is never sent: sending returns ""
  // and posting false.
  EXPECT_EQ(session.SendRawCommand("not json"), "");
  EXPECT_EQ(session.SendRawCommand("[1,2]"), "");
  EXPECT_FALSE(session.PostRawCommand("{"));
  EXPECT_TRUE(this->peer_.Messages().empty());

  // Posting does not wait: the peer holds its answer until the post returned.
  std::mutex mutex;
  std::condition_variable released;
  bool posted = false;
  // The responder blocks until the post has returned, up to 5 s, so a post that waited for its
  // answer would fail the test.
  this->peer_.SetResponder([&](const testsupport::PeerMessage&) {
    std::unique_lock lock(mutex);
    released.wait_for(lock, std::chrono::seconds(5), [&] { return posted; });
    return std::optional<PeerAnswer>();
  });
  EXPECT_TRUE(session.PostRawCommand(R"({"method":"Page.bringToFront"})"));
  {
    std::lock_guard lock(mutex);
    posted = true;
  }
  released.notify_all();
  // The post's message still arrives once the responder is released.
  EXPECT_TRUE(this->peer_.WaitMessages(1));
  this->peer_.SetResponder(nullptr);

  this->peer_.ClearMessages();
  EXPECT_TRUE(session.CloseBrowser());
  // Browser.close goes out with no page filter on the peer's record.
  EXPECT_EQ(this->peer_.WithoutIds(), Strings{R"({"method":"Browser.close"})"});
  this->peer_.Script("Browser.close", PeerAnswer::None(), 1);
  // When Browser.close is not answered, CloseBrowser reports false.
  EXPECT_FALSE(session.CloseBrowser());
}

// All twelve tests of the suite; the list must match the TYPED_TEST_P definitions above.
REGISTER_TYPED_TEST_SUITE_P(
    SharedSession, BindingRecordsTheAddressesAndAsksTheTargetList,
    NewConnectionSendsTheEnableMessagesInOrder,
    ControllersOfOnePageShareItsConnectionUntilEitherReleases, LostSocketIsReplacedWithANewPageKey,
    AConnectionAskedToCloseIsNeverTakenUpAgain, OthersWaitForAConnectionStillBeingOpened,
    AConnectionClosedDuringTheUpgradeWaitEndsTheConnect, BrokenEnableSequenceGivesUpTheConnection,
    EvaluateWritesTheFrameHandleIntoTheCommand, AnswersBecomeResultsAndTexts,
    WithoutAConnectionNothingIsSent, RawCommandsGoOutWithTheirIdLast);

}  // namespace page::testing
