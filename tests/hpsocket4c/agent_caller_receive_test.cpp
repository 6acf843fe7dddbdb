// A caller's thread taking the receiving of a plain WebSocket connection: its
// frames are handled there while it holds it, by the worker again once it gave
// it back, in order; a close waits for the holder and wakes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/hpsocket4c/agent_harness.h"
#include "tests/support/ws_peer.h"

namespace hpsocket4c_test {
namespace {

using testsupport::EncodeWsFrame;
using testsupport::WsPeer;
using Clock = std::chrono::steady_clock;

// Far longer than any test step, so a ReceiveOnCaller that returns early did so because of a wake
// or the end of the connection, not this timeout.
constexpr DWORD kHolderWaitMs = 60000;

// A final text frame (opcode 1) sent without a mask, as a server would send it.
std::vector<std::uint8_t> UnmaskedTextFrame(const std::string& text) {
  return EncodeWsFrame(true, 1, {text.begin(), text.end()});
}

std::string PayloadText(const WsMessage& message) {
  return {message.payload.begin(), message.payload.end()};
}

// The worker takes a moment after the upgrade to leave the socket to its
// watch; until then the receiving cannot be taken.
bool TakeReceiveOnceIdle(AgentHarness& harness, HP_CONNID id) {
  // Polls every 1 ms for up to 20 s. False means the receiving never became takeable.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!harness.api.HP_Agent_TakeReceive(harness.agent, id)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// peer is declared before harness, so the harness, and with it the agent, is destroyed before the
// peer goes away. session stays empty if the upgrade did not happen, which is why each test
// asserts it first.
struct UpgradedConnection {
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = 0;
  std::shared_ptr<WsPeer::Session> session;
  UpgradedConnection() {
    id = harness.Connect(peer.Port());
    if (harness.WaitUpgraded(id)) session = peer.WaitSession(0);
  }
};

TEST(AgentCallerReceive, HolderReceivesInOrderAndTheWorkerGoesOnAfterTheRelease) {
  UpgradedConnection c;
  ASSERT_TRUE(c.session);
  std::promise<void> taken;
  std::promise<void> release;
  std::atomic<bool> secondTakeRefused{false};
  std::thread::id holder;
  std::thread caller([&] {
    holder = std::this_thread::get_id();
    // taken is set even on failure, so the test thread never blocks forever on it.
    if (!TakeReceiveOnceIdle(c.harness, c.id)) {
      taken.set_value();
      return;
    }
    // Held: no other thread may take it.
    std::thread([&] {
      // This take comes from a second thread while the caller still holds the receiving, so it
      // must be refused.
      secondTakeRefused = !c.harness.api.HP_Agent_TakeReceive(c.harness.agent, c.id);
    }).join();
    taken.set_value();
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Each call waits up to 1 s and returns once something is handled. It must not report
    // CRR_ENDED while the connection is alive.
    while (c.harness.Log(c.id).messages.size() < 2 && Clock::now() < deadline) {
      EXPECT_NE(c.harness.api.HP_Agent_ReceiveOnCaller(c.harness.agent, c.id, 1000), CRR_ENDED);
    }
    // The caller keeps holding until the test thread has seen both messages. Frame "three" is sent
    // only after the release, so it must fall to the worker.
    release.get_future().wait();
    EXPECT_TRUE(c.harness.api.HP_Agent_ReleaseReceive(c.harness.agent, c.id));
  });
  taken.get_future().wait();
  EXPECT_TRUE(secondTakeRefused);
  auto two = UnmaskedTextFrame("one");
  const auto second = UnmaskedTextFrame("two");
  // Both frames go out in one Send, so they arrive together and both must be handled on the
  // holder.
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_TRUE(c.session->Send(two));
  ASSERT_TRUE(c.harness.WaitMessages(c.id, 2));
  release.set_value();
  caller.join();
  // Given back: the worker reads again.
  ASSERT_TRUE(c.session->Send(UnmaskedTextFrame("three")));
  ASSERT_TRUE(c.harness.WaitMessages(c.id, 3));

  const ConnectionLog log = c.harness.Log(c.id);
  ASSERT_EQ(log.messages.size(), 3u);
  EXPECT_EQ(PayloadText(log.messages[0]), "one");
  EXPECT_EQ(PayloadText(log.messages[1]), "two");
  EXPECT_EQ(PayloadText(log.messages[2]), "three");
  EXPECT_EQ(log.messages[0].thread, holder);
  EXPECT_EQ(log.messages[1].thread, holder);
  EXPECT_NE(log.messages[2].thread, holder);
  for (const auto& message : log.messages) EXPECT_TRUE(message.stateMatched);
  // Only the holder may receive or give back.
  EXPECT_EQ(c.harness.api.HP_Agent_ReceiveOnCaller(c.harness.agent, c.id, 0), CRR_ENDED);
  EXPECT_FALSE(c.harness.api.HP_Agent_ReleaseReceive(c.harness.agent, c.id));
  EXPECT_TRUE(c.harness.Violations().empty());
}

TEST(AgentCallerReceive, NotBeforeTheUpgrade) {
  WsPeer peer;
  AgentHarness harness;
  harness.upgradeOnHandShake = false;
  const HP_CONNID id = harness.Connect(peer.Port());
  // Three events are prepare, connect and handshake. No upgrade request was sent, so the
  // connection stays plain HTTP.
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  EXPECT_FALSE(harness.api.HP_Agent_TakeReceive(harness.agent, id));
  // An id that was never connected is refused as well.
  EXPECT_FALSE(harness.api.HP_Agent_TakeReceive(harness.agent, id + 1000));
}

TEST(AgentCallerReceive, WakeReceiversEndsTheHoldersWait) {
  UpgradedConnection c;
  ASSERT_TRUE(c.session);
  std::promise<bool> taken;
  std::promise<void> woken;
  // Starts at CRR_ENDED, so the expectation fails if the caller never reaches its receive.
  int result = CRR_ENDED;
  std::thread caller([&] {
    const bool took = TakeReceiveOnceIdle(c.harness, c.id);
    taken.set_value(took);
    if (!took) return;
    woken.get_future().wait();
    result = c.harness.api.HP_Agent_ReceiveOnCaller(c.harness.agent, c.id, kHolderWaitMs);
    c.harness.api.HP_Agent_ReleaseReceive(c.harness.agent, c.id);
  });
  ASSERT_TRUE(taken.get_future().get());
  // A wake given before the wait begins still ends it.
  c.harness.api.HP_Agent_WakeReceivers(c.harness.agent);
  woken.set_value();
  caller.join();
  EXPECT_EQ(result, CRR_NOTHING);
  EXPECT_TRUE(c.harness.api.HP_Agent_IsConnected(c.harness.agent, c.id));
}

enum class ConnectionEnd { kDisconnect, kPeerCloses, kCloseFrame, kAgentStops };

class AgentCallerReceiveEnd : public ::testing::TestWithParam<ConnectionEnd> {};

// However the connection ends while a caller holds its receiving, the holder
// learns it at once; OnClose comes only once it gave the receiving back, and
// exactly once.
TEST_P(AgentCallerReceiveEnd, TheCloseWaitsForTheHolderAndWakesIt) {
  UpgradedConnection c;
  ASSERT_TRUE(c.session);
  std::promise<bool> taken;
  std::promise<int> closesBeforeRelease;
  std::promise<void> release;
  std::thread caller([&] {
    const bool took = TakeReceiveOnceIdle(c.harness, c.id);
    taken.set_value(took);
    if (!took) return;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Receives until the end is reported. The 30 s deadline keeps a missed end from hanging the
    // test.
    while (c.harness.api.HP_Agent_ReceiveOnCaller(c.harness.agent, c.id, kHolderWaitMs) !=
               CRR_ENDED &&
           Clock::now() < deadline) {
    }
    // Read while the receiving is still held, so a nonzero count would mean OnClose ran before the
    // release.
    closesBeforeRelease.set_value(c.harness.Log(c.id).closeCount);
    release.get_future().wait();
    c.harness.api.HP_Agent_ReleaseReceive(c.harness.agent, c.id);
  });
  ASSERT_TRUE(taken.get_future().get());
  std::thread stopper;
  switch (GetParam()) {
    case ConnectionEnd::kDisconnect:
      ASSERT_TRUE(c.harness.api.HP_Agent_Disconnect(c.harness.agent, c.id, TRUE));
      break;
    case ConnectionEnd::kPeerCloses:
      c.session->Close();
      break;
    case ConnectionEnd::kCloseFrame:
      // A close frame (opcode 8) with a two-byte payload, sent by the peer.
      ASSERT_TRUE(c.session->Send(EncodeWsFrame(true, 8, {0x03, 0xE8})));
      break;
    case ConnectionEnd::kAgentStops:
      // Stop runs on its own thread because it may wait for the holder's release. It is joined
      // only after the caller has released.
      stopper = std::thread([&] { c.harness.api.HP_Agent_Stop(c.harness.agent); });
      break;
  }
  EXPECT_EQ(closesBeforeRelease.get_future().get(), 0);
  release.set_value();
  caller.join();
  if (stopper.joinable()) stopper.join();
  ASSERT_TRUE(c.harness.WaitClosed(c.id));
  // Exactly one OnClose arrives after the release, and the agent ends up with no connections.
  EXPECT_EQ(c.harness.Log(c.id).closeCount, 1);
  EXPECT_TRUE(c.harness.WaitConnectionCount(0));
  EXPECT_TRUE(c.harness.Violations().empty());
}

std::string ConnectionEndName(const ::testing::TestParamInfo<ConnectionEnd>& info) {
  // Indexed by the enum's value, so this order must match ConnectionEnd's.
  static constexpr const char* kNames[] = {"Disconnect", "PeerCloses", "CloseFrame", "AgentStops"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, AgentCallerReceiveEnd,
                         ::testing::Values(ConnectionEnd::kDisconnect, ConnectionEnd::kPeerCloses,
                                           ConnectionEnd::kCloseFrame, ConnectionEnd::kAgentStops),
                         ConnectionEndName);

}  // namespace
}  // namespace hpsocket4c_test
