// Calls the routines that controllers registered for their page's events and,
// for the events that need an answer (dialogs, file choosers, debugger
// pauses), sends it. Each handler copies the page's row under its table's
// lock and calls the routine with no lock held, so a routine may register
// handlers itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devtools/core.h"

namespace devtools {

// The order of the routines in a WebSocketHandlerRow and a NetworkHandlerRow.
enum WebSocketEventKind : int32_t {
  kWebSocketClosed = 1,
  kWebSocketCreated = 2,
  kWebSocketFrameError = 3,
  kWebSocketFrameReceived = 4,
  kWebSocketFrameSent = 5,
  kWebSocketHandshakeResponse = 6,
  kWebSocketWillSendHandshake = 7,
};
enum NetworkEventKind : int32_t {
  kNetworkRequestWillBeSent = 1,
  kNetworkServedFromCache = 2,
  kNetworkResponseReceived = 3,
  kNetworkDataReceived = 4,
  kNetworkLoadingFinished = 5,
};

// From this browser major version on, a file chooser is answered with
// "DOM.setFileInputFiles".
inline constexpr int32_t kFileInputFilesMajorVersion = 80;

// On the receive thread; the message is parsed only when the page has a
// routine.
void DispatchConsoleEvent(const std::string& utf8Message, int32_t pageKey);
void DispatchDialogClosed(bool result, const std::string& userInput, int32_t connectionId,
                          int32_t pageKey);
void DispatchDialogOpening(bool hasBrowserHandler, const std::string& message,
                           const std::string& type, const std::string& url,
                           const std::string& defaultPrompt, int32_t connectionId, int32_t pageKey,
                           const std::string& sessionId);
void DispatchDownloadWillBegin(const std::string& frameId, const std::string& url,
                               int32_t connectionId, int32_t pageKey);
// The pause is resumed whether or not a routine ran.
void HandleDebuggerPaused(int32_t connectionId, int32_t pageKey, const std::string& hitBreakpointId,
                          const std::string& callFrameId, const std::string& sessionId);
void DispatchWebSocketEvent(int32_t kind, const std::string& requestId, int32_t opcode, bool mask,
                            const std::string& text, int32_t pageKey);
void HandleFileChooserLegacy(const std::string& mode, int32_t connectionId, int32_t pageKey,
                             const std::string& sessionId);
void HandleFileChooser(const std::string& mode, int32_t connectionId, int32_t pageKey,
                       const std::string& sessionId, int64_t backendNodeId);
void DispatchNetworkEvent(int32_t kind, const std::string& utf8Message, int32_t pageKey,
                          int32_t connectionId, const std::string& requestId,
                          const std::string& sessionId, int32_t encodedDataLength,
                          int32_t dataLength);
// After a frame stop has been logged.
void CallFrameStoppedRoutine(int64_t stopTimeMs, const std::string& frameKey, int32_t pageKey);

// Registration as both controllers do it: the page's row is replaced in its
// place, or the row appended.
template <typename Row>
void StoreHandlerRow(std::vector<Row>& table, platform::RecursiveLock& lock, Row row) {
  Row old;  // destroyed after the lock is left
  std::lock_guard<platform::RecursiveLock> guard(lock);
  for (auto& existing : table) {
    if (existing.pageKey == row.pageKey) {
      old = std::exchange(existing, std::move(row));
      return;
    }
  }
  table.push_back(std::move(row));
}

// Removes the page's row; false when it had none.
template <typename Row>
bool RemoveHandlerRow(std::vector<Row>& table, platform::RecursiveLock& lock, int32_t pageKey) {
  Row old;
  std::lock_guard<platform::RecursiveLock> guard(lock);
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->pageKey == pageKey) {
      old = std::move(*it);
      table.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace devtools
