// Registration of the routines the core calls for the page's events: one row
// per page and kind in the core's tables, under the page key of the
// connection the registration found.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devtools/core.h"
#include "devtools/event_routines.h"
#include "page/page_session.h"

namespace page {

namespace {

using devtools::HandlerRow;

// The page key is read after connecting: a reconnect gives a new one, and a
// row under the old key would never be reached.
template <typename Routine>
bool RegisterRoutine(PageSession& session, std::vector<HandlerRow<Routine>>& table,
                     platform::RecursiveLock& lock, Routine routine, std::string_view userText) {
  // Without a connection nothing is stored and the call returns false.
  if (!session.EnsureConnected()) return false;
  // Each row carries the routine, its own copy of the user text and the page key, and
  // StoreHandlerRow takes the given lock to store it.
  devtools::StoreHandlerRow(
      table, lock,
      HandlerRow<Routine>{std::move(routine), std::string(userText), session.Fields().pageKey});
  return true;
}

// Network and WebSocket rows: a row without any routine is removed.
template <typename Row>
bool RegisterRow(PageSession& session, std::vector<Row>& table, platform::RecursiveLock& lock,
                 Row row, bool anyRoutine) {
  // Registration fails before any table change when there is no connection.
  if (!session.EnsureConnected()) return false;
  // This overwrites the 0 the callers put in the row's page-key slot.
  row.pageKey = session.Fields().pageKey;
  // With no routine at all, the page's existing row is removed by page key instead of storing an
  // empty row.
  if (anyRoutine)
    devtools::StoreHandlerRow(table, lock, std::move(row));
  else
    devtools::RemoveHandlerRow(table, lock, row.pageKey);
  return true;
}

template <typename... Routines>
bool AnyOf(const Routines&... routines) {
  // The fold is true when at least one routine converts to true; AnyOf() with no routines would be
  // false.
  return (static_cast<bool>(routines) || ...);
}

}  // namespace

bool PageSession::RegisterConsoleHandler(devtools::ConsoleRoutine routine,
                                         std::string_view userText) {
  // Console, dialog, download, frame-stopped and file-chooser rows share gOptionsLock;
  // debugger-paused and interception rows each use their own lock.
  return RegisterRoutine(*this, devtools::gConsoleHandlers, devtools::gOptionsLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterDebuggerPausedHandler(devtools::DebuggerPausedRoutine routine,
                                                std::string_view userText) {
  return RegisterRoutine(*this, devtools::gDebuggerPausedHandlers, devtools::gDebuggerPausedLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterDialogOpeningHandler(devtools::DialogOpeningRoutine routine,
                                               std::string_view userText) {
  return RegisterRoutine(*this, devtools::gDialogOpeningHandlers, devtools::gOptionsLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterDialogClosedHandler(devtools::DialogClosedRoutine routine,
                                              std::string_view userText) {
  return RegisterRoutine(*this, devtools::gDialogClosedHandlers, devtools::gOptionsLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterDownloadHandler(devtools::DownloadWillBeginRoutine routine,
                                          std::string_view userText) {
  return RegisterRoutine(*this, devtools::gDownloadHandlers, devtools::gOptionsLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterFrameStoppedLoadingHandler(devtools::FrameStoppedRoutine routine,
                                                     std::string_view userText) {
  return RegisterRoutine(*this, devtools::gFrameStoppedHandlers, devtools::gOptionsLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterInterceptionHandler(devtools::InterceptionRoutine routine,
                                              std::string_view userText) {
  return RegisterRoutine(*this, devtools::gInterceptionHandlers, devtools::gInterceptionHandlerLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterFileChooserHandler(devtools::FileChooserRoutine routine,
                                             std::string_view userText) {
  return RegisterRoutine(*this, devtools::gFileChooserHandlers, devtools::gOptionsLock,
                         std::move(routine), userText);
}

bool PageSession::RegisterNetworkEventHandlers(
    devtools::RequestWillBeSentRoutine onRequestWillBeSent,
    devtools::ServedFromCacheRoutine onServedFromCache,
    devtools::ResponseReceivedRoutine onResponseReceived,
    devtools::DataReceivedRoutine onDataReceived,
    devtools::LoadingFinishedRoutine onLoadingFinished, std::string_view userText) {
  // If all five routines are empty, any is false and this page's network row is removed.
  const bool any = AnyOf(onRequestWillBeSent, onServedFromCache, onResponseReceived, onDataReceived,
                         onLoadingFinished);
  // The final 0 is a placeholder page key that RegisterRow replaces after connecting.
  return RegisterRow(
      *this, devtools::gNetworkHandlers, devtools::gNetworkHandlerLock,
      devtools::NetworkHandlerRow{std::move(onRequestWillBeSent), std::move(onServedFromCache),
                                  std::move(onResponseReceived), std::move(onDataReceived),
                                  std::move(onLoadingFinished), std::string(userText), 0},
      any);
}

bool PageSession::RegisterWebSocketEventHandlers(
    devtools::WebSocketClosedRoutine onClosed, devtools::WebSocketCreatedRoutine onCreated,
    devtools::WebSocketFrameErrorRoutine onFrameError,
    devtools::WebSocketFrameRoutine onFrameReceived, devtools::WebSocketFrameRoutine onFrameSent,
    devtools::WebSocketHandshakeRoutine onHandshakeResponse,
    devtools::WebSocketHandshakeRoutine onWillSendHandshake, std::string_view userText) {
  // As with network rows, seven empty routines remove this page's WebSocket row.
  const bool any = AnyOf(onClosed, onCreated, onFrameError, onFrameReceived, onFrameSent,
                         onHandshakeResponse, onWillSendHandshake);
  return RegisterRow(
      *this, devtools::gWebSocketHandlers, devtools::gWebSocketHandlerLock,
      devtools::WebSocketHandlerRow{std::move(onClosed), std::move(onCreated),
                                    std::move(onFrameError), std::move(onFrameReceived),
                                    std::move(onFrameSent), std::move(onHandshakeResponse),
                                    std::move(onWillSendHandshake), std::string(userText), 0},
      any);
}

}  // namespace page
