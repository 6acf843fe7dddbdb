#include "devtools/dispatcher.h"

#include <mutex>

#include "devtools/message_kind.h"
#include "foundation/event_pool.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

}  // namespace

bool HandOverReply(int64_t id, std::unique_ptr<HeapBlock> reply) {
  if (id <= 0) return false;
  Guard guard(gPendingLock);
  for (auto& row : gPendingReplies) {
    if (row.messageId != id) continue;
    row.reply = std::move(reply);
    // Left set: the sender resets it when it gives the event back.
    foundation::EventPool::Set(row.event);
    return true;
  }
  return false;
}

void DispatchMessageBlocks(std::unique_ptr<HeapBlock> message, std::unique_ptr<HeapBlock> key) {
  if (!message || !key) return;
  const DispatchKeyParts parts = SplitDispatchKey(*key);
  key.reset();
  if (parts.kind == "1") {
    const int64_t id = ReplyIdFromRaw(*message);
    HandOverReply(id, std::move(message));
    return;
  }
  if (parts.kind == "2") {
    // error replies: id read once the JSON handles are in
    return;
  }
  // events: routed once the JSON handles are in
}

}  // namespace devtools
