// Sending commands: ids, pending replies, the wait for the reply.
#include <mutex>

#include "devtools/command_text.h"
#include "devtools/core.h"
#include "devtools/transport.h"
#include "foundation/event_pool.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

int64_t NextMessageId() {
  Guard guard(gMessageIdLock);
  return ++gNextMessageId;
}

std::shared_ptr<foundation::EventPool> SlotEvents(int32_t pageKey) {
  if (pageKey == 0) return nullptr;
  Guard guard(gSlotLock);
  for (const auto& slot : gConnectionSlots) {
    if (slot.pageKey == pageKey) return slot.events;
  }
  return nullptr;
}

// Removes the sender's row and gives back its reply, if one was stored.
std::unique_ptr<HeapBlock> TakePendingRow(int64_t id) {
  std::unique_ptr<HeapBlock> reply;
  Guard guard(gPendingLock);
  for (auto it = gPendingReplies.begin(); it != gPendingReplies.end(); ++it) {
    if (it->messageId != id) continue;
    reply = std::move(it->reply);
    gPendingReplies.erase(it);
    break;
  }
  return reply;
}

// The steps shared by the three forms; `buildText` turns the id into the text
// that goes on the wire.
template <typename BuildText>
int SendAndWait(std::string* reply, int32_t connectionId, int32_t pageKey, BuildText buildText) {
  if (reply) reply->clear();
  // Held to the end: a purge of the page must not close the event under us.
  std::shared_ptr<foundation::EventPool> events = SlotEvents(pageKey);
  if (!events) return kCommandNotSent;
  foundation::EventHandle event = events->Acquire();
  if (!event) return kCommandNotSent;
  const int64_t id = NextMessageId();
  {
    // The row exists before the frame leaves, so a fast reply always finds it.
    Guard guard(gPendingLock);
    gPendingReplies.push_back(PendingReply{id, nullptr, pageKey, event});
  }
  bool sent = false;
  const std::string text = buildText(id);
  if (!text.empty() && AgentSendTextFrame(connectionId, text)) {
    sent = true;
    foundation::EventPool::Wait(event, ReadReplyTimeout());
  }
  std::unique_ptr<HeapBlock> answer = TakePendingRow(id);
  events->Release(event);
  if (answer) {
    if (reply) *reply = std::move(*answer);
    return kCommandAnswered;
  }
  return sent ? kCommandNoReply : kCommandNotSent;
}

}  // namespace

int32_t ReadReplyTimeout() {
  return gReplyTimeoutMs.load(std::memory_order_relaxed);
}

int SendCommandAndWait(std::string* reply, int32_t connectionId, std::string_view command,
                       int32_t pageKey) {
  return SendAndWait(reply, connectionId, pageKey,
                     [command](int64_t id) { return RawCommandText(command, id); });
}

}  // namespace devtools
