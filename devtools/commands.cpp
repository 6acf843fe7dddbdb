// Sending commands: ids, pending replies, the wait for the reply.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "devtools/command_text.h"
#include "devtools/core.h"
#include "devtools/transport.h"
#include "foundation/event_pool.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"
#include "foundation/waits.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;
using Clock = std::chrono::steady_clock;

int64_t NextMessageId() {
  Guard guard(gMessageIdLock);
  return ++gNextMessageId;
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

int64_t MillisecondsUntil(Clock::time_point deadline) {
  // Rounded up: a wait never ends before its deadline.
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Waits until the reply's event is set or the reply time-out passed. Holding
// the connection's receiving, this thread reads the connection itself until
// then (its own reply sets the event on this thread), and gives it back before
// any plain wait: once the connection is closing, the close's purge sets the
// event.
void WaitForReply(const foundation::EventHandle& event, ConnectionReceive& receive) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ReadReplyTimeout());
  // On the window thread the user's close ends the wait: the program is ending.
  foundation::WaitWatch watch;
  bool ended = false;
  if (receive.Held()) {
    while (!event->IsSet()) {
      const int64_t left = std::min<int64_t>(MillisecondsUntil(deadline), INT32_MAX);
      if (left <= 0 || !receive.Receive(static_cast<int32_t>(watch.Stretch(left)))) break;
      ended = !event->IsSet() && watch.Ended();
      if (ended) break;
    }
    receive.Release();
  }
  while (!ended) {
    const int64_t left = MillisecondsUntil(deadline);
    if (left <= 0) break;
    if (foundation::EventPool::Wait(event, watch.Stretch(left)) != platform::kWaitTimeout) break;
    ended = watch.Ended();
  }
}

// The steps shared by the three forms; `buildText` turns the id into the text
// that goes on the wire.
template <typename BuildText>
int SendAndWait(std::string* reply, int32_t connectionId, int32_t pageKey, BuildText buildText) {
  if (reply) reply->clear();
  // Held to the end: a purge of the page must not close the event under us.
  std::shared_ptr<foundation::EventPool> events = FindConnectionSlot(pageKey).events;
  if (!events) return kCommandNotSent;
  foundation::EventHandle event = events->Acquire();
  if (!event) return kCommandNotSent;
  const int64_t id = NextMessageId();
  bool stopping = false;
  {
    // The row exists before the frame leaves, so a fast reply always finds it.
    // The shut-down wakes every row under this lock after clearing the flag:
    // a sender that still sees the core started is woken with the others.
    Guard guard(gPendingLock);
    gPendingReplies.push_back(
        PendingReply{id, nullptr, pageKey, event, foundation::EventPool::Generation(event)});
    stopping = !gCoreStarted;
  }
  bool sent = false;
  const std::string text = stopping ? std::string() : buildText(id);
  if (!text.empty()) {
    // Taken before the frame leaves, so that the reply cannot reach the
    // connection's worker first.
    ConnectionReceive receive(connectionId);
    if (AgentSendTextFrame(connectionId, text)) {
      sent = true;
      WaitForReply(event, receive);
    }
  }
  std::unique_ptr<HeapBlock> answer = TakePendingRow(id);
  events->Release(event);
  if (answer) {
    if (reply) *reply = std::move(*answer);
    return kCommandAnswered;
  }
  return sent ? kCommandNoReply : kCommandNotSent;
}

// "id" as the root's last member; the document keeps it.
std::string DocumentCommandText(foundation::JsonDocument& command, int64_t id) {
  command.AddMemberInt64("id", id, command.GetAllocator(), true);
  return Utf8ToEscapedAscii(command.ToText(true));
}

// Closes the caller's open root object with "id". The whole 64-bit id is
// written: a 32-bit one would stop matching its reply past 2^31 commands.
std::string WriterCommandText(foundation::JsonWriter& writer, foundation::JsonStringBuffer& buffer,
                              int64_t id) {
  writer.Key("id", true);
  writer.Int64(id);
  writer.EndObject(0);
  return Utf8ToEscapedAscii(buffer.GetString(true));
}

bool Post(int32_t connectionId, const std::string& text) {
  // Sent even when empty: the transport decides.
  return AgentSendTextFrame(connectionId, text);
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

int SendCommandAndWait(std::string* reply, int32_t connectionId, foundation::JsonDocument& command,
                       int32_t pageKey) {
  return SendAndWait(reply, connectionId, pageKey,
                     [&command](int64_t id) { return DocumentCommandText(command, id); });
}

int SendCommandAndWait(std::string* reply, int32_t connectionId, foundation::JsonWriter& writer,
                       foundation::JsonStringBuffer& buffer, int32_t pageKey) {
  return SendAndWait(reply, connectionId, pageKey, [&writer, &buffer](int64_t id) {
    return WriterCommandText(writer, buffer, id);
  });
}

bool PostCommand(foundation::JsonDocument& command, int32_t connectionId) {
  return Post(connectionId, DocumentCommandText(command, NextMessageId()));
}

bool PostCommand(foundation::JsonWriter& writer, foundation::JsonStringBuffer& buffer,
                 int32_t connectionId) {
  return Post(connectionId, WriterCommandText(writer, buffer, NextMessageId()));
}

}  // namespace devtools
