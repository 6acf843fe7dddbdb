/*
 * Turns the blocks queued on the thread pool into replies for waiting senders or into event
 * callbacks. DispatchDevToolsMessage takes ownership of a task's message and key blocks and drops
 * them once gCoreStarted is false. DispatchMessageBlocks splits the key into kind, page key and
 * connection id. Kinds "1" and "2" are replies: their id finds a row of gPendingReplies under
 * gPendingLock, the row receives the block and the sender's event is set. Any other kind is
 * parsed, and its "method" picks one routine of the current EventRoutes, which gets the values it
 * names.
 */
#include "devtools/dispatcher.h"

#include <atomic>
#include <mutex>

#include "devtools/message_kind.h"
#include "foundation/event_pool.h"
#include "foundation/json/json_document.h"

namespace devtools {
namespace {

using foundation::JsonDocument;
using Guard = std::lock_guard<platform::RecursiveLock>;

// Values of one parsed event; an absent value reads as "", false or 0.
class EventValues {
 public:
  // Holds only a reference, so the document must outlive it; in RouteEvent both are locals of the
  // same call.
  explicit EventValues(const JsonDocument& document) : document_(document) {}
  std::string Text(std::string_view pointer) const {
    return document_.GetValueByPointer(pointer).GetString();
  }
  bool Bool(std::string_view pointer) const {
    return document_.GetValueByPointer(pointer).GetBool();
  }
  int64_t Int64(std::string_view pointer) const {
    return document_.GetValueByPointer(pointer).GetInt64();
  }
  int32_t Int(std::string_view pointer) const {
    return document_.GetValueByPointer(pointer).GetInt();
  }
  std::string Json(std::string_view pointer) const {
    const auto value = document_.GetValueByPointer(pointer);
    // A pointer that finds no value gives "" rather than serialized text; otherwise the value,
    // object or array included, comes back as JSON text.
    return value.GetHandle() ? value.ToText() : std::string();
  }
  // Read from the message's top level, not from params; a message without it reads as "".
  std::string SessionId() const { return document_.FindMember("sessionId").GetString(); }

 private:
  const JsonDocument& document_;
};

// An unparsable error reply gives id 0, which StoreReply turns away.
int64_t ErrorReplyId(const std::string& message) {
  JsonDocument document;
  if (!document.Parse(message)) return 0;
  return document.FindMember("id").GetInt64();
}

// Each method reaches at most one routine. A route left unset drops its event, and a message that
// does not parse is dropped as well.
void RouteEvent(const std::string& message, int32_t pageKey, int32_t connectionId) {
  JsonDocument document;
  if (!document.Parse(message)) return;
  const std::string method = document.FindMember("method").GetString();
  const EventValues v(document);
  // The routes are fetched once, and every branch below uses that same set.
  const EventRoutes& routes = CurrentEventRoutes();

  // WebSocket kinds run from 1 (closed) to 7 (handshake request). Only the frame kinds 4 and 5
  // pass a real opcode and mask; the others pass 0 and false.
  auto webSocket = [&](int32_t kind, const std::string& text, int32_t opcode, bool mask) {
    if (routes.webSocketEvent) {
      routes.webSocketEvent(kind, v.Text("/params/requestId"), opcode, mask, text, pageKey);
    }
  };
  auto webSocketFrame = [&](int32_t kind) {
    webSocket(kind, v.Text("/params/response/payloadData"),
              static_cast<int32_t>(v.Int64("/params/response/opcode")),
              v.Bool("/params/response/mask"));
  };
  // Network kinds run from 1 to 5. Only 1 and 3 pass the whole message text. Kind 4 passes both
  // lengths, and kind 5 passes only the encoded one.
  auto network = [&](int32_t kind, const std::string& utf8Message, int32_t encodedDataLength,
                     int32_t dataLength) {
    if (routes.networkEvent) {
      routes.networkEvent(kind, utf8Message, pageKey, connectionId, v.Text("/params/requestId"),
                          v.SessionId(), encodedDataLength, dataLength);
    }
  };

  if (method == "Page.javascriptDialogClosed") {
    if (routes.dialogClosed) {
      routes.dialogClosed(v.Bool("/params/result"), v.Text("/params/userInput"), connectionId,
                          pageKey);
    }
  } else if (method == "Page.javascriptDialogOpening") {
    if (routes.dialogOpening) {
      routes.dialogOpening(v.Bool("/params/hasBrowserHandler"), v.Text("/params/message"),
                           v.Text("/params/type"), v.Text("/params/url"),
                           v.Text("/params/defaultPrompt"), connectionId, pageKey, v.SessionId());
    }
  } else if (method == "Target.targetDestroyed") {
    if (routes.forgetTarget) routes.forgetTarget(v.Text("/params/targetId"), pageKey);
  } else if (method == "Target.attachedToTarget") {
    if (routes.attachChildSession) {
      routes.attachChildSession(v.Text("/params/sessionId"), connectionId, pageKey,
                                v.Text("/params/targetInfo/targetId"),
                                v.Text("/params/targetInfo/type"));
    }
  } else if (method == "Page.downloadWillBegin") {
    if (routes.downloadWillBegin) {
      routes.downloadWillBegin(v.Text("/params/frameId"), v.Text("/params/url"), connectionId,
                               pageKey);
    }
  } else if (method == "Runtime.executionContextCreated") {
    if (routes.contextCreated) {
      routes.contextCreated(v.Int64("/params/context/id"),
                            v.Text("/params/context/auxData/frameId"), v.SessionId(), pageKey);
    }
  } else if (method == "Page.frameStoppedLoading") {
    if (routes.frameStoppedLoading) {
      routes.frameStoppedLoading(v.Text("/params/frameId"), v.SessionId(), pageKey);
    }
  } else if (method == "Page.frameStartedLoading") {
    if (routes.frameStartedLoading) routes.frameStartedLoading(v.Text("/params/frameId"), pageKey);
  } else if (method == "Fetch.requestPaused") {
    if (routes.requestIntercepted) {
      // The whole parsed document is passed on as text, not single values.
      routes.requestIntercepted(document.ToText(), connectionId, pageKey, v.SessionId());
    }
  } else if (method == "Debugger.paused") {
    if (routes.debuggerPaused) {
      // Only the first hit breakpoint and the top call frame are passed; when either is missing it
      // reads as "".
      routes.debuggerPaused(connectionId, pageKey, v.Text("/params/hitBreakpoints/0"),
                            v.Text("/params/callFrames/0/callFrameId"), v.SessionId());
    }
  } else if (method == "Network.webSocketClosed") {
    webSocket(1, std::string(), 0, false);
  } else if (method == "Network.webSocketCreated") {
    webSocket(2, v.Text("/params/url"), 0, false);
  } else if (method == "Network.webSocketFrameError") {
    webSocket(3, v.Text("/params/errorMessage"), 0, false);
  } else if (method == "Network.webSocketFrameReceived") {
    webSocketFrame(4);
  } else if (method == "Network.webSocketFrameSent") {
    webSocketFrame(5);
  } else if (method == "Network.webSocketHandshakeResponseReceived") {
    webSocket(6, v.Json("/params/response"), 0, false);
  } else if (method == "Network.webSocketWillSendHandshakeRequest") {
    webSocket(7, v.Json("/params/request"), 0, false);
  } else if (method == "Page.fileChooserOpened") {
    // From major version 80 on, the routine that also gets backendNodeId is used. While
    // gBrowserMajorVersion is still 0, the legacy routine gets the event.
    if (gBrowserMajorVersion >= 80) {
      if (routes.fileChooser) {
        routes.fileChooser(v.Text("/params/mode"), connectionId, pageKey, v.SessionId(),
                           v.Int64("/params/backendNodeId"));
      }
    } else if (routes.fileChooserLegacy) {
      routes.fileChooserLegacy(v.Text("/params/mode"), connectionId, pageKey, v.SessionId());
    }
  } else if (method == "Network.requestWillBeSent") {
    network(1, message, 0, 0);
  } else if (method == "Network.requestServedFromCache") {
    network(2, std::string(), 0, 0);
  } else if (method == "Network.responseReceived") {
    network(3, message, 0, 0);
  } else if (method == "Network.dataReceived") {
    network(4, std::string(), v.Int("/params/encodedDataLength"), v.Int("/params/dataLength"));
  } else if (method == "Network.loadingFinished") {
    network(5, std::string(), v.Int("/params/encodedDataLength"), 0);
  } else if (method == "Page.windowOpen") {
    if (routes.windowOpen) {
      routes.windowOpen(v.Text("/params/url"), v.Text("/params/windowName"), connectionId, pageKey);
    }
  }
  // Anything else, "Runtime.consoleAPICalled" included (run on the receive
  // thread), is not acted on here.
}

// As a page key, 0 turns off the page check in StoreReply.
constexpr int32_t kAnyPage = 0;

// Normally null, in which case StoreReply goes straight from storing the reply to setting the
// event; only the testing setter below changes it.
std::atomic<void (*)()> gBeforeReplyWake{nullptr};

// Only the first row with the id is looked at. If that row belongs to another page, for example id
// 42 arriving from page 3 for a row of page 5, the result is false and the reply block is freed on
// return.
bool StoreReply(int64_t id, int32_t pageKey, std::unique_ptr<HeapBlock> reply) {
  // An id of 0 or less is never stored, so a failed id read matches no row.
  if (id <= 0) return false;
  foundation::EventHandle event;
  uint64_t generation = 0;
  {
    Guard guard(gPendingLock);
    for (auto& row : gPendingReplies) {
      if (row.messageId != id) continue;
      if (pageKey != kAnyPage && row.pageKey != pageKey) return false;
      row.reply = std::move(reply);
      event = row.event;
      generation = row.eventGeneration;
      break;
    }
  }
  // No row has the id, because its sender already left or its row was purged: the reply is freed
  // here.
  if (!event) return false;
  if (const auto hook = gBeforeReplyWake.load()) hook();
  // Set once the lock is let go, so that the woken sender does not block on it
  // at once. By now the sender may have taken its reply and given the event
  // back (its wait timed out), and the pool may have handed the event to
  // another sender: the generation keeps this set from waking that one.
  // Left set: the sender resets it when it gives the event back.
  foundation::EventPool::SetIfGeneration(event, generation);
  return true;
}

}  // namespace

bool HandOverReply(int64_t id, int32_t pageKey, std::unique_ptr<HeapBlock> reply) {
  // A reply from a connection that carries no page matches nothing.
  return pageKey != kAnyPage && StoreReply(id, pageKey, std::move(reply));
}

// Matches a row of any page.
bool HandOverReply(int64_t id, std::unique_ptr<HeapBlock> reply) {
  return StoreReply(id, kAnyPage, std::move(reply));
}

void DispatchMessageBlocks(std::unique_ptr<HeapBlock> message, std::unique_ptr<HeapBlock> key) {
  if (!message || !key) return;
  const DispatchKeyParts parts = SplitDispatchKey(*key);
  key.reset();
  // Kind "1" has its id read by ReplyIdFromRaw and kind "2" by parsing its JSON; any other kind
  // counts as an event.
  if (parts.kind == "1") {
    const int64_t id = ReplyIdFromRaw(*message);
    HandOverReply(id, parts.pageKey, std::move(message));
  } else if (parts.kind == "2") {
    const int64_t id = ErrorReplyId(*message);
    HandOverReply(id, parts.pageKey, std::move(message));
  } else {
    // The message block stays owned here and is freed when this call returns.
    RouteEvent(*message, parts.pageKey, parts.connectionId);
  }
}

namespace detail {
void SetBeforeReplyWakeForTesting(void (*hook)()) {
  gBeforeReplyWake = hook;
}
}  // namespace detail

void DispatchDevToolsMessage(const HpSocketTask* task) {
  HpSocketTask copy{};
  // If the task cannot be copied, nothing is taken over.
  if (!HpThreadPool::CopyTask(task, copy)) return;
  // Both blocks are owned from here on, so they are freed on every path below, including the early
  // return during shut-down.
  std::unique_ptr<HeapBlock> message(reinterpret_cast<HeapBlock*>(copy.wparam));
  std::unique_ptr<HeapBlock> key(reinterpret_cast<HeapBlock*>(copy.lparam));
  // Once the shut-down began, what is still queued is only freed: the pool's
  // stop then ends at once however far a flooding page ran ahead of it.
  if (!gCoreStarted) return;
  DispatchMessageBlocks(std::move(message), std::move(key));
}

}  // namespace devtools
