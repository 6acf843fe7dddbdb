// The core taken down while a page floods it: the shut-down returns promptly,
// releases the sender still waiting, and uses nothing after it was freed
// (AddressSanitizer and ThreadSanitizer watch the second half).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "connect_page.h"
#include "devtools/core.h"
#include "fake_peer.h"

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

}  // namespace
}  // namespace devtools
