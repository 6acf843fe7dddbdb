#include "devtools/contexts_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core_fixture.h"
#include "devtools/event_routines.h"
#include "devtools/override_kinds.h"

namespace devtools {
namespace {

using testing::kOtherPage;
using testing::kPage;

using Guard = std::lock_guard<platform::RecursiveLock>;

class FrameTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The sleep hook counts first, then runs onSleep_, and only then moves the clock, so a hook
    // that tests sleeps_ == 3 acts during the third wait and before that wait's time is added.
    detail::SetFrameTimingForTesting([this] { return now_.load(); },
                                     [this](int32_t ms) {
                                       sleeps_ += 1;
                                       if (onSleep_) onSleep_();
                                       now_ += ms;
                                     });
  }
  void TearDown() override {
    // Both lambdas capture this, so the hooks are cleared before the fixture goes away and before
    // the core shuts down.
    detail::SetFrameTimingForTesting(nullptr, nullptr);
    CoreTest::TearDown();
  }

  // Milliseconds on the fake clock; only the sleep hook advances it, so a stop that never waits
  // sees the same time before and after.
  std::atomic<int64_t> now_{1000000};
  std::atomic<int> sleeps_{0};
  std::function<void()> onSleep_;
};

// Returns a copy so assertions read a snapshot instead of the live global table.
std::vector<ContextRow> Contexts() {
  Guard guard(gContextLock);
  return gContextRows;
}
std::vector<FrameLoadRow> Loads() {
  Guard guard(gFrameLoadLock);
  return gFrameLoadRows;
}
// The stop log is guarded by gOptionsLock, the same lock the age test takes when it writes
// gFrameStopRows directly.
std::vector<FrameStopRow> Stops() {
  Guard guard(gOptionsLock);
  return gFrameStopRows;
}

TEST(KeyParts, SplitAtTheSeparator) {
  struct Case {
    const char* text;
    const char* first;
    const char* second;
  } cases[] = {
      {"", "", ""},         {"abc", "abc", ""},       {"f1+-*/", "f1", ""},
      {"+-*/s1", "", "s1"}, {"f1+-*/s1", "f1", "s1"}, {"a+-*/b+-*/c", "a", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeyFirstPart(c.text), c.first);
    EXPECT_EQ(KeySecondPart(c.text), c.second);
  }
  EXPECT_EQ(JoinKey("f", ""), "f+-*/");
}

// A context is matched by frame id and page, not by the full frame key. So context 7 ("F1",
// session "S9") replaces context 3 ("F1", no session), and context 9 replaces context 8 although
// both have an empty frame id. Context 5 stays because it belongs to kOtherPage.
TEST_F(FrameTest, ANewerContextOfAFrameReplacesTheOlderInAnySession) {
  RecordContextCreated(3, "F1", "", kPage);
  RecordContextCreated(4, "F2", "", kPage);
  RecordContextCreated(5, "F1", "", kOtherPage);
  RecordContextCreated(7, "F1", "S9", kPage);
  RecordContextCreated(8, "", "", kPage);
  RecordContextCreated(9, "", "S2", kPage);
  const auto rows = Contexts();
  ASSERT_EQ(rows.size(), 4u);
  // The replacing row takes the old row's place, so context 7 is first. Its handle joins the id
  // and the session.
  EXPECT_EQ(rows[0].contextHandle, "7+-*/S9");
  EXPECT_EQ(rows[0].frameKey, "F1+-*/S9");
  EXPECT_EQ(rows[0].pageKey, kPage);
  EXPECT_EQ(rows[1].contextHandle, "4+-*/");
  EXPECT_EQ(rows[2].pageKey, kOtherPage);
  EXPECT_EQ(rows[3].contextHandle, "9+-*/S2");
  // SessionIdForFrame returns the session of the frame's row, which is empty both for a row
  // without a session (F2) and for an unknown frame (F3).
  EXPECT_EQ(SessionIdForFrame("F1", kPage), "S9");
  EXPECT_EQ(SessionIdForFrame("F2", kPage), "");
  EXPECT_EQ(SessionIdForFrame("F3", kPage), "");
}

// A start sets loaded to 0 and a stop sets it to 1, for each pair of frame and page. The
// kOtherPage row is untouched by the kPage stop. A stop that finds its start does not sleep.
TEST_F(FrameTest, StartAndStopFlipTheLoadedFlag) {
  RecordFrameStartedLoading("F1", kPage);
  RecordFrameStartedLoading("F1", kOtherPage);
  RecordFrameStoppedLoading("F1", "", kPage);
  auto rows = Loads();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].loaded, 1);
  EXPECT_EQ(rows[1].loaded, 0);
  EXPECT_EQ(sleeps_, 0);
  // A second start resets the same row instead of adding one.
  RecordFrameStartedLoading("F1", kPage);
  EXPECT_EQ(Loads()[0].loaded, 0);
}

// The stop comes first and polls with sleeps for its start. The hook records the start during the
// third sleep, so the stop gives up waiting after exactly three sleeps and marks the new row
// loaded.
TEST_F(FrameTest, AStopBeforeItsStartWaitsForTheStart) {
  onSleep_ = [this] {
    if (sleeps_ == 3) RecordFrameStartedLoading("F1", kPage);
  };
  RecordFrameStoppedLoading("F1", "S1", kPage);
  EXPECT_EQ(sleeps_, 3);
  const auto rows = Loads();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].loaded, 1);
}

// The second stop finds the row already loaded, so it waits every attempt for a new start that
// never comes. It still marks the row loaded and calls the handler, passing the stop's arrival
// time, the frame key and the user text "u".
TEST_F(FrameTest, ARepeatedStopWaitsItsFullTimeAndStillCallsTheRoutine) {
  std::vector<std::string> calls;
  StoreHandlerRow(gFrameStoppedHandlers, gOptionsLock,
                  HandlerRow<FrameStoppedRoutine>{
                      [&](int64_t time, const std::string& key, const std::string& user) {
                        calls.push_back(std::to_string(time) + "|" + key + "|" + user);
                      },
                      "u", kPage});
  RecordFrameStartedLoading("F1", kPage);
  RecordFrameStoppedLoading("F1", "", kPage);
  EXPECT_EQ(sleeps_, 0);
  // Read before the call: the time reported and logged is the one taken when the stop arrives,
  // even though the waits then advance now_ by their sleeps.
  const int64_t secondStop = now_;
  RecordFrameStoppedLoading("F1", "", kPage);
  EXPECT_EQ(sleeps_, kFrameStartWaitAttempts);
  EXPECT_EQ(Loads()[0].loaded, 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], std::to_string(secondStop) + "|F1+-*/|u");
  // The log keeps one row per frame key, with the time of the last stop.
  const auto stops = Stops();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].stopTimeMs, secondStop);
}

// With no matching start, the stop waits every attempt, creates no load row, and still writes a
// log row whose frame key includes the session S1. It also calls the handler once.
TEST_F(FrameTest, AStopWithoutAStartIsStillLoggedAndReported) {
  int calls = 0;
  StoreHandlerRow(
      gFrameStoppedHandlers, gOptionsLock,
      HandlerRow<FrameStoppedRoutine>{
          [&](int64_t, const std::string&, const std::string&) { ++calls; }, "", kPage});
  RecordFrameStoppedLoading("F9", "S1", kPage);
  EXPECT_EQ(sleeps_, kFrameStartWaitAttempts);
  EXPECT_TRUE(Loads().empty());
  ASSERT_EQ(Stops().size(), 1u);
  EXPECT_EQ(Stops()[0].frameKey, "F9+-*/S1");
  EXPECT_EQ(calls, 1);
}

// Pruning keeps a row whose age equals kFrameStopMaxAgeMs exactly (edge) and drops any row older
// by even 1 ms (old). It does so across pages, since old belongs to kOtherPage while the stop is
// on kPage. The order of the kept rows is preserved.
TEST_F(FrameTest, StopRowsOlderThanTheAgeLimitGoAtTheNextStop) {
  {
    Guard guard(gOptionsLock);
    const int64_t now = now_;
    gFrameStopRows = {
        {"old+-*/", now - kFrameStopMaxAgeMs - 1, kOtherPage},
        {"young+-*/", now - kFrameStopMaxAgeMs + 1, kOtherPage},
        {"F1+-*/", now - kFrameStopMaxAgeMs - 50, kPage},
        {"edge+-*/", now - kFrameStopMaxAgeMs, kPage},
    };
  }
  RecordFrameStartedLoading("F1", kPage);
  RecordFrameStoppedLoading("F1", "", kPage);
  const auto stops = Stops();
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0].frameKey, "young+-*/");
  // The stopped frame's own row is refreshed in its place, not removed.
  EXPECT_EQ(stops[1].frameKey, "F1+-*/");
  // No sleep ran, since the start came first, so the refreshed time equals the clock as it stands.
  EXPECT_EQ(stops[1].stopTimeMs, now_.load());
  EXPECT_EQ(stops[2].frameKey, "edge+-*/");
}

// ForgetTarget("T1", kPage) finds T1's session S1 through its context row on kPage. It drops that
// context, T1's load row, the init-script overrides of T1 on kPage and the kPage breakpoints of
// session S1. Rows on kOtherPage, other targets and other override kinds stay.
TEST_F(FrameTest, ForgettingATargetDropsOnlyItsRows) {
  RecordContextCreated(1, "MAIN", "", kPage);
  RecordContextCreated(2, "T1", "S1", kPage);
  RecordContextCreated(3, "T2", "S2", kPage);
  RecordContextCreated(4, "T1", "S1", kOtherPage);
  RecordFrameStartedLoading("T1", kPage);
  RecordFrameStartedLoading("T2", kPage);
  {
    Guard guard(gOverrideLock);
    OverrideRecord instance;
    instance.kind = kOverrideInitScript;
    instance.text2 = "S1";
    instance.text3 = "T1";
    instance.pageKey = kPage;
    OverrideRecord other = instance;
    other.text3 = "T2";
    OverrideRecord notScript = instance;
    notScript.kind = kOverrideUserAgent;
    OverrideRecord otherPage = instance;
    otherPage.pageKey = kOtherPage;
    // instance is listed twice, so the check of three survivors shows that every matching record
    // goes, not only the first.
    gOverrideRecords = {instance, other, notScript, instance, otherPage};
  }
  {
    Guard guard(gBreakpointLock);
    gBreakpointRows = {{"b1", "", "u", 1, 0, kPage, "S1", 0, ""},
                       {"b2", "", "u", 2, 0, kPage, "S1", 0, ""},
                       {"b3", "", "u", 1, 0, kPage, "S2", 0, ""},
                       {"b4", "", "u", 1, 0, kOtherPage, "S1", 0, ""}};
  }
  ForgetTarget("T1", kPage);
  {
    Guard guard(gOverrideLock);
    ASSERT_EQ(gOverrideRecords.size(), 3u);
    EXPECT_EQ(gOverrideRecords[0].text3, "T2");
    EXPECT_EQ(gOverrideRecords[1].kind, kOverrideUserAgent);
    EXPECT_EQ(gOverrideRecords[2].pageKey, kOtherPage);
  }
  {
    Guard guard(gBreakpointLock);
    ASSERT_EQ(gBreakpointRows.size(), 2u);
    EXPECT_EQ(gBreakpointRows[0].breakpointId, "b3");
    EXPECT_EQ(gBreakpointRows[1].breakpointId, "b4");
  }
  const auto loads = Loads();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].frameId, "T2");
  const auto contexts = Contexts();
  ASSERT_EQ(contexts.size(), 3u);
  EXPECT_EQ(contexts[0].frameKey, "MAIN+-*/");
  EXPECT_EQ(contexts[1].frameKey, "T2+-*/S2");
  EXPECT_EQ(contexts[2].pageKey, kOtherPage);
}

// T9 has no context, so no session is found, and the breakpoint with an empty session is kept
// rather than matched against that empty value.
TEST_F(FrameTest, ATargetWithoutAContextLeavesTheBreakpointsAlone) {
  {
    Guard guard(gBreakpointLock);
    gBreakpointRows = {{"b1", "", "u", 1, 0, kPage, "", 0, ""}};
  }
  ForgetTarget("T9", kPage);
  Guard guard(gBreakpointLock);
  EXPECT_EQ(gBreakpointRows.size(), 1u);
}

// An empty target id removes nothing: neither the context whose frame id is empty nor the page's
// init script, whose target text is empty.
TEST_F(FrameTest, AnEmptyTargetIdKeepsThePagesScripts) {
  OverrideRecord script;
  script.kind = kOverrideInitScript;
  script.text1 = "page()";
  script.pageKey = kPage;
  {
    Guard guard(gOverrideLock);
    gOverrideRecords = {script};
  }
  RecordContextCreated(1, "", "", kPage);
  ForgetTarget("", kPage);
  EXPECT_EQ(Contexts().size(), 1u);
  Guard guard(gOverrideLock);
  EXPECT_EQ(gOverrideRecords.size(), 1u);
}

}  // namespace
}  // namespace devtools
