#include "devtools/receive.h"

#include <chrono>

#include <thread>

#include "devtools/core.h"
#include "devtools/dispatcher.h"
#include "devtools/message_kind.h"
#include "devtools/transport.h"
#include "foundation/byte_buffer.h"

namespace devtools {
namespace {

constexpr int kPathTries = 3;
constexpr auto kPathRetryDelay = std::chrono::milliseconds(10);
constexpr int kCloseOpcode = 8;

}  // namespace

int SendUpgradeRequest(int32_t connectionId) {
  std::string path;
  for (int attempt = 0; attempt < kPathTries; ++attempt) {
    path = gPageConnections.PathOf(connectionId);
    if (!path.empty()) break;
    std::this_thread::sleep_for(kPathRetryDelay);
  }
  AgentSetConnectionExtra(connectionId, connectionId);
  if (!path.empty()) AgentSendUpgradeRequest(connectionId, path);
  return kAgentOk;
}

int ForgetClosedConnection(int32_t connectionId) {
  const int32_t pageKey = AgentConnectionExtra(connectionId);
  const std::string path = gPageConnections.PathOf(connectionId);
  if (!path.empty() && pageKey > 0) {
    gPageConnections.RemoveByConnection(connectionId);
    PurgePageState(pageKey);
  }
  return kAgentOk;
}

int ReceiveMessageBody(int32_t connectionId, const void* data, size_t length) {
  if (auto buffer = FindConnectionSlot(AgentConnectionExtra(connectionId)).receiveBuffer)
    buffer->Append(data, length);
  return kAgentOk;
}

int ReceiveMessageComplete(int32_t connectionId) {
  const int32_t pageKey = AgentConnectionExtra(connectionId);
  std::string message;
  if (auto buffer = FindConnectionSlot(pageKey).receiveBuffer) {
    message = buffer->ToBytes();
    buffer->Free();
  }
  MessageKind kind = MessageKind::kEvent;
  switch (ClassifyMessage(message)) {
    case ReceiveAction::kQueueReply:
      kind = MessageKind::kReply;
      break;
    case ReceiveAction::kQueueErrorReply:
      kind = MessageKind::kErrorReply;
      break;
    case ReceiveAction::kQueueEvent:
      break;
    case ReceiveAction::kConsole:
      if (const auto& console = CurrentEventRoutes().console) console(message, pageKey);
      message.clear();
      break;
    case ReceiveAction::kDrop:
      message.clear();
      break;
  }
  if (!message.empty()) {
    QueueForDispatch(connectionId, std::make_unique<HeapBlock>(std::move(message)),
                     std::make_unique<HeapBlock>(BuildDispatchKey(pageKey, connectionId, kind)));
  }
  int opcode = 0;
  if (AgentWsMessageOpcode(connectionId, opcode) && opcode == kCloseOpcode) return kAgentError;
  return kAgentOk;
}

}  // namespace devtools
