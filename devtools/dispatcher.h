// The message dispatcher: runs on the pool's threads, hands each reply to the
// sender that waits for it and routes each event by its "method".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devtools/core.h"

namespace devtools {

// Where events go once the dispatcher has read their values. Each entry has
// the argument list of the handler it stands for; an empty entry means the
// event is not acted on. The console entry runs on the receive thread, every
// other one on a pool thread.
struct EventRoutes {
  // "Runtime.consoleAPICalled": the message's bytes as they arrived.
  std::function<void(const std::string& utf8Message, int32_t pageKey)> console;
  std::function<void(bool result, const std::string& userInput, int32_t connectionId,
                     int32_t pageKey)>
      dialogClosed;
  std::function<void(bool hasBrowserHandler, const std::string& message, const std::string& type,
                     const std::string& url, const std::string& defaultPrompt, int32_t connectionId,
                     int32_t pageKey, const std::string& sessionId)>
      dialogOpening;
  std::function<void(const std::string& targetId, int32_t pageKey)> forgetTarget;
  std::function<void(const std::string& sessionId, int32_t connectionId, int32_t pageKey,
                     const std::string& targetId, const std::string& targetType)>
      attachChildSession;
  std::function<void(const std::string& frameId, const std::string& url, int32_t connectionId,
                     int32_t pageKey)>
      downloadWillBegin;
  // "Runtime.executionContextCreated": the context id is written in decimal.
  std::function<void(int64_t contextId, const std::string& frameId, const std::string& sessionId,
                     int32_t pageKey)>
      contextCreated;
  std::function<void(const std::string& frameId, const std::string& sessionId, int32_t pageKey)>
      frameStoppedLoading;
  std::function<void(const std::string& frameId, int32_t pageKey)> frameStartedLoading;
  // The whole event serialised again as JSON text (code page 936).
  std::function<void(const std::string& eventText, int32_t connectionId, int32_t pageKey,
                     const std::string& sessionId)>
      requestIntercepted;
  std::function<void(int32_t connectionId, int32_t pageKey, const std::string& hitBreakpointId,
                     const std::string& callFrameId, const std::string& sessionId)>
      debuggerPaused;
  // Kinds 1 to 7: closed, created, frame error, frame received, frame sent,
  // handshake response, will send handshake. `text` is the url, the error
  // message, the payload or the JSON text the kind carries.
  std::function<void(int32_t kind, const std::string& requestId, int32_t opcode, bool mask,
                     const std::string& text, int32_t pageKey)>
      webSocketEvent;
  std::function<void(const std::string& mode, int32_t connectionId, int32_t pageKey,
                     const std::string& sessionId, int64_t backendNodeId)>
      fileChooser;
  std::function<void(const std::string& mode, int32_t connectionId, int32_t pageKey,
                     const std::string& sessionId)>
      fileChooserLegacy;
  // Kinds 1 to 5: will be sent, served from cache, response received, data
  // received, loading finished. `utf8Message` is the event as it arrived
  // (kinds 1 and 3 only).
  std::function<void(int32_t kind, const std::string& utf8Message, int32_t pageKey,
                     int32_t connectionId, const std::string& requestId,
                     const std::string& sessionId, int32_t encodedDataLength, int32_t dataLength)>
      networkEvent;
  std::function<void(const std::string& url, const std::string& windowName, int32_t connectionId,
                     int32_t pageKey)>
      windowOpen;
};

// The routes the core runs with: the core's own handlers.
EventRoutes DefaultEventRoutes();
// The routes in use; tests replace entries while no message is on its way.
EventRoutes& CurrentEventRoutes();

// Gives a reply to the sender waiting for `id` on the page whose connection
// received it: stored in its row under gPendingLock, the row's event set
// after the lock is let go (only while the sender still holds that event).
// False (and the block freed) when no row of that page has the id: another
// page's connection cannot answer a command it was never sent.
bool HandOverReply(int64_t id, int32_t pageKey, std::unique_ptr<HeapBlock> reply);
// The same for a reply that came from no connection (a test's stand-in for
// the wire): any page's row with the id takes it.
bool HandOverReply(int64_t id, std::unique_ptr<HeapBlock> reply);

// One queued message with its dispatch key; owns both.
void DispatchMessageBlocks(std::unique_ptr<HeapBlock> message, std::unique_ptr<HeapBlock> key);

// The pool's task for one queued message: its first parameter is the message
// block, its second the key block, both owned by the dispatcher from now on.
void DispatchDevToolsMessage(const HpSocketTask* task);

namespace detail {
// Runs between storing a reply and setting its sender's event; null: nothing.
void SetBeforeReplyWakeForTesting(void (*hook)());
}  // namespace detail

}  // namespace devtools
