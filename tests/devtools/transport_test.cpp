// The core against a loopback stand-in of a page WebSocket: the exact upgrade
// request and frame bytes, and the receive path from frames to routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "connect_page.h"
#include "core_fixture.h"
#include "devtools/dispatcher.h"
#include "devtools/message_kind.h"
#include "devtools/transport.h"
#include "fake_peer.h"

namespace devtools {
namespace {

using testing::CoreTest;
using testing::FakePeer;

constexpr const char* kPath = "/devtools/page/ABC";

// Counts calls of a route and remembers the last one.
class Seen {
 public:
  // The lock is released before notify_all, so woken waiters can take the mutex at once. The
  // thread id is kept with each item, so a test can tell which thread ran the route.
  void Add(std::string what) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(what));
      threads_.push_back(std::this_thread::get_id());
    }
    changed_.notify_all();
  }
  // The wait is bounded at 10 seconds. It returns false if fewer than count items arrived, so
  // callers wrap it in ASSERT_TRUE.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return items_.size() >= count; });
  }
  std::vector<std::string> Items() {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  // Uses at(), so asking for an item not yet recorded throws instead of reading past the end.
  std::thread::id Thread(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> items_;
  std::vector<std::thread::id> threads_;
};

class TransportTest : public CoreTest {
 protected:
  // Saves the process-wide event routes, then points the console and forgetTarget routes at this
  // fixture's recorders. Each recorded entry is prefixed with the page key it was routed for.
  void SetUp() override {
    CoreTest::SetUp();
    saved_ = CurrentEventRoutes();
    CurrentEventRoutes().console = [this](const std::string& message, int32_t pageKey) {
      console_.Add(std::to_string(pageKey) + " " + message);
    };
    CurrentEventRoutes().forgetTarget = [this](const std::string& targetId, int32_t pageKey) {
      events_.Add(std::to_string(pageKey) + " " + targetId);
    };
  }
  // The saved routes are restored only after the base teardown, so routes left pointing at this
  // fixture are replaced before it is destroyed.
  void TearDown() override {
    CoreTest::TearDown();
    CurrentEventRoutes() = saved_;
  }

  EventRoutes saved_;
  Seen console_;
  Seen events_;
};

// Builds a final text frame (0x81) with the mask bit set, masked with a fixed key. The tests
// compare the core's frames byte for byte against it. Payloads under 126 bytes carry their length
// in the second byte. Longer ones use marker 126 and a 16-bit big-endian length; a 200-byte
// payload gives 0x81 0xFE 0x00 0xC8. Payloads of 65536 bytes or more are not handled.
std::string MaskedTextFrame(const std::string& payload) {
  const unsigned char mask[4] = {0x5A, 0x3C, 0x96, 0xE1};
  std::string frame;
  frame.push_back(static_cast<char>(0x81));
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  }
  frame.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ mask[i % 4]);
  return frame;
}

TEST_F(TransportTest, UpgradeRequestAndCommandFramesByteForByte) {
  FakePeer peer;
  peer.SetResponder(nullptr);
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  std::string request;
  ASSERT_TRUE(peer.WaitForRequest(request));
  // The request line must carry the page path exactly. The four headers below are then checked
  // both for presence and for relative order.
  EXPECT_TRUE(request.starts_with("GET /devtools/page/ABC HTTP/1.1\r\n")) << request;
  const size_t upgrade = request.find("\r\nUpgrade: websocket\r\n");
  const size_t connection = request.find("\r\nConnection: Upgrade\r\n");
  const size_t key = request.find("\r\nSec-WebSocket-Key: Pu8eTq2LzW5nRc7vKj4mYA==\r\n");
  const size_t version = request.find("\r\nSec-WebSocket-Version: 13\r\n");
  ASSERT_NE(upgrade, std::string::npos) << request;
  ASSERT_NE(connection, std::string::npos) << request;
  ASSERT_NE(key, std::string::npos) << request;
  ASSERT_NE(version, std::string::npos) << request;
  EXPECT_LT(upgrade, connection);
  EXPECT_LT(connection, key);
  EXPECT_LT(key, version);

  // One short and one long command (16-bit length), neither answered.
  const std::string shortCommand =
      "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'\xD6\xD0'\"}}";
  // The 200-byte field pushes the payload past 125 bytes, forcing the 16-bit length form.
  const std::string longCommand =
      "{\"method\":\"X\",\"params\":{\"p\":\"" + std::string(200, 'a') + "\"}}";
  // The peer has no responder, so both commands run to the reply time-out and return
  // kCommandNoReply.
  EXPECT_EQ(SendCommandAndWait(nullptr, page, shortCommand, page), kCommandNoReply);
  EXPECT_EQ(SendCommandAndWait(nullptr, page, longCommand, page), kCommandNoReply);
  ASSERT_TRUE(peer.WaitForFrames(2));
  const auto frames = peer.Frames();
  // The core assigns command ids itself, so the expected bytes reuse the id read back from the
  // first frame. The second command must carry the next id.
  const int64_t id = ReplyIdFromRaw(frames[0].payload);
  EXPECT_EQ(frames[0].raw,
            MaskedTextFrame(
                "{\"id\":" + std::to_string(id) +
                ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'\\u4e2d'\"}}"));
  EXPECT_EQ(frames[1].raw, MaskedTextFrame("{\"id\":" + std::to_string(id + 1) +
                                           ",\"method\":\"X\",\"params\":{\"p\":\"" +
                                           std::string(200, 'a') + "\"}}"));
}

// The handshake listener asks for the page path only briefly; an opener held
// up longer than that between its connect and recording the page (a loaded
// machine) must still get its connection upgraded.
TEST_F(TransportTest, APageRecordedAfterTheListenerStoppedAskingIsStillUpgraded) {
  FakePeer peer;
  // Connects through the agent directly, without recording a page, so the handshake listener finds
  // no path while it is asking.
  const HpAgentHandle agent = gAgentHandle.load();
  HP_CONNID connection = 0;
  ASSERT_TRUE(gHttpAgent.Connect(agent, "127.0.0.1", peer.Port(), connection, 0));
  const auto id = static_cast<int32_t>(connection);
  // The listener sets the connection's extra value once it has stopped asking.
  const auto waitUntil = [](const auto& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  // Polls up to 5 seconds until the connection's extra value equals its id, the listener's sign
  // that it stopped asking.
  ASSERT_TRUE(waitUntil([&] {
    std::uintptr_t extra = 0;
    return gHttpAgent.GetConnectionExtra(agent, connection, extra) &&
           extra == static_cast<std::uintptr_t>(id);
  }));

  // Recording the page only now checks that the upgrade still happens after the listener's asking
  // window.
  gPageConnections.Add(id, id, kPath, "ws://127.0.0.1:" + std::to_string(peer.Port()) + kPath);
  std::string request;
  ASSERT_TRUE(peer.WaitForRequest(request, 5000)) << "no upgrade request was sent";
  EXPECT_TRUE(request.starts_with("GET /devtools/page/ABC HTTP/1.1\r\n")) << request;
  EXPECT_TRUE(waitUntil([&] { return gHttpAgent.IsUpgrade(agent, connection); }));
}

TEST_F(TransportTest, RepliesEventsAndConsoleMessagesTakeTheirWays) {
  FakePeer peer;
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  std::string reply;
  // This peer keeps its default responder, which answers the command with an empty result.
  ASSERT_EQ(SendCommandAndWait(&reply, page, "{\"method\":\"Page.enable\"}", page),
            kCommandAnswered);
  EXPECT_TRUE(reply.ends_with(",\"result\":{}}")) << reply;

  const std::string console = R"({"method":"Runtime.consoleAPICalled","params":{"type":"log"}})";
  ASSERT_TRUE(peer.SendText(console));
  // A queued event in small pieces, then a dropped one: classified once, whole.
  ASSERT_TRUE(peer.SendText(R"({"method":"Page.frameNavigated","params":{}})"));
  ASSERT_TRUE(peer.SendText(
      R"({"method":"Target.targetDestroyed","params":{"targetId":"T1"}})" + std::string(3000, ' '),
      700));
  ASSERT_TRUE(console_.WaitFor(1));
  EXPECT_EQ(console_.Items()[0], std::to_string(page) + " " + console);
  // The console route runs off the test thread, since nothing here waits on the connection.
  EXPECT_NE(console_.Thread(0), std::this_thread::get_id());
  ASSERT_TRUE(events_.WaitFor(1));
  // Exactly one forgetTarget entry is expected: the frameNavigated event is dropped, not routed.
  EXPECT_EQ(events_.Items(), std::vector<std::string>{std::to_string(page) + " T1"});
}

TEST_F(TransportTest, MessagesOfAPageWithoutASlotAreDroppedButCloseFramesStillClose) {
  FakePeer peer;
  // With claimSlot false the page is connected but owns no slot. Commands are refused before
  // sending, and incoming messages reach no route.
  const int32_t page = testing::ConnectPage(peer.Port(), kPath, /*claimSlot=*/false);
  ASSERT_GT(page, 0);
  EXPECT_EQ(SendCommandAndWait(nullptr, page, "{\"method\":\"Page.enable\"}", page),
            kCommandNotSent);
  ASSERT_TRUE(peer.SendText(R"({"method":"Runtime.consoleAPICalled","params":{}})"));
  ASSERT_TRUE(peer.SendText(R"({"method":"Target.targetDestroyed","params":{"targetId":"T"}})"));
  // Frames of one connection are handled in order: once the close frame has
  // closed it, the two messages before it are done with.
  ASSERT_TRUE(peer.SendClose());
  ASSERT_TRUE(peer.WaitClosed());
  // Both recorders must stay empty even though the two messages arrived before the close.
  EXPECT_TRUE(console_.Items().empty());
  EXPECT_TRUE(events_.Items().empty());
}

TEST_F(TransportTest, CloseFrameClosesTheConnectionAndPurgesThePage) {
  FakePeer peer;
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  {
    std::lock_guard<platform::RecursiveLock> lock(gContextLock);
    // Seeds a context row for the page so the purge can be seen to clear the page's contexts too.
    gContextRows.push_back({"1+-*/", "F+-*/", page});
  }
  ASSERT_TRUE(peer.SendClose());
  ASSERT_TRUE(peer.WaitClosed());
  // The record goes first, the page's slot late in the purge.
  auto slotFree = [&] {
    // A slot lookup returning page key 0 means the page no longer holds a slot.
    const ConnectionSlot slot = FindConnectionSlot(page);
    return slot.pageKey == 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls because the slot is freed late in the purge, after the record and the contexts.
  while (!slotFree() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(slotFree());
  EXPECT_EQ(gPageConnections.Count(), 0);
  std::lock_guard<platform::RecursiveLock> lock(gContextLock);
  EXPECT_TRUE(gContextRows.empty());
}

TEST_F(TransportTest, ThirtyOneSendersOnOnePageOverTheWire) {
  // The 20 s reply time-out leaves room for 31 concurrent commands on one connection to all be
  // answered.
  gReplyTimeoutMs = 20000;
  FakePeer peer;
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  std::vector<int> results(31, -1);
  std::vector<std::thread> senders;
  for (int i = 0; i < 31; ++i) {
    senders.emplace_back([&, i] {
      // Each thread writes only its own element, so the results vector needs no lock.
      results[i] = SendCommandAndWait(nullptr, page, "{\"method\":\"Page.enable\"}", page);
    });
  }
  for (auto& sender : senders) sender.join();
  for (int result : results) EXPECT_EQ(result, kCommandAnswered);
}

TEST_F(TransportTest, AReplyOnAnotherPagesConnectionAnswersNothing) {
  // The short time-out bounds how long the sender waits for the reply that must never match.
  gReplyTimeoutMs = 1000;
  FakePeer peerA;
  FakePeer peerB;
  peerA.SetResponder(nullptr);
  peerB.SetResponder(nullptr);
  const int32_t pageA = testing::ConnectPage(peerA.Port(), kPath);
  const int32_t pageB = testing::ConnectPage(peerB.Port(), "/devtools/page/B");
  ASSERT_GT(pageA, 0);
  ASSERT_GT(pageB, 0);
  std::string reply;
  int result = -1;
  std::thread sender(
      [&] { result = SendCommandAndWait(&reply, pageA, "{\"method\":\"Page.enable\"}", pageA); });
  ASSERT_TRUE(peerA.WaitForFrames(1));
  const int64_t id = ReplyIdFromRaw(peerA.Frames()[0].payload);
  // The reply carries the id of A's command but arrives on B's connection. Replies are matched per
  // connection, so A's sender is not answered.
  ASSERT_TRUE(peerB.SendText("{\"id\":" + std::to_string(id) + ",\"result\":{\"from\":\"B\"}}"));
  sender.join();
  EXPECT_EQ(result, kCommandNoReply);
  // A sender left unanswered gets no reply text.
  EXPECT_EQ(reply, "");
}

TEST_F(TransportTest, ClosedPageReleasesItsThirtyOneSendersAtOnce) {
  gReplyTimeoutMs = 30000;
  FakePeer peer;
  peer.SetResponder(nullptr);
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  constexpr int kSenders = 31;  // one more than the slot's pooled events
  std::vector<int> results(kSenders, -1);
  std::vector<std::chrono::steady_clock::time_point> returned(kSenders);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&, i] {
      results[i] = SendCommandAndWait(nullptr, page, "{\"method\":\"Page.enable\"}", page);
      returned[i] = std::chrono::steady_clock::now();
    });
  }
  // All 31 commands must be on the wire before the drop, so every sender is waiting when the
  // connection goes.
  ASSERT_TRUE(peer.WaitForFrames(kSenders));
  const auto closed = std::chrono::steady_clock::now();
  peer.Drop();
  for (auto& sender : senders) sender.join();
  for (int i = 0; i < kSenders; ++i) {
    EXPECT_EQ(results[i], kCommandNoReply);
    // Every sender must return within 3 seconds of the drop, far below the 30 s reply time-out.
    EXPECT_LT(returned[i] - closed, std::chrono::seconds(3));
  }
}

// The tag is placed last in params so TagsOfConsoleEvents can cut it out by its quotes.
std::string TaggedConsoleEvent(const std::string& tag) {
  return R"({"method":"Runtime.consoleAPICalled","params":{"type":"log","tag":")" + tag + R"("}})";
}

// The tags of the console events seen, in the order their routine ran.
std::vector<std::string> TagsOfConsoleEvents(Seen& console) {
  std::vector<std::string> tags;
  for (const auto& item : console.Items()) {
    const size_t at = item.find("\"tag\":\"");
    // Seven is the length of the "tag":" prefix. The tag runs from there to the next double quote.
    tags.push_back(item.substr(at + 7, item.find('"', at + 7) - at - 7));
  }
  return tags;
}

// A sender that waits on a quiet connection reads it itself: the console
// events before its reply run on its thread, in the order they came, the pool
// event among them still runs on the pool, and once the sender returned the
// connection's worker reads on, in order.
TEST_F(TransportTest, AWaitingSenderReadsItsConnectionInOrderAndHandsItBack) {
  FakePeer peer;
  // For each command the peer sends, in wire order: console .1, a pool-routed targetDestroyed,
  // console .2, the reply, then console .3.
  peer.SetResponder([](FakePeer& p, const std::string& payload) {
    const std::string id = std::to_string(ReplyIdFromRaw(payload));
    p.SendText(TaggedConsoleEvent(id + ".1"));
    p.SendText(R"({"method":"Target.targetDestroyed","params":{"targetId":")" + id + R"("}})");
    p.SendText(TaggedConsoleEvent(id + ".2"));
    p.SendText("{\"id\":" + id + ",\"result\":{}}");
    p.SendText(TaggedConsoleEvent(id + ".3"));
  });
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  std::vector<std::string> expected;
  for (int command = 0; command < 3; ++command) {
    // Waiting until nobody is receiving lets the sender find the connection quiet and read it
    // itself.
    ASSERT_TRUE(testing::WaitUntilReceivingIdle(page));
    ASSERT_EQ(SendCommandAndWait(nullptr, page, "{\"method\":\"Runtime.evaluate\"}", page),
              kCommandAnswered);
    // The id of the command just sent is read from the peer's last received frame.
    const std::string id = std::to_string(ReplyIdFromRaw(peer.Frames().back().payload));
    for (const char* place : {".1", ".2", ".3"}) expected.push_back(id + place);
    // The routines of the events before the reply ran before the sender returned.
    const size_t first = expected.size() - 3;
    // Both console events sent ahead of the reply must already be recorded when the send returns,
    // and on the sender's own thread.
    ASSERT_GE(console_.Items().size(), first + 2);
    EXPECT_EQ(console_.Thread(first), std::this_thread::get_id());
    EXPECT_EQ(console_.Thread(first + 1), std::this_thread::get_id());
    // Console .3 follows the reply, so it may run after the sender returned. The test waits for it
    // before the next command.
    ASSERT_TRUE(console_.WaitFor(expected.size()));
  }
  ASSERT_TRUE(peer.SendText(TaggedConsoleEvent("after")));
  expected.push_back("after");
  ASSERT_TRUE(console_.WaitFor(expected.size()));
  // Console routines across all commands and the final event ran in wire order, whichever thread
  // read them.
  EXPECT_EQ(TagsOfConsoleEvents(console_), expected);
  // After the last sender returned, the connection's worker takes the reading back, so "after"
  // runs elsewhere.
  EXPECT_NE(console_.Thread(expected.size() - 1), std::this_thread::get_id());
  ASSERT_TRUE(events_.WaitFor(3));
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(events_.Thread(i), std::this_thread::get_id());
}

// Several senders on one connection: the receiving passes between them and the
// connection's worker from command to command, and still every console event
// runs in the order the peer sent it, each sender gets its own reply, and the
// events the peer sent before a reply ran before its sender returned.
TEST_F(TransportTest, RepliesAndEventsKeepTheirOrderWhileTheReadingChangesHands) {
  gReplyTimeoutMs = 30000;
  FakePeer peer;
  std::mutex sentMutex;
  std::vector<std::string> sent;  // console tags in the order the peer sent them
  // The lock covers both recording a tag and writing its text, so sent matches the order on the
  // wire.
  peer.SetResponder([&](FakePeer& p, const std::string& payload) {
    const std::string id = std::to_string(ReplyIdFromRaw(payload));
    std::lock_guard<std::mutex> lock(sentMutex);
    sent.push_back(id + ".1");
    p.SendText(TaggedConsoleEvent(id + ".1"));
    p.SendText("{\"id\":" + id + ",\"result\":{\"n\":" + id + "}}");
    sent.push_back(id + ".2");
    p.SendText(TaggedConsoleEvent(id + ".2"));
  });
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  constexpr int kSenders = 4;
  constexpr int kCommandsEach = 30;
  std::vector<std::thread> senders;
  std::atomic<int> wrong{0};
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      for (int c = 0; c < kCommandsEach; ++c) {
        std::string reply;
        // A sender counts a failure if it is not answered, gets another sender's reply, or returns
        // before its own .1 console event has run. The .1 event was sent ahead of its reply.
        if (SendCommandAndWait(&reply, page, "{\"method\":\"Runtime.evaluate\"}", page) !=
            kCommandAnswered) {
          ++wrong;
          continue;
        }
        const std::string id = std::to_string(ReplyIdFromRaw(reply));
        const auto tags = TagsOfConsoleEvents(console_);
        if (reply.find("\"n\":" + id + "}") == std::string::npos ||
            std::find(tags.begin(), tags.end(), id + ".1") == tags.end()) {
          ++wrong;
        }
      }
    });
  }
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(wrong.load(), 0);
  // Two console events per command, 2 × 4 × 30 = 240, must all arrive before comparing orders.
  ASSERT_TRUE(console_.WaitFor(2 * kSenders * kCommandsEach));
  std::lock_guard<std::mutex> lock(sentMutex);
  // Order is judged against what the peer sent, not per sender, since the reading changes hands
  // between commands.
  EXPECT_EQ(TagsOfConsoleEvents(console_), sent);
}

// The ways a page can go while a sender reads its connection. LossName's table follows this order.
enum class Loss { kShutdown, kPeerDrops, kCloseFrame, kPurge, kDisconnect };

class SenderReadingItsConnection : public TransportTest,
                                   public ::testing::WithParamInterface<Loss> {};

// However its page goes while a sender reads the page's connection itself,
// the sender is released at once (the reply time-out is out of reach) with 1.
TEST_P(SenderReadingItsConnection, IsReleasedWhenThePageGoes) {
  // With the maximum time-out, only the page going away can end the sender's wait.
  gReplyTimeoutMs = std::numeric_limits<int32_t>::max();
  FakePeer peer;
  peer.SetResponder(nullptr);
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  ASSERT_TRUE(testing::WaitUntilReceivingIdle(page));
  int result = -1;
  std::thread::id senderThread;
  std::thread sender([&] {
    senderThread = std::this_thread::get_id();
    result = SendCommandAndWait(nullptr, page, "{\"method\":\"Page.enable\"}", page);
  });
  ASSERT_TRUE(peer.WaitForFrames(1));
  // The sender reads: the console event runs on its thread.
  ASSERT_TRUE(peer.SendText(TaggedConsoleEvent("probe")));
  ASSERT_TRUE(console_.WaitFor(1));
  // A console event routed on the sender's thread shows the sender is the one reading.
  EXPECT_EQ(console_.Thread(0), senderThread);
  switch (GetParam()) {
    case Loss::kShutdown:
      ShutdownDevToolsCore();
      break;
    case Loss::kPeerDrops:
      peer.Drop();
      break;
    case Loss::kCloseFrame:
      ASSERT_TRUE(peer.SendClose());
      break;
    case Loss::kPurge:
      PurgePageState(page);
      break;
    case Loss::kDisconnect:
      ASSERT_TRUE(AgentDisconnect(page));
      break;
  }
  sender.join();
  EXPECT_EQ(result, kCommandNoReply);
}

std::string LossName(const ::testing::TestParamInfo<Loss>& info) {
  static constexpr const char* kNames[] = {"Shutdown", "PeerDrops", "CloseFrame", "Purge",
                                           "Disconnect"};
  // Indexes the names by the enumerator's value, so both must stay in the same order.
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Losses, SenderReadingItsConnection,
                         ::testing::Values(Loss::kShutdown, Loss::kPeerDrops, Loss::kCloseFrame,
                                           Loss::kPurge, Loss::kDisconnect),
                         LossName);

// The pong the peer received for a ping, if any.
std::optional<testing::PeerFrame> PongOf(FakePeer& peer) {
  for (const auto& frame : peer.Frames()) {
    // Opcode 10 is the WebSocket pong; the first one the peer received is returned.
    if (frame.opcode == 10) return frame;
  }
  return std::nullopt;
}

TEST_F(TransportTest, FragmentedReplyArrivesWholeWithAPingBetweenItsFrames) {
  FakePeer peer;
  peer.SetResponder([](FakePeer& p, const std::string& payload) {
    const std::string id = std::to_string(ReplyIdFromRaw(payload));
    // A text frame with final=false opens the message. Opcode 0 frames continue it, and a ping
    // (opcode 9) sits between the pieces.
    p.SendFrame(1, "{\"id\":" + id + ",", /*final=*/false);
    p.SendFrame(9, "still there?");
    p.SendFrame(0, "\"result\":", false);
    p.SendFrame(0, "{\"a\":1}}", true);
  });
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  std::string reply;
  ASSERT_EQ(SendCommandAndWait(&reply, page, "{\"method\":\"Page.enable\"}", page),
            kCommandAnswered);
  const int64_t id = ReplyIdFromRaw(peer.Frames().at(0).payload);
  // The reply is the concatenation of the three data fragments. The ping's payload is not part of
  // it.
  EXPECT_EQ(reply, "{\"id\":" + std::to_string(id) + ",\"result\":{\"a\":1}}");
  ASSERT_TRUE(peer.WaitForFrames(2));
  const auto pong = PongOf(peer);
  ASSERT_TRUE(pong);
  // The pong echoes the ping's payload in a single final frame and is masked, as client frames
  // are.
  EXPECT_TRUE(pong->final);
  EXPECT_TRUE(pong->masked);
  EXPECT_EQ(pong->payload, "still there?");
}

TEST_F(TransportTest, ControlFramesAreNeverTakenAsMessages) {
  // The short time-out bounds the wait for a reply that must never be accepted.
  gReplyTimeoutMs = 800;
  FakePeer peer;
  // Ping and pong carry what would answer the command; neither may.
  peer.SetResponder([](FakePeer& p, const std::string& payload) {
    const std::string answer =
        "{\"id\":" + std::to_string(ReplyIdFromRaw(payload)) + ",\"result\":{}}";
    // A ping and then a pong, each carrying a valid answer. Control frames must not complete the
    // command, so the sender times out with no reply.
    p.SendFrame(9, answer);
    p.SendFrame(10, answer);
  });
  const int32_t page = testing::ConnectPage(peer.Port(), kPath);
  ASSERT_GT(page, 0);
  std::string reply;
  EXPECT_EQ(SendCommandAndWait(&reply, page, "{\"method\":\"Page.enable\"}", page),
            kCommandNoReply);
  EXPECT_EQ(reply, "");
  ASSERT_TRUE(peer.WaitForFrames(2));
  const auto pong = PongOf(peer);
  ASSERT_TRUE(pong);
  // Only the ping is answered: the pong sent back carries the ping's payload unchanged.
  EXPECT_EQ(pong->payload, "{\"id\":" + std::to_string(ReplyIdFromRaw(peer.Frames()[0].payload)) +
                               ",\"result\":{}}");
}

}  // namespace
}  // namespace devtools
