// The DevTools client of one page target, shared by PageController and
// BrowserController: its fields, binding, connection, the sending conventions
// and every page operation both controllers offer. Each family of operations
// lives in a .cpp of its own; PageController and BrowserController add only
// the operations in which they differ.
//
// The fields are guarded by a per-object lock: gBrowser is used from the
// window, launch and work threads while binds replace its texts. The lock is
// only held to copy or change fields, never across a wait or a send; a
// connect in progress is a state of the object, not a held lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "page/network_commands.h"
#include "page/session_command.h"
#include "page/session_types.h"

namespace devtools {
struct OverrideRecord;
}  // namespace devtools

namespace foundation {
class JsonDocument;
class JsonStringBuffer;
class JsonWriter;
}  // namespace foundation

namespace page {

class MessageWriter;

// The fields of every controller, in their order.
struct PageControllerFields {
  std::string webSocketUrl;  // empty: not bound
  int32_t connectionId = 0;  // the page WebSocket's transport connection; 0: none
  std::string targetId;
  int32_t pageKey = 0;  // names the page's slot and rows in the core; 0: none
  std::string jsonListUrl;
  std::string title;
  std::string url;
  std::string type;
  std::string description;
  int32_t freshBind = 0;  // 1 after a bind until Navigate or Reload
  int32_t connected = 0;
  std::string hostPort;
  int32_t selectorMode = 0;  // a SelectorMode
  int32_t sessionReady = 0;
};

class PageSession {
 public:
  PageSession() = default;
  virtual ~PageSession() = default;
  // A copy is a second controller of the same connection.
  PageSession(const PageSession& other);
  PageSession& operator=(const PageSession& other);

  // A consistent copy of every field.
  PageControllerFields Fields() const;

  // --- Binding and target description (session_binding.cpp)
  void BindToWebSocketUrl(std::string_view url);
  bool BindToTarget(int32_t port, std::string_view targetId);
  bool SwitchTarget(std::string_view targetId);
  int32_t GetPort() const;
  bool SetSingleTabMode(bool on = false);
  bool IsPageAlive() const;
  void FetchBrowserVersion();
  void RefreshTargetInfo();
  std::string GetTitle();
  std::string GetUrl();
  std::string GetTargetType();
  std::string GetDescription();

  // --- Connection (session_connection.cpp)
  // One connect per object at a time. A caller that finds another thread
  // connecting waits for its outcome (running the window's events on the
  // window thread) and returns it; a call made beneath this thread's own
  // connect, by a window event its wait ran, returns false at once. A
  // connection that another controller (or the object this one was copied
  // from) still opens is taken up only once ready: the caller waits for it in
  // the same way, at most as long as its opener may take, and opens one of
  // its own when it failed.
  bool EnsureConnected();
  bool Connect() { return EnsureConnected(); }
  void Release();
  int32_t GetConnectionState() const;
  bool Disconnect();
  int32_t GetAgentConnectionCount() const;
  // True once nothing this object waits for can come any more: it had a
  // connection to its page, that connection has closed, and the browser no
  // longer lists the page or no longer answers on its port. Every wait of the
  // page ends when it finds the page gone. Asks the browser only while the
  // connection is down; a slow page whose connection stays open is never gone.
  bool IsPageGone() const;

  // --- Script evaluation (evaluation.cpp)
  int32_t Evaluate(std::string_view script, std::string_view frameHandle = {},
                   EvaluateResult* result = nullptr, bool scriptIsUtf8 = false,
                   bool resultAsUtf8 = false);
  std::string EvaluateToText(std::string_view script, std::string_view frameHandle = {},
                             bool scriptIsUtf8 = false, bool resultAsUtf8 = false);
  std::string EvaluateToJson(std::string_view script, std::string_view frameHandle = {},
                             bool scriptIsUtf8 = false, bool resultAsUtf8 = false);

  // --- Raw commands and browser close (raw_commands.cpp)
  // `isUtf8` says how the command is written; the answer is the browser's
  // whole message as received (UTF-8), or empty.
  std::string SendRawCommand(std::string_view command, bool isUtf8 = false);
  bool PostRawCommand(std::string_view command, bool isUtf8 = false);
  bool CloseBrowser();

  // --- Navigation, load waits, history, location and title
  // (navigation.cpp, history.cpp, location_title.cpp)
  bool StopLoading();
  // Reloads instead when the page already shows exactly `url`.
  bool Navigate(std::string_view url, std::string_view referrer = {});
  // Only an ignoreCache of exactly 1 bypasses the cache.
  bool Reload(int32_t ignoreCache = 0);
  // True once a new document and all its frames are complete; 0 means 5000 ms.
  bool WaitForLoad(int32_t timeoutMs = 0);
  // Drops this page's frame-load and context rows; with keepListed, only
  // those of frames not in `frames`.
  void PruneFrameCaches(const std::vector<FrameRecord>& frames, bool keepListed);
  // Attaches the contexts, then asks every frame's ready state.
  bool AreAllFramesComplete(std::vector<FrameRecord>& frames);
  // Whether the frame's newest logged stop is later than `sinceMs` (PerfCounterMs).
  bool HasFrameStoppedLoadingSince(std::string_view frameKey, int64_t sinceMs);
  bool GoBack();
  bool GoForward();
  bool BringToFront();
  int32_t GetNavigationHistory(std::vector<NavigationEntry>& entries, bool rawUtf8 = false);
  bool NavigateToHistoryEntry(int32_t entryId);
  std::string GetLocationHref(std::string_view frameHandle = {}, bool rawUtf8 = false);
  std::string GetDocumentDomain(std::string_view frameHandle = {}, bool rawUtf8 = false);
  std::string GetDocumentTitle(bool rawUtf8 = false);
  // The text travels as a JavaScript string literal; `isUtf8` says it is UTF-8.
  bool SetLocationHref(std::string_view address, bool isUtf8 = false);
  bool SetDocumentTitle(std::string_view title, bool isUtf8 = false);

  // --- Frames and frame waits
  // (frames.cpp, frame_waits.cpp, resource_tree.cpp)
  // Six empty texts on failure.
  FrameRecord GetMainFrame();
  // The main frame, its nested frames, then the out-of-process frames of
  // each iframe target, contexts attached; their number.
  int32_t ListFrames(std::vector<FrameRecord>& frames);
  // 1 when the page's own tree was read; contexts not attached.
  int32_t ListFrameTree(std::vector<FrameRecord>& frames);
  // The frames of an iframe target's child session.
  int32_t ListSessionFrameTree(std::vector<FrameRecord>& frames, const FrameRecord& iframeTarget);
  // The iframe targets that descend from this page, parents first.
  int32_t ListIframeTargets(std::vector<FrameRecord>& targets);
  void AttachFrameContexts(std::vector<FrameRecord>& frames);
  // Appends; gives the list's length.
  int32_t GetResourceTree(std::vector<ResourceRecord>& resources);
  // Index 1 (also for 0) is the main frame; a time-out of 0 means 20000 ms.
  bool WaitForFrameByIndex(int32_t index, FrameRecord& frame, int32_t timeoutMs = 0);
  std::string GetFrameContextByIndex(int32_t index = 0, int32_t waitComplete = 0,
                                     int32_t timeoutMs = 0);
  std::string GetFrameContextByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                                         int32_t waitComplete = 0, int32_t timeoutMs = 0);

 protected:
  // The controllers' WaitForFrameByNameOrUrl, which differ only in `pacing`.
  bool WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                               FramePollPacing pacing, FrameRecord& frame, int32_t timeoutMs);

 public:
  // --- Window
  // (window.cpp)
  int32_t GetWindowIdForTarget();
  // A window id of 0 is the window of this page.
  bool GetWindowBounds(int32_t windowId, WindowBounds& bounds);
  bool SetWindowBounds(int32_t windowId, const WindowBounds& bounds);
  bool SetWindowState(int32_t windowId, std::string_view state);

  // --- Page settings across child sessions, emulation, scripts on new documents
  // (child_session_ids.cpp, apply_to_sessions.cpp, emulation.cpp,
  // new_document_scripts.cpp)

  // Replaces `ids` with the session ids of the page's child sessions, one per
  // frame the core holds a context row for (so a session hosting two frames
  // appears twice), in table order. Sends nothing.
  int32_t GetChildSessionIds(std::vector<std::string>& ids) const;

  // Each sends its command to the page session, then to every child session;
  // true when the page session answered (an error answer counts). The stored
  // setting is replayed by the core on child sessions attached later.
  bool SetUserAgentOverride(std::string_view userAgent, std::string_view acceptLanguage = {},
                            std::string_view platform = {});
  bool SetDeviceMetricsOverride(int32_t width = 0, int32_t height = 0, int32_t screenWidth = 0,
                                int32_t screenHeight = 0, bool mobile = false);
  bool SetMobileOverride(bool mobile = false);
  // The page session only: child sessions attached before keep their metrics.
  bool SetDeviceMetricsOverrideFull(bool mobile = false, int32_t width = 0, int32_t height = 0,
                                    std::optional<int32_t> screenWidth = {},
                                    std::optional<int32_t> screenHeight = {},
                                    double deviceScaleFactor = 0, std::optional<double> scale = {},
                                    std::optional<ScreenOrientation> screenOrientation = {},
                                    std::optional<int32_t> positionX = {},
                                    std::optional<int32_t> positionY = {},
                                    std::optional<bool> dontSetVisibleSize = {},
                                    std::optional<Viewport> viewport = {});
  bool SetEmitTouchEventsForMouse(bool enabled, std::string_view configuration = {});
  bool ClearDeviceMetricsOverride();  // a mobile flag alone stays
  bool ClearDeviceOrientationOverride();
  bool SetDeviceOrientationOverride(double alpha, double beta, double gamma);
  bool SetCpuThrottlingRate(double rate);
  bool SetTouchEmulationEnabled(bool enabled, std::optional<int32_t> maxTouchPoints = {});
  bool SetGeolocationOverride(double accuracy, double latitude, double longitude);
  bool ClearGeolocationOverride();
  // Not stored: child sessions attached later do not get these.
  bool HandleJavaScriptDialog(bool accept, std::string_view promptText = {},
                              bool promptTextIsUtf8 = false);
  // 1 with a path: allow into it; 2: deny; anything else: the browser's default.
  bool SetDownloadBehavior(int32_t behavior, std::string_view downloadPath = {},
                           bool downloadPathIsUtf8 = false);
  bool SetCacheDisabled(bool disabled);
  bool SetInterceptFileChooserDialog(bool enabled);

  // Registers `source` for every new document of the page session (child
  // sessions attached later get it by replay) and returns its id: Chrome's
  // identifier, the key separator, the page key. Empty on failure.
  std::string AddScriptOnNewDocument(std::string_view source, bool rawUtf8 = false);
  // Removes the script from the page session (waited) and from every child
  // session it was replayed on (posted). An id not of this page sends nothing.
  bool RemoveScriptOnNewDocument(std::string_view scriptId);
  // Newest first; true when any removal was answered.
  bool RemoveAllScriptsOnNewDocument();

 protected:
  // The fan-out of page settings, shared by every operation that must reach
  // the page's child sessions (emulation, interception, breakpoints, frames).
  // None of these holds a lock while sending.
  enum class SessionScope { kPageAndChildren, kPageOnly };

  // Setting form: EnsureConnected (false: nothing sent or stored), a snapshot
  // of GetChildSessionIds, then one message per session, the page first and
  // every child with "sessionId" as the first member. Only the page's answer
  // decides the result; once it arrived `stored` (when given, with this
  // page's key) replaces the page's row of its kind before any child is sent.
  // A child's outcome changes nothing. Without `stored` this is the
  // session-only form; kPageOnly sends to the page session alone.
  bool ApplyToSessions(std::string_view method, const ParamsWriter& params,
                       const devtools::OverrideRecord* stored = nullptr,
                       SessionScope scope = SessionScope::kPageAndChildren);
  // Clearing form: after EnsureConnected the page's row of `droppedKind` goes
  // first, whatever the answers; then the command, without "params", runs
  // through the page and the child sessions as above.
  bool ApplyToSessions(std::string_view method, int32_t droppedKind);
  // A built setting command, stored when it carries a record.
  bool ApplyToSessions(const SettingCommand& command,
                       SessionScope scope = SessionScope::kPageAndChildren);
  // The passes alone, for callers with rules of their own (stop early, read
  // every answer): `method` and `params` to the page session, then to each of
  // `childIds` in order, one buffer and writer for the whole call; `onPass`
  // sees every outcome and may stop the run. Does not connect. Returns the
  // page pass's result (0, 1 or 2).
  int SendToSessions(std::string_view method, const ParamsWriter& params,
                     const std::vector<std::string>& childIds, const PassRoutine& onPass = {});

 public:
  // --- Event handlers, interception and network settings, dialogs, downloads
  // (event_handlers.cpp, interception_patterns.cpp, network_settings.cpp)

  // Each stores its routine and a copy of `userText` for the page key that
  // EnsureConnected leaves, replacing the page's earlier row of that kind;
  // false, nothing stored, when the page cannot be connected. An empty routine
  // is kept as a row that silences its kind for the page. Rows are keyed by
  // connection: after a reconnect the page needs new registrations.
  bool RegisterConsoleHandler(devtools::ConsoleRoutine routine, std::string_view userText = {});
  bool RegisterDebuggerPausedHandler(devtools::DebuggerPausedRoutine routine,
                                     std::string_view userText = {});
  bool RegisterDialogOpeningHandler(devtools::DialogOpeningRoutine routine,
                                    std::string_view userText = {});
  bool RegisterDialogClosedHandler(devtools::DialogClosedRoutine routine,
                                   std::string_view userText = {});
  bool RegisterDownloadHandler(devtools::DownloadWillBeginRoutine routine,
                               std::string_view userText = {});
  bool RegisterFrameStoppedLoadingHandler(devtools::FrameStoppedRoutine routine,
                                          std::string_view userText = {});
  bool RegisterInterceptionHandler(devtools::InterceptionRoutine routine,
                                   std::string_view userText = {});
  bool RegisterFileChooserHandler(devtools::FileChooserRoutine routine,
                                  std::string_view userText = {});
  // With every routine empty the page's row is removed instead.
  bool RegisterNetworkEventHandlers(devtools::RequestWillBeSentRoutine onRequestWillBeSent,
                                    devtools::ServedFromCacheRoutine onServedFromCache,
                                    devtools::ResponseReceivedRoutine onResponseReceived,
                                    devtools::DataReceivedRoutine onDataReceived,
                                    devtools::LoadingFinishedRoutine onLoadingFinished,
                                    std::string_view userText = {});
  bool RegisterWebSocketEventHandlers(devtools::WebSocketClosedRoutine onClosed,
                                      devtools::WebSocketCreatedRoutine onCreated,
                                      devtools::WebSocketFrameErrorRoutine onFrameError,
                                      devtools::WebSocketFrameRoutine onFrameReceived,
                                      devtools::WebSocketFrameRoutine onFrameSent,
                                      devtools::WebSocketHandshakeRoutine onHandshakeResponse,
                                      devtools::WebSocketHandshakeRoutine onWillSendHandshake,
                                      std::string_view userText = {});

  // The Network domain of the page session; true when it answered.
  bool EnableNetwork();
  bool DisableNetwork();
  // Interception patterns: the page's list goes to the page session, then to
  // each child session, and is kept for child sessions attached later. A
  // non-zero stage pauses requests, 0 responses once their headers are in;
  // empty texts match anything. True when the page session answered.
  // Adding connects first and files the pattern under the key it then has;
  // a pattern the page already holds gives true and sends nothing.
  bool AddInterceptionPattern(std::string_view urlPattern = {}, std::string_view resourceType = {},
                              int32_t requestStage = 0);
  // Removing and clearing change the tables even when the page then cannot
  // be connected (false); the list is sent even when nothing matched.
  bool RemoveInterceptionPattern(std::string_view urlPattern = {},
                                 std::string_view resourceType = {}, int32_t requestStage = 0);
  bool ClearInterceptionPatterns();
  // The page session only; an empty list lifts every block (removes every
  // extra header). Headers take effect once the Network domain is enabled.
  bool SetBlockedUrls(const std::vector<std::string>& urls);
  bool SetExtraHttpHeaders(const std::vector<HeaderPair>& headers, bool rawUtf8 = false);

 private:
  // The page's patterns, taken from `table` (a copy of the core's), to the
  // page session and then to each child session; only the page's answer
  // counts.
  bool SendInterceptionPatterns(const std::vector<devtools::InterceptionPattern>& table,
                                int32_t pageKey);

 public:
  // --- Keyboard, mouse and touch input
  // Events are posted: true means the frame was written, not that the page
  // took it. Key-table lines are read by ReadKeyTableLine (page/key_table.h);
  // texts are code page 936 unless flagged UTF-8. (keyboard_input.cpp)
  bool DispatchKeyEvent(std::string_view type, int32_t modifiers, int32_t virtualKeyCode);
  bool KeyDown(std::string_view keyLine, int32_t modifiers = 0);
  bool KeyUp(std::string_view keyLine, int32_t modifiers = 0);
  // A hold time of 0 holds the key 20 ms.
  bool PressKey(std::string_view keyLine, int32_t modifiers = 0, int32_t holdMs = 0);
  bool TypeTextByKeyTable(std::string_view text, int32_t shortestPauseMs = 0,
                          int32_t longestPauseMs = 0, bool withKeyEvents = false);
  // Sent and waited for: true when the browser answered.
  bool InsertText(std::string_view text, bool isUtf8 = false);
  // Mouse buttons by number: 1 left, 2 middle, 3 right, any other none.
  // (mouse_input.cpp)
  bool DispatchMouseEvent(std::string_view type, int32_t x, int32_t y, int32_t modifiers = 0,
                          std::string_view button = {}, int32_t clickCount = 0, int32_t deltaX = 0,
                          int32_t deltaY = 0);
  bool MousePress(int32_t x, int32_t y, int32_t button = 0);
  bool MouseRelease(int32_t x, int32_t y, int32_t button = 0);
  bool MouseMove(int32_t x, int32_t y, int32_t button = 0);
  bool MouseWheel(int32_t x, int32_t y, int32_t deltaX = 0, int32_t deltaY = 0);
  bool ClickAt(int32_t x, int32_t y, int32_t button = 0);
  bool DragTo(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0, int32_t stepLength = 0);
  // (touch_input.cpp)
  bool DispatchTouchEvent(const std::vector<TouchPoint>& points, std::string_view type,
                          std::optional<int32_t> modifiers = std::nullopt,
                          std::optional<int64_t> timestamp = std::nullopt);
  bool TouchStart(int32_t x, int32_t y);
  bool TouchMove(int32_t x, int32_t y);
  bool TouchEnd();
  bool Tap(int32_t x, int32_t y);

 protected:
  // The input operations in which the two controllers differ.
  bool PressKeyTableLineAs(NonTextKeyResult nonText, std::string_view keyLine, int32_t modifiers,
                           bool withKeyEvents);
  bool TypeTextAs(KeyUpConnectionCheck keyUpCheck, std::string_view text, bool keyEvents,
                  bool isUtf8);
  bool SwipeAs(StepPause pause, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t stepLength);
  // EnsureConnected, then PostCommand.
  bool PostInputEvent(MessageWriter& message);
  bool PostInputEvent(foundation::JsonDocument& command);

 public:
  // --- Captures and resource content
  // (captures.cpp)
  // The viewport, or the clip, as the answer's Base64 image data: PNG unless
  // format is 1 (JPEG, at `quality` when above 0); with
  // captureBeyondViewport 1 beyond the viewport. Empty on failure.
  std::string CaptureScreenshot(const std::optional<ScreenshotClip>& clip = std::nullopt,
                                int32_t format = 0, int32_t quality = 0,
                                int32_t captureBeyondViewport = 0);
  // The PDF file's bytes; empty on failure.
  std::string PrintToPdf(const PdfOptions& options = {});
  // The page as one MHTML text, in code page 936; empty on failure.
  std::string CaptureSnapshot();
  // The content of resource `url` of the frame that `frameKey` names (frame
  // id and session id), in code page 936; Base64 text when `base64Encoded`
  // is set to true. Unanswered: empty, and `base64Encoded` left alone.
  std::string GetResourceContent(std::string_view frameKey, std::string_view url,
                                 bool* base64Encoded = nullptr);

  // --- Cookies, DOM storage, browsing data, file inputs
  // (cookies.cpp, dom_storage.cpp, browsing_data.cpp, file_inputs.cpp)
  // SetCookie and DeleteCookies differ per controller (their class headers).

  // Replaces `cookies` with those of `url` (empty: every cookie of the
  // browser); -1 with the list untouched when not answered.
  int32_t GetCookies(std::string_view url, std::vector<CookieRecord>& cookies,
                     bool rawUtf8 = false);
  // Deletes each cookie of `url` by name and domain; true once the list was
  // read, whatever the deletions gave. An empty url sends nothing.
  bool DeleteCookiesForUrl(std::string_view url);
  // Every cookie of the browser when `url` is empty, else those of `url`.
  bool ClearCookies(std::string_view url = {});
  // "name=value;" per cookie of the frame's address; empty when the address
  // cannot be read.
  std::string GetCookieText(std::string_view frameHandle = {}, bool rawUtf8 = false);
  // Sets each pair of `cookieText` on the frame's document domain; the last
  // setting's result, false for a text without pairs.
  bool SetCookieText(std::string_view cookieText, std::string_view frameHandle = {});

  // A storage area is its origin, as given, and local or session storage.
  bool ClearDomStorage(bool isLocalStorage, std::string_view origin);
  bool SetDomStorageItem(bool isLocalStorage, std::string_view origin, std::string_view key,
                         std::string_view value, bool rawUtf8 = false);
  // Replaces `entries` (emptied on any failure); their number.
  int32_t GetDomStorageItems(bool isLocalStorage, std::string_view origin,
                             std::vector<DomStorageEntry>& entries, bool rawUtf8 = false);
  bool RemoveDomStorageItem(bool isLocalStorage, std::string_view origin, std::string_view key,
                            bool rawUtf8 = false);

  // Empties the cache, then the stored data of `origin` (empty: the main
  // frame's http or https origin; with emptyOrigin the empty origin whatever
  // was given), then with clearCookies every cookie. Always true: no answer
  // is read.
  bool ClearBrowsingData(bool clearCookies = false, std::string_view origin = {},
                         bool emptyOrigin = false);
  // Gives the index-th match (from 0) of `selector` (empty: kFileInputSelector)
  // the files, searched in the session of `frameHandle`; true when the browser
  // answered the last step.
  bool SetFileInputFiles(const std::vector<std::string>& files, std::string_view selector = {},
                         int32_t index = 0, std::string_view frameHandle = {},
                         bool rawUtf8 = false);

 protected:
  // The twins' forms: PageController may send "sameSite" and always writes
  // the domain of a deletion; BrowserController never sends "sameSite" and
  // writes the domain only when it is not empty.
  enum class CookieDomainMember { kAlways, kWhenNotEmpty };
  bool SendSetCookie(std::string_view name, std::string_view value, std::string_view domain,
                     std::string_view url, std::string_view path, std::optional<bool> secure,
                     std::optional<double> expires, std::optional<bool> httpOnly,
                     std::optional<std::string_view> sameSite, bool rawUtf8);
  bool SendDeleteCookies(std::string_view name, std::string_view domain, std::string_view url,
                         std::string_view path, bool rawUtf8, CookieDomainMember domainMember);

 public:
  // --- Breakpoints
  // (breakpoints.cpp, breakpoint_records.cpp) Each goes to the page session,
  // then to every child session; the page session's silence ends it there.
  // Breakpoints act only while the core enables the Debugger domain, and pause
  // the page session only after SetBreakpointsActive.

  // True when some session gave a breakpoint id. The page session's id keeps
  // the breakpoint for child sessions attached later; every id gives its
  // session a row carrying `userText` for the paused routine. A session that
  // answers with an error (the breakpoint exists there) keeps its row.
  bool SetBreakpointByUrl(std::string_view url, int32_t lineNumber, int32_t columnNumber,
                          bool urlIsRegex = false, std::string_view condition = {},
                          std::string_view userText = {}, bool conditionIsUtf8 = false);
  // Drops the breakpoint named by all of its arguments from the tables, then
  // removes it from the page session and from each child session that has a
  // row of it. False, with nothing sent, when the page session has no row.
  bool RemoveBreakpoint(std::string_view url, int32_t lineNumber, int32_t columnNumber,
                        bool urlIsRegex = false, std::string_view condition = {},
                        std::string_view userText = {});
  // Not kept for child sessions attached later. True when the page answered.
  bool SetBreakpointsActive();
  bool SetBreakpointsInactive();
  bool SetBreakpointsActiveAlt() { return SetBreakpointsInactive(); }

  // --- Page WebSocket hook
  // (web_socket_hook.cpp, web_socket_hook_scripts.cpp) The hook reaches the
  // documents of the page and of its child sessions created after it was
  // installed. The socket operations evaluate in the frame handle's context
  // (empty: the page's own) and fail (false, 0) in a document without the
  // hook; `rawUtf8` says the caller's texts are UTF-8.

  // True also when the page has the hook already (nothing is sent then).
  bool InstallWebSocketHook();
  // True when the page had no hook or its script's removal was answered;
  // hooked documents keep their hook until they are replaced.
  bool UninstallWebSocketHook();
  // Replaces `sockets` with the document's hooked sockets in the order they
  // were opened; their number.
  int32_t ListHookedSockets(std::vector<HookedSocketInfo>& sockets,
                            std::string_view frameHandle = {});
  // Fills the socket named by its id (an unknown id: empty texts and 0);
  // false when the page gave no answer to read.
  bool GetHookedSocketInfo(HookedSocketInfo& socket, std::string_view frameHandle = {});

 protected:
  // The socket operations on a socket's number; each controller names the
  // socket its own way.
  bool SendHookedSocketTextById(std::string_view text, int32_t socketId,
                                std::string_view frameHandle, bool rawUtf8);
  bool SendHookedSocketBytesById(const std::vector<uint8_t>& bytes, int32_t socketId,
                                 std::string_view frameHandle);
  bool SendHookedSocketScriptDataById(std::string_view script, int32_t socketId,
                                      std::string_view frameHandle, bool rawUtf8);
  bool ChangeSocketRewriteRuleById(RuleChange change, std::string_view pattern,
                                   std::string_view replacement, int32_t passType, int32_t ruleType,
                                   bool onReceive, int32_t socketId, std::string_view frameHandle,
                                   bool rawUtf8);
  bool SetSocketFilterFunctionById(std::string_view code, bool onReceive, int32_t socketId,
                                   std::string_view frameHandle, bool rawUtf8);

 private:
  bool SwitchBreakpoints(bool active);

 public:
  // --- Element operations
  // Each names its element by selector, index (from 0) and frame handle (empty:
  // the page's default context), read by `selectorMode` (page/element_script.h).
  // Failures are results: an action false, a text empty, a flag false, a
  // number -1, a count 0.

  // Selector modes (element_lookups.cpp). SetSelectorModeCss and
  // SetSelectorModeXPath are one operation: true gives CSS, false XPath.
  void SetSelectorMode(int32_t mode = 0);
  void SetSelectorModeCss(bool css);
  void SetSelectorModeXPath(bool css) { SetSelectorModeCss(css); }

  // Lookups, waits, counts and lists (element_lookups.cpp).
  bool ElementExists(std::string_view selector, int32_t index = 0,
                     std::string_view frameHandle = {});
  // Tests once a second, after each 1000 ms pause, until the time-out (0:
  // 20000 ms); a negative time-out tests nothing.
  bool WaitForElement(std::string_view selector, int32_t index = 0,
                      std::string_view frameHandle = {}, int32_t timeoutMs = 0);
  bool WaitForElementGone(std::string_view selector, int32_t index = 0,
                          std::string_view frameHandle = {}, int32_t timeoutMs = 0);
  int32_t CountElements(std::string_view selector, std::string_view frameHandle = {});
  // One line per match, name="value", joined by CR LF; `lines` (emptied first)
  // gets the same lines.
  std::string ListElementsProperty(std::string_view name, std::string_view selector,
                                   std::string_view frameHandle = {},
                                   std::vector<std::string>* lines = nullptr,
                                   bool resultAsUtf8 = false);
  std::string ListElementsAttribute(std::string_view name, std::string_view selector,
                                    std::string_view frameHandle = {},
                                    std::vector<std::string>* lines = nullptr,
                                    bool resultAsUtf8 = false);

  // Values, attributes, focus, scrolling into view and events (element_operations.cpp).
  bool SetElementValue(std::string_view value, std::string_view selector, int32_t index = 0,
                       std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  bool SetElementInnerText(std::string_view value, std::string_view selector, int32_t index = 0,
                           std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  // The value comes before the name.
  bool SetElementAttribute(std::string_view value, std::string_view name, std::string_view selector,
                           int32_t index = 0, std::string_view frameHandle = {},
                           bool scriptIsUtf8 = false);
  bool SetElementInnerHtml(std::string_view value, std::string_view selector, int32_t index = 0,
                           std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  bool SetElementTextContent(std::string_view value, std::string_view selector, int32_t index = 0,
                             std::string_view frameHandle = {});
  std::string GetElementOuterText(std::string_view selector, int32_t index = 0,
                                  std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  std::string GetElementOuterHtml(std::string_view selector, int32_t index = 0,
                                  std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  std::string GetElementValue(std::string_view selector, int32_t index = 0,
                              std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  std::string GetElementInnerHtml(std::string_view selector, int32_t index = 0,
                                  std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  std::string GetElementInnerText(std::string_view selector, int32_t index = 0,
                                  std::string_view frameHandle = {}, bool resultAsUtf8 = false,
                                  bool scriptIsUtf8 = false);
  std::string GetElementTextContent(std::string_view selector, int32_t index = 0,
                                    std::string_view frameHandle = {}, bool resultAsUtf8 = false,
                                    bool scriptIsUtf8 = false);
  // An absent attribute gives the empty text.
  std::string GetElementAttribute(std::string_view name, std::string_view selector,
                                  int32_t index = 0, std::string_view frameHandle = {},
                                  bool resultAsUtf8 = false);
  // alignToEdge 1 brings the element to the nearest edge; anything else
  // centres it (scrollIntoViewIfNeeded(true)).
  bool ScrollIntoViewIfNeeded(int32_t alignToEdge, std::string_view selector, int32_t index = 0,
                              std::string_view frameHandle = {});
  bool ScrollIntoViewIfNeeded(std::string_view selector, int32_t index = 0,
                              std::string_view frameHandle = {}) {
    return ScrollIntoViewIfNeeded(0, selector, index, frameHandle);
  }
  // true focuses the element, false blurs it.
  bool SetElementFocus(bool focus, std::string_view selector, int32_t index = 0,
                       std::string_view frameHandle = {});
  // Dispatches a plain Event of that type that bubbles and cannot be cancelled.
  bool DispatchElementEvent(std::string_view eventName, std::string_view selector,
                            int32_t index = 0, std::string_view frameHandle = {});

  // Clicks, check boxes and selections (element_operations.cpp). Assignments
  // fire no input or change event.
  bool ClickElement(std::string_view selector, int32_t index = 0,
                    std::string_view frameHandle = {});
  bool SetChecked(bool on, std::string_view selector, int32_t index = 0,
                  std::string_view frameHandle = {});
  bool SetCheckedAlt(bool on, std::string_view selector, int32_t index = 0,
                     std::string_view frameHandle = {}) {
    return SetChecked(on, selector, index, frameHandle);
  }
  bool SelectOption(int32_t optionIndex, std::string_view selector, int32_t index = 0,
                    std::string_view frameHandle = {});
  bool IsChecked(std::string_view selector, int32_t index = 0, std::string_view frameHandle = {});
  bool IsCheckedAlt(std::string_view selector, int32_t index = 0,
                    std::string_view frameHandle = {}) {
    return IsChecked(selector, index, frameHandle);
  }
  bool IsActiveElement(std::string_view selector, int32_t index = 0,
                       std::string_view frameHandle = {});
  // -1 also when the list has nothing selected.
  int32_t GetSelectedIndex(std::string_view selector, int32_t index = 0,
                           std::string_view frameHandle = {});
  bool RemoveElementAttribute(std::string_view name, std::string_view selector, int32_t index = 0,
                              std::string_view frameHandle = {});

  // Generic operations through a named property, style or method, and the
  // whole document (element_operations.cpp). Names are code: callers pass
  // valid JavaScript names.
  int32_t GetChildElementCount(std::string_view selector, int32_t index = 0,
                               std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  bool CallElementMethod(std::string_view methodName, std::string_view selector, int32_t index = 0,
                         std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  bool SetElementProperty(std::string_view value, std::string_view propertyName,
                          std::string_view selector, int32_t index = 0,
                          std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  // A property whose value is not a string gives the empty text.
  std::string GetElementProperty(std::string_view propertyName, std::string_view selector,
                                 int32_t index = 0, std::string_view frameHandle = {},
                                 bool resultAsUtf8 = false);
  bool SetElementStyle(std::string_view value, std::string_view styleName,
                       std::string_view selector, int32_t index = 0,
                       std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  std::string GetElementStyle(std::string_view styleName, std::string_view selector,
                              int32_t index = 0, std::string_view frameHandle = {},
                              bool resultAsUtf8 = false);
  bool IsElementDisabled(std::string_view selector, int32_t index = 0,
                         std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  bool SetElementCssText(std::string_view value, std::string_view selector, int32_t index = 0,
                         std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  std::string GetElementCssText(std::string_view selector, int32_t index = 0,
                                std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  // A new tagName element with that inner text, appended to the element's children.
  bool AppendChildElement(std::string_view tagName, std::string_view innerText,
                          std::string_view selector, int32_t index = 0,
                          std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  bool RemoveElement(std::string_view selector, int32_t index = 0,
                     std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  // show 1 clears the element's own display (visibility) value; anything else
  // writes "none" ("hidden").
  bool SetElementDisplayed(int32_t show, std::string_view selector, int32_t index = 0,
                           std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  bool SetElementDisplayed(std::string_view selector, int32_t index = 0,
                           std::string_view frameHandle = {}, bool scriptIsUtf8 = false) {
    return SetElementDisplayed(1, selector, index, frameHandle, scriptIsUtf8);
  }
  bool SetElementVisible(int32_t show, std::string_view selector, int32_t index = 0,
                         std::string_view frameHandle = {}, bool scriptIsUtf8 = false);
  bool SetElementVisible(std::string_view selector, int32_t index = 0,
                         std::string_view frameHandle = {}, bool scriptIsUtf8 = false) {
    return SetElementVisible(1, selector, index, frameHandle, scriptIsUtf8);
  }
  std::string GetPageHtml(std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  std::string GetPageText(std::string_view frameHandle = {}, bool resultAsUtf8 = false);
  bool SetLinksTargetTop(std::string_view frameHandle = {});

  // The element's bounding rectangle, each value cut to a whole number
  // (element_display.cpp); (-1, -1) when it is not found.
  ElementPoint GetElementPosition(std::string_view selector, int32_t index = 0,
                                  std::string_view frameHandle = {});
  IntPair GetElementSize(std::string_view selector, int32_t index = 0,
                         std::string_view frameHandle = {});
  // An existing element is displayed unless its own style says display none
  // (visibility hidden); with bySize, unless its box starts above and left of
  // the viewport or is empty.
  bool IsElementDisplayed(std::string_view selector, int32_t index = 0,
                          std::string_view frameHandle = {}, bool resultAsUtf8 = false,
                          bool bySize = false);
  bool IsElementVisible(std::string_view selector, int32_t index = 0,
                        std::string_view frameHandle = {}, bool resultAsUtf8 = false,
                        bool bySize = false);

  // --- Element geometry, page position and images
  // (element_geometry.cpp, element_page_position.cpp, element_images.cpp)
  // Without a selector the scroll methods move the top window, whatever the
  // frame handle, and the readers read the document's root element.
  bool ScrollBy(int32_t dx, int32_t dy, std::string_view selector = {}, int32_t index = 0,
                std::string_view frameHandle = {});
  bool ScrollTo(int32_t x, int32_t y, std::string_view selector = {}, int32_t index = 0,
                std::string_view frameHandle = {});
  IntPair GetScrollOffset(std::string_view selector = {}, int32_t index = 0,
                          std::string_view frameHandle = {});
  IntPair GetScrollSize(std::string_view selector = {}, int32_t index = 0,
                        std::string_view frameHandle = {});
  IntPair GetClientSize(std::string_view selector = {}, int32_t index = 0,
                        std::string_view frameHandle = {});
  // The element's position in the top page's viewport: its position in its
  // frame plus the offset of each iframe on the way up; (-1, -1) when it is
  // not found.
  ElementPoint GetElementPagePosition(std::string_view selector, int32_t index = 0,
                                      std::string_view frameHandle = {});
  // A PNG of the element's box as Base64 text; empty when it is not found,
  // has no size or lies above or left of the page.
  std::string CaptureElementScreenshot(std::string_view selector, int32_t index = 0,
                                       std::string_view frameHandle = {});
  bool IsImageComplete(std::string_view selector, int32_t index = 0,
                       std::string_view frameHandle = {});

 protected:
  // The controllers' GetElementImage, GetCanvasImage and GetImageByCanvas,
  // which differ only in the data address prefixes they cut. Images are
  // bytes, empty on every failure; a JPEG flag counts when it is exactly 1.
  std::string ElementImage(DataUrlPrefixRemoval removal, bool fromBackground,
                           std::string_view selector, int32_t index, std::string_view frameHandle);
  std::string CanvasImage(DataUrlPrefixRemoval removal, int32_t jpeg, std::string_view selector,
                          int32_t index, std::string_view frameHandle);
  std::string ImageByCanvas(DataUrlPrefixRemoval removal, int32_t jpeg, std::string_view selector,
                            int32_t index, std::string_view frameHandle, int32_t width,
                            int32_t height, int32_t timeoutMs);

 protected:
  // Changes fields under the object's lock; `change` must not wait or send.
  template <typename Change>
  void UpdateFields(Change&& change) {
    std::lock_guard lock(fieldsLock_);
    change(fields_);
  }

  // The sending conventions. These do not connect: an operation calls
  // EnsureConnected first and fails at once when it is false. Results are the
  // core's 0 (not sent), 1 (no reply in time), 2 (answered; `reply` holds the
  // whole answer as received, UTF-8); only 2 counts as success.
  int SendCommand(std::string* reply, std::string_view literalCommand);
  int SendCommand(std::string* reply, foundation::JsonDocument& command);
  // `writer` writes into `buffer` with its root object still open.
  int SendCommand(std::string* reply, foundation::JsonWriter& writer,
                  foundation::JsonStringBuffer& buffer);
  int SendCommand(std::string* reply, MessageWriter& message);
  // Posted without waiting; true when the frame was written.
  bool PostCommand(foundation::JsonDocument& command);
  bool PostCommand(foundation::JsonWriter& writer, foundation::JsonStringBuffer& buffer);
  bool PostCommand(MessageWriter& message);

 private:
  // The connection id and page key a command travels with, read together.
  struct Route {
    int32_t connectionId = 0;
    int32_t pageKey = 0;
  };
  Route CurrentRoute() const;

  // What an evaluation got: whether the page was connected, the sending
  // result and the answer.
  struct EvaluationReply {
    bool connected = false;
    int result = 0;
    std::string reply;
  };
  EvaluationReply SendEvaluation(std::string_view script, std::string_view frameHandle,
                                 bool scriptIsUtf8);

  // Whether a connect runs on this object, whose it is, and how the last one
  // ended; guarded by fieldsLock_, announced by connectEnded_.
  enum class ConnectPhase { kNone, kConnecting, kConnected };
  struct ConnectState {
    ConnectPhase phase = ConnectPhase::kNone;
    std::thread::id owner;  // the connecting thread
    uint64_t begun = 0;     // connects begun so far
    uint64_t ended = 0;     // the last one ended
    bool outcome = false;   // its result
    // The connection the last connect left ready for commands; 0: none. A
    // copy starts without one, so it asks the connection table first.
    int32_t readyConnection = 0;
  };
  // Waits until the connect in progress ends; its result.
  bool AwaitConnect(std::unique_lock<std::mutex>& lock);
  // EnsureConnected on the turn this thread holds: adopts or opens.
  bool ConnectOnTurn();
  // Takes up a connection named by the fields or found by path, waiting
  // while its opener still prepares it.
  enum class Adoption { kAdopted, kUnusable, kStillOpening };
  Adoption Adopt(int32_t connectionId);
  // ConnectOnTurn's second half: a new connection, its upgrade, its slot and
  // the enable messages.
  bool OpenConnection(const std::string& host, int32_t port, const std::string& path,
                      const std::string& webSocketUrl);
  bool SendEnableMessages();
  // Gives up a connection this object made: disconnected, its record and
  // rows gone at once (the agent closes asynchronously, and nobody may adopt
  // or keep using it meanwhile), and the object left without one.
  void AbandonConnection(int32_t connectionId, int32_t pageKey);

  mutable std::mutex fieldsLock_;
  PageControllerFields fields_;
  ConnectState connect_;
  std::condition_variable connectEnded_;
};

}  // namespace page
