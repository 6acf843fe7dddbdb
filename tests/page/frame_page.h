// A fake page with frames for the frame, navigation and load-wait tests: the
// test sets the frame tree of each session, the iframe targets the browser
// lists, the context rows the core holds and the ready states the frames
// report; the page answers "Page.getFrameTree" and "Runtime.evaluate" from
// them and notes when each command came.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/load_scripts.h"
#include "page/session_types.h"
#include "tests/page/session_suite.h"

namespace page::testing {

using Clock = std::chrono::steady_clock;

// A frame tree node as the protocol writes it.
inline std::string FrameNode(const std::string& id, const std::string& parentId = {},
                             const std::vector<std::string>& children = {},
                             const std::string& url = "https://example.com/",
                             const std::string& name = {}) {
  std::string node = R"({"frame":{"id":")" + id + "\"";
  if (!parentId.empty()) node += R"(,"parentId":")" + parentId + "\"";
  node += R"(,"url":")" + url + R"(","name":")" + name + R"(","mimeType":"text/html"})";
  if (!children.empty()) {
    node += R"(,"childFrames":[)";
    for (size_t i = 0; i < children.size(); ++i) node += (i ? "," : "") + children[i];
    node += "]";
  }
  return node + "}";
}

inline std::string EvaluatedString(const std::string& value) {
  return R"({"result":{"type":"string","value":")" + value + "\"}}";
}

class FramePageTest : public FakeBrowserTest {
 protected:
  struct Arrival {
    std::string method;
    std::string sessionId;
    std::string expression;
    Clock::time_point at;
  };

  void SetUp() override {
    FakeBrowserTest::SetUp();
    peer_.SetResponder([this](const testsupport::PeerMessage& message) { return Answer(message); });
  }
  void TearDown() override {
    peer_.SetResponder(nullptr);
    FakeBrowserTest::TearDown();
  }

  // Binds and connects `session`, forgetting what that sent.
  template <typename Session>
  void Connect(Session& session) {
    session.BindToWebSocketUrl(peer_.PageUrl(kTarget));
    ASSERT_TRUE(session.EnsureConnected());
    pageKey_ = session.Fields().pageKey;
    ClearSent();
  }
  // Forgets what was sent so far.
  void ClearSent() {
    peer_.ClearMessages();
    std::lock_guard lock(mutex_);
    arrivals_.clear();
  }

  // The frame tree a session answers ("" is the page's own session).
  void SetTree(const std::string& sessionId, const std::string& root) {
    std::lock_guard lock(mutex_);
    trees_[sessionId] = R"({"frameTree":)" + root + "}";
  }
  // What "document.readyState" gives in a context (default "complete").
  void SetReadyState(int64_t contextId, const std::string& state) {
    std::lock_guard lock(mutex_);
    readyStates_[contextId] = state;
  }
  // The load wait's state texts, one per evaluation; the last one repeats.
  void SetLoadStates(std::deque<std::string> states) {
    std::lock_guard lock(mutex_);
    loadStates_ = std::move(states);
  }
  // A context row of this test's page, as the core records one.
  void SeedContext(const std::string& frameId, const std::string& sessionId, int64_t contextId,
                   int32_t pageKey = 0) {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
    devtools::gContextRows.push_back({std::to_string(contextId) + "+-*/" + sessionId,
                                      frameId + "+-*/" + sessionId,
                                      pageKey == 0 ? pageKey_ : pageKey});
  }
  static std::vector<devtools::ContextRow> ContextRows() {
    std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
    return devtools::gContextRows;
  }
  // "/json/list" with this page and the given extra targets (JSON objects).
  void ListTargets(const std::vector<std::string>& extra) {
    std::string body =
        R"([{"id":"AB12","type":"page","title":"Example","url":"https://example.com/","webSocketDebuggerUrl":")" +
        peer_.PageUrl(kTarget) + "\"}";
    for (const std::string& target : extra) body += "," + target;
    peer_.RouteHttp("/json/list", 200, body + "]");
  }
  static std::string IframeTarget(const std::string& id, const std::string& parentId,
                                  const std::string& url = "http://localhost/x") {
    return R"({"id":")" + id + R"(","parentId":")" + parentId + R"(","type":"iframe","title":"T)" +
           id + R"(","url":")" + url + "\"}";
  }

  std::vector<Arrival> Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  int CountArrivals(const std::string& method) {
    int count = 0;
    for (const Arrival& arrival : Arrivals()) count += arrival.method == method;
    return count;
  }

  // A controller's WaitForFrameByNameOrUrl at a frame that stays loading:
  // the first look comes at once or after 500 ms, the next 500 ms or 1000 ms
  // later, as `pacing` says; once the frame is complete the wait gives it.
  template <typename Session>
  void ExpectNameWaitPacing(Session& session, FramePollPacing pacing) {
    SetTree("", FrameNode("M", "", {FrameNode("A", "M", {}, "https://a.test/", "alpha")}));
    SeedContext("M", "", 1);
    SeedContext("A", "", 2);
    SetReadyState(2, "loading");
    FrameRecord frame;
    const auto start = Clock::now();
    EXPECT_FALSE(session.WaitForFrameByNameOrUrl("", "alpha", frame, 1600));
    std::vector<Clock::time_point> looks;
    for (const Arrival& arrival : Arrivals())
      if (arrival.method == "Page.getFrameTree") looks.push_back(arrival.at);
    ASSERT_GE(looks.size(), 2u);
    const bool waitsFirst = pacing == FramePollPacing::kWaitAroundEachLook;
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    if (waitsFirst) {
      EXPECT_GE(ms(looks[0] - start), 450);
      EXPECT_GE(ms(looks[1] - looks[0]), 950);
    } else {
      EXPECT_LT(ms(looks[0] - start), 300);
      EXPECT_GE(ms(looks[1] - looks[0]), 450);
      EXPECT_LT(ms(looks[1] - looks[0]), 900);
    }
    SetReadyState(2, "complete");
    frame = FrameRecord();
    EXPECT_TRUE(session.WaitForFrameByNameOrUrl("a.test", "alpha", frame, 3000));
    EXPECT_EQ(frame.frameKey, "A+-*/");
    EXPECT_EQ(frame.contextHandle, "2+-*/");
  }

  int32_t pageKey_ = 0;

 private:
  std::optional<PeerAnswer> Answer(const testsupport::PeerMessage& message) {
    foundation::JsonDocument command;
    command.Parse(message.raw, true);
    const std::string expression = command.GetValueByPointer("/params/expression").GetString(true);
    std::lock_guard lock(mutex_);
    arrivals_.push_back({message.method, message.sessionId, expression, Clock::now()});
    if (message.method == "Page.getFrameTree") {
      const auto tree = trees_.find(message.sessionId);
      if (tree == trees_.end()) return PeerAnswer::Error();
      return PeerAnswer::Result(tree->second);
    }
    if (message.method != "Runtime.evaluate") return std::nullopt;
    if (expression == kReadyStateScript) {
      const auto state =
          readyStates_.find(command.GetValueByPointer("/params/contextId").GetInt64());
      return PeerAnswer::Result(
          EvaluatedString(state == readyStates_.end() ? "complete" : state->second));
    }
    if (expression == kLoadStateScript && !loadStates_.empty()) {
      const std::string state = loadStates_.front();
      if (loadStates_.size() > 1) loadStates_.pop_front();
      return PeerAnswer::Result(EvaluatedString(state));
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> trees_;
  std::map<int64_t, std::string> readyStates_;
  std::deque<std::string> loadStates_;
  std::vector<Arrival> arrivals_;
};

}  // namespace page::testing
