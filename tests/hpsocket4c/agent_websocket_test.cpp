// The HTTP agent's WebSocket path against a loopback peer: upgrade, frames both ways,
// concurrent senders, close handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "tests/hpsocket4c/agent_harness.h"
#include "tests/support/ws_peer.h"

namespace hpsocket4c_test {
namespace {

using testsupport::EncodeWsFrame;
using testsupport::SeenRequest;
using testsupport::WsFrame;
using testsupport::WsPeer;

// Connects to the peer and waits for the upgrade and the peer's side of it.
std::shared_ptr<WsPeer::Session> ConnectUpgraded(AgentHarness& harness, WsPeer& peer,
                                                 HP_CONNID& id) {
  id = harness.Connect(peer.Port());
  if (!harness.WaitUpgraded(id)) return nullptr;
  return peer.WaitSession(peer.SessionCount() - 1);
}

std::vector<BYTE> Pattern(size_t size, BYTE seed) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7);
  return bytes;
}

TEST(AgentWebSocket, UpgradeRequestConnectOrderAndFrameInSameRead) {
  WsPeer peer;
  // A frame written together with the 101: bytes after the answer are WebSocket data.
  const std::string hello = R"({"method":"Page.loadEventFired"})";
  peer.SetBytesAfterUpgrade(EncodeWsFrame(true, 1, {hello.begin(), hello.end()}));
  AgentHarness harness;
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_GE(id, 1u);

  ASSERT_TRUE(harness.WaitUpgraded(id));
  ASSERT_TRUE(harness.WaitMessages(id, 1));
  auto session = peer.WaitSession(0);
  ASSERT_TRUE(session);
  SeenRequest request;
  ASSERT_TRUE(session->WaitRequest(request));
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/devtools/page/ABC");
  ASSERT_EQ(request.headers.size(), 5u);  // the four given, in order, then Host
  EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"Upgrade", "websocket"}));
  EXPECT_EQ(request.headers[1], (std::pair<std::string, std::string>{"Connection", "Upgrade"}));
  EXPECT_EQ(request.headers[2].second, kWsKey);
  EXPECT_EQ(request.headers[3].second, "13");
  EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(peer.Port()));
  EXPECT_EQ(request.Header("Content-Length"), "");

  ConnectionLog log = harness.Log(id);
  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(log.events[0], "prepare");
  EXPECT_EQ(log.events[1], "connect");
  EXPECT_EQ(log.events[2], "handshake");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(std::string(log.messages[0].payload.begin(), log.messages[0].payload.end()), hello);
  EXPECT_TRUE(log.messages[0].final);
  EXPECT_EQ(log.messages[0].opCode, 1);
  EXPECT_TRUE(log.messages[0].stateMatched);
  EXPECT_EQ(harness.api.HP_HttpAgent_GetUpgradeType(harness.agent, id), HUT_WEB_SOCKET);
  EXPECT_EQ(harness.api.HP_HttpAgent_GetStatusCode(harness.agent, id), 101);
  EXPECT_TRUE(harness.Violations().empty());
}

struct FrameCase {
  size_t size;
  int lengthBits;
  bool masked;
};

class AgentFrames : public ::testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    session = ConnectUpgraded(harness, peer, id);
    ASSERT_TRUE(session);
  }

  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = 0;
  std::shared_ptr<WsPeer::Session> session;
};

TEST_P(AgentFrames, SentFrameHasTheRightLengthFieldAndMask) {
  const FrameCase c = GetParam();
  const std::vector<BYTE> payload = Pattern(c.size, 3);
  const BYTE mask[4] = {0x5A, 0x3C, 0x96, 0xE1};
  ASSERT_TRUE(harness.api.HP_HttpAgent_SendWSMessage(harness.agent, id, TRUE, 0, 2,
                                                     c.masked ? mask : nullptr, payload.data(),
                                                     static_cast<int>(payload.size()), 0));
  std::vector<WsFrame> frames;
  ASSERT_TRUE(session->WaitFrames(1, frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].final);
  EXPECT_EQ(frames[0].opCode, 2);
  EXPECT_EQ(frames[0].lengthBits, c.lengthBits);
  EXPECT_EQ(frames[0].masked, c.masked);
  if (c.masked) {
    EXPECT_EQ(frames[0].mask, (std::array<uint8_t, 4>{0x5A, 0x3C, 0x96, 0xE1}));
  }
  EXPECT_EQ(frames[0].payload, payload);
}

TEST_P(AgentFrames, ReceivedFrameArrivesWholeAndUnmasked) {
  const FrameCase c = GetParam();
  const std::vector<BYTE> payload = Pattern(c.size, 11);
  const std::array<uint8_t, 4> mask{1, 2, 3, 4};
  ASSERT_TRUE(session->Send(EncodeWsFrame(true, 2, payload, c.masked ? &mask : nullptr)));
  ASSERT_TRUE(harness.WaitMessages(id, 1));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.messages[0].payload, payload);
  EXPECT_EQ(log.messages[0].headerLength, c.size);
  EXPECT_EQ(log.messages[0].masked, c.masked);
  EXPECT_TRUE(log.messages[0].stateMatched);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AgentFrames,
                         ::testing::Values(FrameCase{0, 7, true}, FrameCase{125, 7, false},
                                           FrameCase{126, 16, true}, FrameCase{65535, 16, false},
                                           FrameCase{65536, 64, true},
                                           FrameCase{300000, 64, false}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return "Bytes" + std::to_string(info.param.size) +
                                  (info.param.masked ? "Masked" : "Unmasked");
                         });

TEST(AgentWebSocket, ThirtyOneSendersNeverInterleaveFrames) {
  WsPeer peer;
  AgentHarness harness(8);
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);

  constexpr int kThreads = 31;
  constexpr int kFramesEach = 40;
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kFramesEach; ++i) {
        // Sizes cross the 7/16-bit boundary; every byte names its sender and frame.
        std::vector<BYTE> payload(100 + (t * 37 + i * 53) % 400, static_cast<BYTE>(t));
        payload[0] = static_cast<BYTE>(i);
        if (!harness.SendText(id, std::string(payload.begin(), payload.end()), (t + i) % 2 == 0)) {
          ++refused;
        }
      }
    });
  }
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(refused, 0);

  std::vector<WsFrame> frames;
  ASSERT_TRUE(session->WaitFrames(kThreads * kFramesEach, frames));
  EXPECT_EQ(frames.size(), static_cast<size_t>(kThreads * kFramesEach));
  EXPECT_FALSE(session->FramingBroken());
  std::set<std::pair<int, int>> seen;
  for (const auto& frame : frames) {
    ASSERT_GE(frame.payload.size(), 100u);
    const BYTE sender = frame.payload[1];
    EXPECT_TRUE(std::all_of(frame.payload.begin() + 1, frame.payload.end(),
                            [&](BYTE b) { return b == sender; }));
    seen.insert({sender, frame.payload[0]});
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kFramesEach));
}

TEST(AgentWebSocket, SendRefusedBeforeUpgradeAndAfterClose) {
  WsPeer peer;
  AgentHarness harness;
  harness.upgradeOnHandShake = false;
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
  EXPECT_FALSE(harness.SendText(id, "early"));

  ASSERT_TRUE(harness.SendUpgradeRequest(id));
  ASSERT_TRUE(harness.WaitUpgraded(id));
  EXPECT_TRUE(harness.SendText(id, "now"));
  // No second request once the connection speaks WebSocket.
  EXPECT_FALSE(
      harness.api.HP_HttpAgent_SendRequest(harness.agent, id, "GET", "/", nullptr, 0, nullptr, 0));

  ASSERT_TRUE(harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE));
  ASSERT_TRUE(harness.WaitClosed(id));
  EXPECT_FALSE(harness.SendText(id, "late"));
  EXPECT_FALSE(harness.api.HP_Agent_IsConnected(harness.agent, id));
}

TEST(AgentWebSocket, CloseFrameFromPeerClosesOnceThroughHandleError) {
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->Send(EncodeWsFrame(true, 8, {0x03, 0xE8})));
  ASSERT_TRUE(harness.WaitClosed(id));
  ConnectionLog log = harness.Log(id);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].opCode, 8);
  EXPECT_EQ(log.messages[0].payload, (std::vector<BYTE>{0x03, 0xE8}));
  EXPECT_EQ(log.closeCount, 1);
  EXPECT_TRUE(session->WaitClosed());
  // The agent forgets the connection once its OnClose has returned.
  EXPECT_TRUE(harness.WaitConnectionCount(0));
  EXPECT_TRUE(harness.Violations().empty());
}

TEST(AgentWebSocket, ControlFramesAreHandedUpLikeData) {
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);
  // A ping, then a message in two fragments with reserved bits set on the first.
  std::vector<BYTE> ping{'p'};
  auto bytes = EncodeWsFrame(true, 9, ping);
  auto first = EncodeWsFrame(false, 1, {'a', 'b'}, nullptr, 4);
  auto second = EncodeWsFrame(true, 0, {'c'});
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  ASSERT_TRUE(session->Send(bytes));
  ASSERT_TRUE(harness.WaitMessages(id, 3));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.messages[0].opCode, 9);
  EXPECT_FALSE(log.messages[1].final);
  EXPECT_EQ(log.messages[1].reserved, 4);
  EXPECT_EQ(log.messages[2].opCode, 0);
  for (const auto& message : log.messages) EXPECT_TRUE(message.stateMatched);
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
}

TEST(AgentWebSocket, WrongAcceptIsNotAnUpgrade) {
  WsPeer peer;
  peer.SetAnswer(WsPeer::Answer::kWrongAccept);
  AgentHarness harness;
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitClosed(id));
  ConnectionLog log = harness.Log(id);
  EXPECT_NE(std::find(log.events.begin(), log.events.end(), "parse-error"), log.events.end());
  EXPECT_EQ(std::find(log.events.begin(), log.events.end(), "upgrade"), log.events.end());
  EXPECT_FALSE(harness.api.HP_HttpAgent_IsUpgrade(harness.agent, id));
  EXPECT_EQ(log.closeCount, 1);
}

TEST(AgentWebSocket, LengthWithTopBitSetClosesTheConnection) {
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->Send({0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 1}));
  ASSERT_TRUE(harness.WaitClosed(id));
  EXPECT_EQ(harness.Log(id).messages.size(), 0u);
}

}  // namespace
}  // namespace hpsocket4c_test
