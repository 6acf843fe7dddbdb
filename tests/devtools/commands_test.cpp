/*
 * Tests the core's command path with the frame sink replaced by Wire. Wire records every payload
 * and can answer at once through HandOverReply. Each test claims a receive slot for kPage, calls
 * SendCommandAndWait or PostCommand, and checks the result code, the reply text, the ids on the
 * wire, and that the pending-reply table is empty afterwards. The concurrency tests block senders
 * and feed replies through DispatchMessageBlocks or HandOverReply. HeldWake pauses a hand-over
 * between storing a reply and waking its sender, to show that a pooled event reused by a later
 * sender is never set by the earlier reply.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core_fixture.h"
#include "devtools/core.h"
#include "devtools/dispatcher.h"
#include "devtools/message_kind.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace devtools {
namespace {

using testing::CoreTest;
using Clock = std::chrono::steady_clock;

using testing::kPage;
constexpr std::string_view kEnable = "{\"method\":\"Page.enable\"}";

// The command's id wherever its member stands.
int64_t IdOf(std::string_view payload) {
  // rfind takes the last "id": key, so an id placed first or last is found; the 5 skips the key's
  // length. A payload with no key gives 0.
  const size_t at = payload.rfind("\"id\":");
  return at == std::string_view::npos ? 0 : LeadingInt64(payload.substr(at + 5));
}

// Records what the core sends; optionally answers at once, before the sender
// begins to wait.
class Wire {
 public:
  // answerAtOnce hands the reply over from inside the sink, so the reply is stored before the
  // sender starts to wait. accept is the sink's return value, which lets a test stand for a
  // refused frame.
  explicit Wire(bool answerAtOnce = false, bool accept = true) {
    detail::SetFrameSinkForTesting([this, answerAtOnce, accept](int32_t, std::string_view payload) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        payloads_.emplace_back(payload);
      }
      changed_.notify_all();
      if (answerAtOnce) {
        HandOverReply(IdOf(payload), std::make_unique<HeapBlock>(Answer(payload)));
      }
      return accept;
    });
  }
  static std::string Answer(std::string_view payload) {
    // The answer echoes the payload's id and carries an escaped string, so a test can compare the
    // whole reply text.
    return "{\"id\":" + std::to_string(IdOf(payload)) + ",\"result\":{\"v\":\"\\u4e2d\"}}";
  }
  // Waits up to 20 s for at least count payloads and returns false on time-out.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return payloads_.size() >= count; });
  }
  std::vector<std::string> Payloads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> payloads_;
};

// Reads the pending-reply table under its lock. Tests expect it to be empty once every sender has
// returned.
size_t PendingRows() {
  std::lock_guard<platform::RecursiveLock> lock(gPendingLock);
  return gPendingReplies.size();
}

TEST_F(CoreTest, ReplyStoredBeforeTheWaitIsFoundAtOnce) {
  // The time-out is long, so only a reply stored before the wait can make the call return within
  // the 10 s checked below.
  gReplyTimeoutMs = 30000;
  Wire wire(/*answerAtOnce=*/true);
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  std::string reply = "stale";
  const auto start = Clock::now();
  EXPECT_EQ(SendCommandAndWait(&reply, 3, kEnable, kPage), kCommandAnswered);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  const auto payloads = wire.Payloads();
  ASSERT_EQ(payloads.size(), 1u);
  // The "stale" value is replaced by the exact reply text.
  EXPECT_EQ(reply, Wire::Answer(payloads[0]));
  EXPECT_EQ(PendingRows(), 0u);
}

TEST_F(CoreTest, ConsecutiveCommandsTakeConsecutiveIds) {
  Wire wire(true);
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  ASSERT_EQ(SendCommandAndWait(nullptr, 3, kEnable, kPage), kCommandAnswered);
  ASSERT_EQ(SendCommandAndWait(nullptr, 3, kEnable, kPage), kCommandAnswered);
  const auto payloads = wire.Payloads();
  ASSERT_EQ(payloads.size(), 2u);
  // Text commands put the id first, so ReplyIdFromRaw reads it. Each new command takes the next
  // id.
  const int64_t first = ReplyIdFromRaw(payloads[0]);
  EXPECT_GT(first, 0);
  EXPECT_EQ(ReplyIdFromRaw(payloads[1]), first + 1);
  EXPECT_EQ(payloads[0], "{\"id\":" + std::to_string(first) + ",\"method\":\"Page.enable\"}");
}

TEST_F(CoreTest, NoReplyGivesOneAfterTheTimeOutAndALateReplyIsFreed) {
  Wire wire;
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  std::string reply = "stale";
  const auto start = Clock::now();
  EXPECT_EQ(SendCommandAndWait(&reply, 3, kEnable, kPage), kCommandNoReply);
  // Uses the fixture's short reply time-out; the 20 ms allows for clock granularity.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(testing::kShortReplyTimeoutMs - 20));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(PendingRows(), 0u);
  const int64_t id = ReplyIdFromRaw(wire.Payloads().at(0));
  // The row was removed at time-out, so the late reply finds no owner. HandOverReply returns
  // false, and nothing is left in the table.
  EXPECT_FALSE(HandOverReply(id, std::make_unique<HeapBlock>("{\"id\":1,\"result\":{}}")));
  EXPECT_EQ(PendingRows(), 0u);
}

TEST_F(CoreTest, NothingIsSentWithoutASlotOrText) {
  Wire wire;
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  // Page key 0, the unclaimed key 999 and empty text each give kCommandNotSent. Nothing reaches
  // the wire.
  EXPECT_EQ(SendCommandAndWait(nullptr, 3, kEnable, 0), kCommandNotSent);
  EXPECT_EQ(SendCommandAndWait(nullptr, 3, kEnable, 999), kCommandNotSent);
  EXPECT_EQ(SendCommandAndWait(nullptr, 3, "", kPage), kCommandNotSent);
  EXPECT_TRUE(wire.Payloads().empty());
  EXPECT_EQ(PendingRows(), 0u);
}

TEST_F(CoreTest, RefusedFrameGivesZero) {
  // The sink returns false, so the command counts as not sent and its row does not outlive the
  // call.
  Wire wire(false, /*accept=*/false);
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  EXPECT_EQ(SendCommandAndWait(nullptr, 3, kEnable, kPage), kCommandNotSent);
  EXPECT_EQ(PendingRows(), 0u);
}

TEST_F(CoreTest, ThirtyOneConcurrentWaitsOnOnePageAreAllAnswered) {
  gReplyTimeoutMs = 30000;
  Wire wire;
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  constexpr int kSenders = 31;  // one more than the slot's pooled events
  std::vector<int> results(kSenders, -1);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&, i] { results[i] = SendCommandAndWait(nullptr, 3, kEnable, kPage); });
  }
  // Every sender waits before any reply arrives; answered in reverse order.
  ASSERT_TRUE(wire.WaitFor(kSenders));
  auto payloads = wire.Payloads();
  for (auto it = payloads.rbegin(); it != payloads.rend(); ++it) {
    // Replies come through the dispatcher with a kReply key for kPage, as if from the network, and
    // in reverse order. Each reply must therefore find its row by id, not by position.
    DispatchMessageBlocks(
        std::make_unique<HeapBlock>(Wire::Answer(*it)),
        std::make_unique<HeapBlock>(BuildDispatchKey(kPage, 3, MessageKind::kReply)));
  }
  for (auto& sender : senders) sender.join();
  for (int result : results) EXPECT_EQ(result, kCommandAnswered);
  EXPECT_EQ(PendingRows(), 0u);
}

TEST_F(CoreTest, SenderOnAPurgedPageReturnsOne) {
  // A shorter time-out bounds the test's run time if the purge did not wake the sender.
  gReplyTimeoutMs = 1500;
  Wire wire;
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  int result = -1;
  std::thread sender([&] { result = SendCommandAndWait(nullptr, 3, kEnable, kPage); });
  ASSERT_TRUE(wire.WaitFor(1));
  // Purging kPage while the sender waits makes it return kCommandNoReply and leaves no row.
  PurgePageState(kPage);
  sender.join();
  EXPECT_EQ(result, kCommandNoReply);
  EXPECT_EQ(PendingRows(), 0u);
}

// Holds a reply's hand-over between storing the reply and waking its sender.
class HeldWake {
 public:
  // The hook is a plain function, so it reaches this object through the static current_. Only one
  // HeldWake can be active at a time.
  HeldWake() {
    current_ = this;
    detail::SetBeforeReplyWakeForTesting(&Hold);
  }
  // Releases any held hand-over before clearing current_, so the hook thread is not left blocked.
  ~HeldWake() {
    detail::SetBeforeReplyWakeForTesting(nullptr);
    LetGo();
    current_ = nullptr;
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
  }
  void LetGo() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      letGo_ = true;
    }
    changed_.notify_all();
  }

 private:
  // Runs on the hand-over thread. It sets held_, wakes WaitHeld, and then blocks until LetGo.
  static void Hold() {
    HeldWake& self = *current_;
    // Only the first hand-over is held.
    detail::SetBeforeReplyWakeForTesting(nullptr);
    std::unique_lock<std::mutex> lock(self.mutex_);
    self.held_ = true;
    self.changed_.notify_all();
    self.changed_.wait(lock, [&] { return self.letGo_; });
  }

  static inline HeldWake* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool letGo_ = false;
};

// The row of the command with `id`: its event and whether that is set; null
// when the row is gone.
std::optional<std::pair<platform::Event*, bool>> RowEvent(int64_t id) {
  std::lock_guard<platform::RecursiveLock> lock(gPendingLock);
  for (const auto& row : gPendingReplies) {
    // IsSet is read under gPendingLock, so the pair describes the row at one moment.
    if (row.messageId == id) return std::make_pair(row.event.get(), row.event->IsSet());
  }
  return std::nullopt;
}

// The first sender's reply is stored, but before its event is set the sender
// leaves (woken another way) and its pooled event goes to a second sender.
// The held set of the first reply must not reach the second sender.
TEST_F(CoreTest, ALateWakeNeverReachesTheNextHolderOfTheEvent) {
  gReplyTimeoutMs = 30000;
  Wire wire;
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  // A sender started, with its command once that is on the wire.
  struct Sender {
    std::thread thread;
    int result = -1;
    std::string reply;
    std::string payload;
  };
  size_t sent = 0;
  auto start = [&](Sender& sender) {
    sender.thread = std::thread(
        [&sender] { sender.result = SendCommandAndWait(&sender.reply, 3, kEnable, kPage); });
    EXPECT_TRUE(wire.WaitFor(++sent));
    sender.payload = wire.Payloads().back();
  };
  Sender first;
  start(first);
  // The event pointer is kept so the second sender's row can be compared with it.
  const auto firstRow = RowEvent(IdOf(first.payload));
  ASSERT_TRUE(firstRow);

  HeldWake held;
  // Runs on its own thread because the hook blocks inside HandOverReply until LetGo.
  std::thread handOver([&] {
    HandOverReply(IdOf(first.payload), std::make_unique<HeapBlock>(Wire::Answer(first.payload)));
  });
  ASSERT_TRUE(held.WaitHeld());
  WakePendingSenders();  // as a purge or the shut-down would
  first.thread.join();
  // The first sender returns answered even though the hand-over never set its event, because the
  // reply was already stored when the sender was woken.
  EXPECT_EQ(first.result, kCommandAnswered);
  EXPECT_EQ(first.reply, Wire::Answer(first.payload));

  Sender second;
  start(second);
  const auto secondRow = RowEvent(IdOf(second.payload));
  ASSERT_TRUE(secondRow);
  ASSERT_EQ(secondRow->first, firstRow->first) << "the pool hands the same event on";

  // The released hand-over now finishes for the first command, whose pooled event the second
  // sender is waiting on.
  held.LetGo();
  handOver.join();
  const auto afterLateWake = RowEvent(IdOf(second.payload));
  // The second sender must still be waiting, with its row present and its event not set.
  EXPECT_TRUE(afterLateWake) << "the second sender left without its reply";
  EXPECT_FALSE(afterLateWake && afterLateWake->second) << "the second sender's event was set";

  // Only the second command's own reply ends its wait.
  HandOverReply(IdOf(second.payload), std::make_unique<HeapBlock>(Wire::Answer(second.payload)));
  second.thread.join();
  EXPECT_EQ(second.result, kCommandAnswered);
  EXPECT_EQ(second.reply, Wire::Answer(second.payload));
}

// The document and writer forms append the id after the last member, unlike raw text, and they
// also escape non-ASCII input.
TEST_F(CoreTest, DocumentAndWriterFormsPutTheIdLast) {
  Wire wire(true);
  ASSERT_TRUE(ClaimConnectionSlot(kPage));

  foundation::JsonDocument document;
  ASSERT_TRUE(document.Parse(
      "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'\xD6\xD0'\"}}"));
  std::string reply;
  ASSERT_EQ(SendCommandAndWait(&reply, 3, document, kPage), kCommandAnswered);

  foundation::JsonStringBuffer buffer;
  foundation::JsonWriter writer;
  ASSERT_TRUE(buffer.Create());
  ASSERT_TRUE(writer.Create(buffer));
  writer.StartObject();
  writer.Key("method");
  writer.String("Emulation.setCPUThrottlingRate");
  writer.Key("sessionId");
  writer.String("S\xCE\xC4");
  writer.Key("params");
  writer.StartObject();
  writer.Key("rate");
  writer.Int(2);
  writer.EndObject();
  // The writer's outer object is still open here. The expected payload shows the id added and the
  // object closed after params.
  ASSERT_EQ(SendCommandAndWait(&reply, 3, writer, buffer, kPage), kCommandAnswered);

  const auto payloads = wire.Payloads();
  ASSERT_EQ(payloads.size(), 2u);
  // The two sends take consecutive ids, so the second is id + 1.
  const int64_t id = IdOf(payloads[0]);
  EXPECT_EQ(payloads[0],
            "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"'\\u4e2d'\"},\"id\":" +
                std::to_string(id) + "}");
  EXPECT_EQ(payloads[1],
            "{\"method\":\"Emulation.setCPUThrottlingRate\",\"sessionId\":\"S\\u6587\","
            "\"params\":{\"rate\":2},\"id\":" +
                std::to_string(id + 1) + "}");
}

TEST_F(CoreTest, PostedAndSentCommandsShareOneCounter) {
  Wire wire(true);
  ASSERT_TRUE(ClaimConnectionSlot(kPage));
  foundation::JsonDocument document;
  ASSERT_TRUE(document.Parse("{\"method\":\"Input.dispatchKeyEvent\"}"));
  EXPECT_TRUE(PostCommand(document, 3));  // no slot, row or page key involved
  EXPECT_EQ(PendingRows(), 0u);
  ASSERT_EQ(SendCommandAndWait(nullptr, 3, kEnable, kPage), kCommandAnswered);
  const auto payloads = wire.Payloads();
  ASSERT_EQ(payloads.size(), 2u);
  // A post and a send draw ids from one counter, so their ids differ by exactly one.
  EXPECT_EQ(IdOf(payloads[1]), IdOf(payloads[0]) + 1);
  // The transport refusing the frame is the post's result.
  Wire refusing(false, false);
  EXPECT_FALSE(PostCommand(document, 3));
}

}  // namespace
}  // namespace devtools
