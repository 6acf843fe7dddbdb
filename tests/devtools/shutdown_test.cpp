// The core taken down while a page floods it: the shut-down returns promptly,
// releases the sender still waiting, and uses nothing after it was freed
// (AddressSanitizer and ThreadSanitizer watch the second half).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "connect_page.h"
#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "devtools/event_routines.h"
#include "fake_peer.h"
#include "foundation/waits.h"

namespace devtools {
namespace {

using Clock = std::chrono::steady_clock;

TEST(CoreShutdown, UnderTrafficReturnsPromptlyAndReleasesTheWaitingSender) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    InitDevToolsCore(1, 30000, 4, 4, 101);
    testing::FakePeer peer;
    peer.SetResponder(nullptr);
    const int32_t page = testing::ConnectPage(peer.Port(), "/devtools/page/F");
    ASSERT_GT(page, 0);
    // Events the receive path queues to the pool, as fast as the peer can write.
    peer.StartFlood(R"({"method":"Target.targetDestroyed","params":{"targetId":"T"}})");
    int result = -1;
    Clock::time_point returned;
    std::thread sender([&] {
      result = SendCommandAndWait(nullptr, page, "{\"method\":\"Page.enable\"}", page);
      returned = Clock::now();
    });
    ASSERT_TRUE(peer.WaitForFrames(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
    const auto start = Clock::now();
    ShutdownDevToolsCore();
    const auto took = Clock::now() - start;
    sender.join();
    peer.StopFlood();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(result, kCommandNoReply);
    EXPECT_LT(returned - start, std::chrono::seconds(5));
  }
}

// A slow routine and one pool thread let a flooding page queue far more
// events than could run in time; those still queued when the shut-down
// begins are freed, not run, so the stop does not wait for the backlog.
TEST(CoreShutdown, EventsStillQueuedAreDroppedNotRun) {
  InitDevToolsCore(1, 30000, 1, 4, 101);
  testing::FakePeer peer;
  peer.SetResponder(nullptr);
  const int32_t page = testing::ConnectPage(peer.Port(), "/devtools/page/F");
  ASSERT_GT(page, 0);
  std::atomic<int> runs{0};
  StoreHandlerRow(gDownloadHandlers, gOptionsLock,
                  HandlerRow<DownloadWillBeginRoutine>{
                      [&runs](const std::string&, const std::string&, const std::string&) {
                        ++runs;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      },
                      "", page});
  peer.StartFlood(R"({"method":"Page.downloadWillBegin","params":{"frameId":"F","url":"u"}})");
  while (runs < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = Clock::now();
  ShutdownDevToolsCore();
  const auto took = Clock::now() - start;
  peer.StopFlood();
  EXPECT_LT(took, std::chrono::seconds(2));
}

// A pool task's polls and sleeps end with the core, the core's own wait for
// the start of a frame that stopped loading and a routine's delay alike: the
// shut-down does not sit them out.
TEST(CoreShutdown, EndsThePollsAndSleepsOfThePoolsTasks) {
  constexpr int kStretch = 20;  // the frame wait's 3 s made a minute
  struct Case {
    const char* name;
    const char* event;
  } cases[] = {
      {"TheFrameStartWait",
       R"({"method":"Page.frameStoppedLoading","params":{"frameId":"UNSTARTED"}})"},
      {"ARoutinesDelay",
       R"({"method":"Page.downloadWillBegin","params":{"frameId":"F","url":"u"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitDevToolsCore(1, 30000, 4, 4, 101);
    testing::FakePeer peer;
    peer.SetResponder(nullptr);
    const int32_t page = testing::ConnectPage(peer.Port(), "/devtools/page/F");
    ASSERT_GT(page, 0);
    std::atomic<bool> waiting{false};
    detail::SetFrameTimingForTesting(nullptr, [&waiting](int32_t ms) {
      waiting = true;
      foundation::DelayMs(ms * kStretch);
    });
    StoreHandlerRow(gDownloadHandlers, gOptionsLock,
                    HandlerRow<DownloadWillBeginRoutine>{
                        [&waiting](const std::string&, const std::string&, const std::string&) {
                          waiting = true;
                          foundation::DelayMs(60000);
                        },
                        "", page});
    ASSERT_TRUE(peer.SendText(c.event));
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = Clock::now();
    ShutdownDevToolsCore();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    detail::SetFrameTimingForTesting(nullptr, nullptr);
  }
}

// A core started again after a shut-down: its pool's tasks wait as before.
TEST(CoreShutdown, ARestartedCoresTasksWaitAgain) {
  InitDevToolsCore(1, 30000, 4, 4, 101);
  ShutdownDevToolsCore();
  InitDevToolsCore(1, 30000, 4, 4, 101);
  testing::FakePeer peer;
  peer.SetResponder(nullptr);
  const int32_t page = testing::ConnectPage(peer.Port(), "/devtools/page/F");
  ASSERT_GT(page, 0);
  std::atomic<int64_t> slept{-1};
  StoreHandlerRow(
      gDownloadHandlers, gOptionsLock,
      HandlerRow<DownloadWillBeginRoutine>{
          [&slept](const std::string&, const std::string&, const std::string&) {
            const auto start = Clock::now();
            foundation::DelayMs(100);
            slept =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
          },
          "", page});
  ASSERT_TRUE(peer.SendText(R"({"method":"Page.downloadWillBegin","params":{"frameId":"F"}})"));
  while (slept < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(slept, 100);
  ShutdownDevToolsCore();
}

}  // namespace
}  // namespace devtools
