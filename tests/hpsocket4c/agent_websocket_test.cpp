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
  // Takes the newest session as this connection's. That holds while connections are made one at a
  // time.
  id = harness.Connect(peer.Port());
  // nullptr when the upgrade fails; callers assert on the result.
  if (!harness.WaitUpgraded(id)) return nullptr;
  return peer.WaitSession(peer.SessionCount() - 1);
}

std::vector<BYTE> Pattern(size_t size, BYTE seed) {
  std::vector<BYTE> bytes(size);
  // Byte i is seed + 7·i modulo 256, so seed 3 gives 3, 10, 17 and so on; a shifted or dropped
  // byte breaks the sequence.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7);
  return bytes;
}

TEST(AgentWebSocket, UpgradeRequestConnectOrderAndFrameInSameRead) {
  WsPeer peer;
  // A frame written together with the 101: bytes after the answer are WebSocket data.
  const std::string hello = R"({"method":"Page.loadEventFired"})";
  // Queued so the peer writes it in the same write as its 101 answer.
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
  // Only the values of headers 2 and 3 are checked; the key goes out exactly as given.
  EXPECT_EQ(request.headers[2].second, kWsKey);
  EXPECT_EQ(request.headers[3].second, "13");
  EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(peer.Port()));
  // A GET carries no Content-Length.
  EXPECT_EQ(request.Header("Content-Length"), "");

  ConnectionLog log = harness.Log(id);
  ASSERT_GE(log.events.size(), 3u);
  // OnPrepareConnect, OnConnect and OnHandShake come first, and in this order.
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

// lengthBits is the width of the length field the peer sees: 7 bits up to 125 bytes, 16 bits up to
// 65535, and 64 beyond, as RFC 6455 lays out.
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
  // Sends a final frame, reserved bits 0, opcode 2, with the given mask or none.
  ASSERT_TRUE(harness.api.HP_HttpAgent_SendWSMessage(harness.agent, id, TRUE, 0, 2,
                                                     c.masked ? mask : nullptr, payload.data(),
                                                     static_cast<int>(payload.size()), 0));
  std::vector<WsFrame> frames;
  // Waits until the peer has one whole frame.
  ASSERT_TRUE(session->WaitFrames(1, frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].final);
  EXPECT_EQ(frames[0].opCode, 2);
  EXPECT_EQ(frames[0].lengthBits, c.lengthBits);
  EXPECT_EQ(frames[0].masked, c.masked);
  if (c.masked) {
    EXPECT_EQ(frames[0].mask, (std::array<uint8_t, 4>{0x5A, 0x3C, 0x96, 0xE1}));
  }
  // With a mask, equality with the plain payload shows the agent masked with exactly the four
  // bytes it was given.
  EXPECT_EQ(frames[0].payload, payload);
}

TEST_P(AgentFrames, ReceivedFrameArrivesWhole) {
  // A server's frames are never masked; the mask flag only matters for sending.
  const FrameCase c = GetParam();
  const std::vector<BYTE> payload = Pattern(c.size, 11);
  ASSERT_TRUE(session->Send(EncodeWsFrame(true, 2, payload)));
  ASSERT_TRUE(harness.WaitMessages(id, 1));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.messages[0].payload, payload);
  // The length from the frame header equals the payload size at every field width.
  EXPECT_EQ(log.messages[0].headerLength, c.size);
  EXPECT_FALSE(log.messages[0].masked);
  EXPECT_TRUE(log.messages[0].stateMatched);
}

// The sizes sit on both sides of each width boundary: 125/126 cross from 7 to 16 bits, and
// 65535/65536 from 16 to 64. Masking alternates across the cases.
INSTANTIATE_TEST_SUITE_P(Lengths, AgentFrames,
                         ::testing::Values(FrameCase{0, 7, true}, FrameCase{125, 7, false},
                                           FrameCase{126, 16, true}, FrameCase{65535, 16, false},
                                           FrameCase{65536, 64, true},
                                           FrameCase{300000, 64, false}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           // Gives names such as Bytes126Masked.
                           return "Bytes" + std::to_string(info.param.size) +
                                  (info.param.masked ? "Masked" : "Unmasked");
                         });

TEST(AgentWebSocket, ThirtyOneSendersNeverInterleaveFrames) {
  WsPeer peer;
  // Only 8 workers for 31 sending threads.
  AgentHarness harness(8);
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);

  constexpr int kThreads = 31;
  // 31 × 40 = 1240 frames in all.
  constexpr int kFramesEach = 40;
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kFramesEach; ++i) {
        // Sizes cross the 7/16-bit boundary; every byte names its sender and frame.
        std::vector<BYTE> payload(100 + (t * 37 + i * 53) % 400, static_cast<BYTE>(t));
        payload[0] = static_cast<BYTE>(i);
        // The parity of t + i picks the mask, so masked and unmasked frames mix on the wire.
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
    // Every byte after the first must carry one sender's value; two frames mixed into one would
    // fail here.
    EXPECT_TRUE(std::all_of(frame.payload.begin() + 1, frame.payload.end(),
                            [&](BYTE b) { return b == sender; }));
    seen.insert({sender, frame.payload[0]});
  }
  // 1240 distinct (sender, index) pairs means no frame was lost or duplicated.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kFramesEach));
}

TEST(AgentWebSocket, SendRefusedBeforeUpgradeAndAfterClose) {
  WsPeer peer;
  AgentHarness harness;
  // Without the upgrade, the connection is open but still speaks HTTP.
  harness.upgradeOnHandShake = false;
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitFor(id, [](const ConnectionLog& log) { return log.events.size() >= 3; }));
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
  // WebSocket sends are refused until the upgrade.
  EXPECT_FALSE(harness.SendText(id, "early"));

  // Sent by hand: the same request OnHandShake would otherwise have sent.
  ASSERT_TRUE(harness.SendUpgradeRequest(id));
  ASSERT_TRUE(harness.WaitUpgraded(id));
  EXPECT_TRUE(harness.SendText(id, "now"));
  // No second request once the connection speaks WebSocket.
  EXPECT_FALSE(
      harness.api.HP_HttpAgent_SendRequest(harness.agent, id, "GET", "/", nullptr, 0, nullptr, 0));

  ASSERT_TRUE(harness.api.HP_Agent_Disconnect(harness.agent, id, TRUE));
  ASSERT_TRUE(harness.WaitClosed(id));
  // After the close, the id no longer accepts sends.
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
  // The close frame itself is handed up as a message.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].opCode, 8);
  EXPECT_EQ(log.messages[0].payload, (std::vector<BYTE>{0x03, 0xE8}));
  // With closeOnCloseFrame, OnWSMessageComplete answers HR_ERROR, and the agent closes through
  // that, once.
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
  // A ping, then a message in two fragments with a pong between them.
  std::vector<BYTE> ping{'p'};
  // All four frames are joined into one buffer so they arrive in a single send.
  auto bytes = EncodeWsFrame(true, 9, ping);
  auto first = EncodeWsFrame(false, 1, {'a', 'b'});
  // A pong with an empty payload.
  auto pong = EncodeWsFrame(true, 10, {});
  auto second = EncodeWsFrame(true, 0, {'c'});
  for (const auto* frame : {&first, &pong, &second}) {
    bytes.insert(bytes.end(), frame->begin(), frame->end());
  }
  ASSERT_TRUE(session->Send(bytes));
  ASSERT_TRUE(harness.WaitMessages(id, 4));
  ConnectionLog log = harness.Log(id);
  EXPECT_EQ(log.messages[0].opCode, 9);
  // Message 1 is the non-final first fragment; the pong between the fragments is handed up on its
  // own.
  EXPECT_FALSE(log.messages[1].final);
  EXPECT_EQ(log.messages[2].opCode, 10);
  EXPECT_EQ(log.messages[3].opCode, 0);
  for (const auto& message : log.messages) EXPECT_TRUE(message.stateMatched);
  // None of these frames closes the connection.
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
}

TEST(AgentWebSocket, WrongAcceptIsNotAnUpgrade) {
  WsPeer peer;
  // The 101 carries a wrong Sec-WebSocket-Accept value.
  peer.SetAnswer(WsPeer::Answer::kWrongAccept);
  AgentHarness harness;
  HP_CONNID id = harness.Connect(peer.Port());
  ASSERT_TRUE(harness.WaitClosed(id));
  ConnectionLog log = harness.Log(id);
  EXPECT_NE(std::find(log.events.begin(), log.events.end(), "parse-error"), log.events.end());
  // The bad answer ends in a parse error, and no upgrade event is recorded.
  EXPECT_EQ(std::find(log.events.begin(), log.events.end(), "upgrade"), log.events.end());
  EXPECT_FALSE(harness.api.HP_HttpAgent_IsUpgrade(harness.agent, id));
  EXPECT_EQ(log.closeCount, 1);
}

struct ForbiddenCase {
  const char* name;
  std::vector<BYTE> bytes;
  size_t handedUp;  // messages before the forbidden frame
};

// Takes the first vector by value, appends the second and returns it.
std::vector<BYTE> Joined(std::vector<BYTE> first, const std::vector<BYTE>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The mask for the Masked case; from a server, any mask is forbidden.
const std::array<uint8_t, 4> kPeerMask{1, 2, 3, 4};

class AgentForbiddenFrames : public ::testing::TestWithParam<ForbiddenCase> {};

// RFC 6455 forbids these from a server: the agent fails the connection with a
// close frame carrying 1002 instead of taking them as data.
TEST_P(AgentForbiddenFrames, CloseTheConnectionWithProtocolError) {
  const ForbiddenCase& c = GetParam();
  WsPeer peer;
  AgentHarness harness;
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);
  // The forbidden bytes go out as a single write.
  ASSERT_TRUE(session->Send(c.bytes));
  ASSERT_TRUE(harness.WaitClosed(id));
  std::vector<WsFrame> frames;
  // The agent's close frame is the last frame the peer sees.
  ASSERT_TRUE(session->WaitFrames(1, frames));
  EXPECT_EQ(frames.back().opCode, 8);
  // The agent's close frame is masked, as its own frames are.
  EXPECT_TRUE(frames.back().masked);
  EXPECT_EQ(frames.back().payload, (std::vector<BYTE>{0x03, 0xEA}));
  const ConnectionLog log = harness.Log(id);
  // Frames before the forbidden one are still handed up: none in most cases, and the opening
  // fragment in NewMessageInsideFragments.
  EXPECT_EQ(log.messages.size(), c.handedUp);
  // The failure is put on the receive step.
  EXPECT_EQ(log.closeOperation, SO_RECEIVE);
  EXPECT_EQ(log.closeCount, 1);
  EXPECT_TRUE(session->WaitClosed());
  EXPECT_TRUE(harness.Violations().empty());
}

// LongPing carries 126 bytes, one more than a control frame may hold. FragmentedPing is a
// non-final control frame. ContinuationFirst continues no message. NewMessageInsideFragments
// starts a new text frame while a fragmented one is still open.
INSTANTIATE_TEST_SUITE_P(
    Rfc6455, AgentForbiddenFrames,
    ::testing::Values(
        ForbiddenCase{"Masked", EncodeWsFrame(true, 1, {'x'}, &kPeerMask), 0},
        ForbiddenCase{"ReservedBits", EncodeWsFrame(true, 1, {'x'}, nullptr, 4), 0},
        ForbiddenCase{"ReservedDataOpcode", EncodeWsFrame(true, 3, {'x'}), 0},
        ForbiddenCase{"ReservedControlOpcode", EncodeWsFrame(true, 11, {}), 0},
        ForbiddenCase{"LongPing", EncodeWsFrame(true, 9, std::vector<BYTE>(126, 'p')), 0},
        ForbiddenCase{"FragmentedPing", EncodeWsFrame(false, 9, {'p'}), 0},
        ForbiddenCase{"ContinuationFirst", EncodeWsFrame(true, 0, {'c'}), 0},
        ForbiddenCase{"NewMessageInsideFragments",
                      Joined(EncodeWsFrame(false, 1, {'a'}), EncodeWsFrame(true, 1, {'b'})), 1},
        ForbiddenCase{"LengthTopBit", {0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 1}, 0}),
    [](const ::testing::TestParamInfo<ForbiddenCase>& info) { return info.param.name; });

TEST(AgentWebSocket, ReservedBitsPassOnceAnExtensionIsAgreed) {
  WsPeer peer;
  // A 101 built by hand with the correct accept plus an extensions header, so the agent sees an
  // extension agreed.
  peer.SetAnswer(WsPeer::Answer::kRaw,
                 "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                 "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                     testsupport::WsAcceptFor(kWsKey) +
                     "\r\nSec-WebSocket-Extensions: x-test\r\n\r\n");
  AgentHarness harness;
  HP_CONNID id = 0;
  auto session = ConnectUpgraded(harness, peer, id);
  ASSERT_TRUE(session);
  // Uses the same reserved value 4 that the ReservedBits case is closed for when no extension is
  // agreed.
  ASSERT_TRUE(session->Send(EncodeWsFrame(true, 1, {'x'}, nullptr, 4)));
  ASSERT_TRUE(harness.WaitMessages(id, 1));
  // The reserved bits are handed up as received.
  EXPECT_EQ(harness.Log(id).messages[0].reserved, 4);
  EXPECT_TRUE(harness.api.HP_Agent_IsConnected(harness.agent, id));
}

}  // namespace
}  // namespace hpsocket4c_test
