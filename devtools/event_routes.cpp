/*
 * Fills every field of an EventRoutes with the core's own handler for that event, and keeps the
 * single table that CurrentEventRoutes hands out by reference for the dispatcher and tests to
 * share.
 */
#include "devtools/child_sessions.h"
#include "devtools/contexts_frames.h"
#include "devtools/dispatcher.h"
#include "devtools/event_routines.h"
#include "devtools/interception.h"
#include "devtools/popup_windows.h"

namespace devtools {

EventRoutes DefaultEventRoutes() {
  EventRoutes routes;
  routes.console = DispatchConsoleEvent;
  routes.dialogClosed = DispatchDialogClosed;
  routes.dialogOpening = DispatchDialogOpening;
  routes.forgetTarget = ForgetTarget;
  routes.attachChildSession = AttachChildSession;
  routes.downloadWillBegin = DispatchDownloadWillBegin;
  routes.contextCreated = RecordContextCreated;
  routes.frameStoppedLoading = RecordFrameStoppedLoading;
  routes.frameStartedLoading = RecordFrameStartedLoading;
  routes.requestIntercepted = HandleRequestIntercepted;
  routes.debuggerPaused = HandleDebuggerPaused;
  routes.webSocketEvent = DispatchWebSocketEvent;
  routes.fileChooser = HandleFileChooser;
  routes.fileChooserLegacy = HandleFileChooserLegacy;
  routes.networkEvent = DispatchNetworkEvent;
  routes.windowOpen = HandleWindowOpen;
  return routes;
}

EventRoutes& CurrentEventRoutes() {
  // Built from DefaultEventRoutes on the first call, which the language runs once even across
  // threads; later calls return this same object, so assigning DefaultEventRoutes() to it restores
  // every default after a test.
  static EventRoutes routes = DefaultEventRoutes();
  return routes;
}

}  // namespace devtools
