#include "devtools/receive.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "devtools/core.h"
#include "devtools/dispatcher.h"
#include "devtools/message_kind.h"
#include "devtools/transport.h"

namespace devtools {
namespace {

constexpr int kPathTries = 3;
constexpr auto kPathRetryDelay = std::chrono::milliseconds(10);

constexpr int kContinuationOpcode = 0;
constexpr int kCloseOpcode = 8;
constexpr int kPingOpcode = 9;
constexpr int kPongOpcode = 10;

// A frame header may announce any length; room is made ahead for at most this
// much, the rest grows as the bytes really arrive.
constexpr uint64_t kMostReservedAhead = 16 * 1024 * 1024;

// What the receive path keeps of one connection between its events: the frame
// under way and the message being collected. Only the thread receiving the
// connection touches a state: its agent worker, or a sender that took the
// receiving while it waits (one at a time, the agent hands the receiving over
// between them); the map holding the states is shared by every connection's
// thread.
struct ReceiveState {
  int opcode = 0;  // of the frame under way
  bool final = false;
  // The data message being collected, or null when its page has no slot and
  // it is dropped; it leaves as the block the pool or the sender receives.
  std::unique_ptr<HeapBlock> message;
  int32_t pageKey = 0;  // the page the message is collected for
  std::string control;  // a control frame's payload, at most 125 bytes
};

std::mutex gStatesLock;
std::unordered_map<int32_t, std::unique_ptr<ReceiveState>> gStates;

// The connection's state, made on its first frame. The node stays where it
// is until the connection closes, so it is used without the lock.
ReceiveState& StateOf(int32_t connectionId) {
  std::lock_guard<std::mutex> lock(gStatesLock);
  auto& state = gStates[connectionId];
  if (!state) state = std::make_unique<ReceiveState>();
  return *state;
}

ReceiveState* FindState(int32_t connectionId) {
  std::lock_guard<std::mutex> lock(gStatesLock);
  const auto found = gStates.find(connectionId);
  return found == gStates.end() ? nullptr : found->second.get();
}

void ForgetState(int32_t connectionId) {
  std::unique_ptr<ReceiveState> gone;
  std::lock_guard<std::mutex> lock(gStatesLock);
  const auto found = gStates.find(connectionId);
  if (found == gStates.end()) return;
  gone = std::move(found->second);
  gStates.erase(found);
}

void MakeRoom(std::string& message, uint64_t more) {
  const size_t wanted = message.size() + static_cast<size_t>(std::min(more, kMostReservedAhead));
  // Doubling keeps a message of many fragments from being copied once per fragment.
  if (wanted > message.capacity()) message.reserve(std::max(wanted, 2 * message.capacity()));
}

// A whole message, classified by its first bytes: a reply goes to its sender
// from here (the sender never makes this thread wait), a console event runs
// here, other events go to the pool. "Here" is the thread receiving the
// connection: its agent worker, or a sender reading it while it waits.
void HandleMessage(int32_t connectionId, int32_t pageKey, std::unique_ptr<HeapBlock> message) {
  MessageKind kind = MessageKind::kEvent;
  switch (ClassifyMessage(*message)) {
    case ReceiveAction::kQueueReply: {
      const int64_t id = ReplyIdFromRaw(*message);
      HandOverReply(id, pageKey, std::move(message));
      return;
    }
    case ReceiveAction::kQueueErrorReply:
      kind = MessageKind::kErrorReply;
      break;
    case ReceiveAction::kQueueEvent:
      break;
    case ReceiveAction::kConsole:
      if (const auto& console = CurrentEventRoutes().console) console(*message, pageKey);
      return;
    case ReceiveAction::kDrop:
      return;
  }
  if (message->empty()) return;
  QueueForDispatch(connectionId, std::move(message),
                   std::make_unique<HeapBlock>(BuildDispatchKey(pageKey, connectionId, kind)));
}

}  // namespace

int SendUpgradeRequest(int32_t connectionId) {
  std::string path;
  for (int attempt = 0; attempt < kPathTries; ++attempt) {
    path = gPageConnections.PathForUpgrade(connectionId, attempt + 1 == kPathTries);
    if (!path.empty()) break;
    std::this_thread::sleep_for(kPathRetryDelay);
  }
  AgentSetConnectionExtra(connectionId, connectionId);
  if (!path.empty()) AgentSendUpgradeRequest(connectionId, path);
  return kAgentOk;
}

int ForgetClosedConnection(int32_t connectionId) {
  ForgetState(connectionId);
  gPageConnections.ForgetUnsentUpgrade(connectionId);
  const int32_t pageKey = AgentConnectionExtra(connectionId);
  const std::string path = gPageConnections.PathOf(connectionId);
  if (!path.empty() && pageKey > 0) {
    gPageConnections.RemoveByConnection(connectionId);
    PurgePageState(pageKey);
  }
  return kAgentOk;
}

int ReceiveFrameHeader(int32_t connectionId, bool final, int opcode, uint64_t bodyLength) {
  ReceiveState& state = StateOf(connectionId);
  state.opcode = opcode;
  state.final = final;
  if (opcode >= kCloseOpcode) {
    state.control.clear();
  } else if (opcode != kContinuationOpcode) {
    // A new message: collected only for a page that holds a slot.
    state.pageKey = AgentConnectionExtra(connectionId);
    state.message.reset();
    if (HasConnectionSlot(state.pageKey)) {
      state.message = std::make_unique<HeapBlock>();
      MakeRoom(*state.message, bodyLength);
    }
  } else if (state.message) {
    MakeRoom(*state.message, bodyLength);
  }
  return kAgentOk;
}

int ReceiveMessageBody(int32_t connectionId, const void* data, size_t length) {
  ReceiveState* state = FindState(connectionId);
  if (!state) return kAgentOk;
  const auto* bytes = static_cast<const char*>(data);
  if (state->opcode >= kCloseOpcode) {
    state->control.append(bytes, length);
  } else if (state->message) {
    state->message->append(bytes, length);
  }
  return kAgentOk;
}

int ReceiveMessageComplete(int32_t connectionId) {
  ReceiveState* state = FindState(connectionId);
  if (!state) return kAgentOk;
  switch (state->opcode) {
    case kCloseOpcode:
      return kAgentError;
    case kPingOpcode:
      AgentSendControlFrame(connectionId, kPongOpcode, state->control);
      return kAgentOk;
    case kPongOpcode:
      return kAgentOk;
    default:
      break;
  }
  // A fragment: the message goes on in the next continuation frame.
  if (!state->final || !state->message) return kAgentOk;
  HandleMessage(connectionId, state->pageKey, std::move(state->message));
  return kAgentOk;
}

void ForgetReceiveStates() {
  std::unordered_map<int32_t, std::unique_ptr<ReceiveState>> gone;
  std::lock_guard<std::mutex> lock(gStatesLock);
  gone.swap(gStates);
}

}  // namespace devtools
