// The DevTools client of one page target, shared by PageController and
// BrowserController: its fields, binding, connection, the sending conventions
// and every page operation both controllers offer. Each family of operations
// lives in a .cpp of its own; PageController and BrowserController add only
// the operations in which they differ.
//
// The fields are guarded by a per-object lock: gBrowser is used from the
// window, launch and work threads while binds replace its texts. The lock is
// only held to copy or change fields, never across a wait or a send.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/session_types.h"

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
  bool EnsureConnected();
  bool Connect() { return EnsureConnected(); }
  void Release();
  int32_t GetConnectionState() const;
  bool Disconnect();
  int32_t GetAgentConnectionCount() const;

  // --- Script evaluation (evaluation.cpp)
  int32_t Evaluate(std::string_view script, std::string_view frameHandle = {},
                   EvaluateResult* result = nullptr, bool scriptIsUtf8 = false,
                   bool resultAsUtf8 = false);
  std::string EvaluateToText(std::string_view script, std::string_view frameHandle = {},
                             bool scriptIsUtf8 = false, bool resultAsUtf8 = false);
  std::string EvaluateToJson(std::string_view script, std::string_view frameHandle = {},
                             bool scriptIsUtf8 = false, bool resultAsUtf8 = false);

  // --- Raw commands and browser close (raw_commands.cpp)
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

  // --- Frames and frame waits (frames.cpp, frame_waits.cpp, resource_tree.cpp)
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
  // --- Window (window.cpp)
  int32_t GetWindowIdForTarget();
  // A window id of 0 is the window of this page.
  bool GetWindowBounds(int32_t windowId, WindowBounds& bounds);
  bool SetWindowBounds(int32_t windowId, const WindowBounds& bounds);
  bool SetWindowState(int32_t windowId, std::string_view state);

  // --- Page settings across child sessions, emulation, scripts on new documents

  // --- Event handlers, interception and network settings, dialogs, downloads

  // --- Keyboard, mouse and touch input

  // --- Captures and resource content

  // --- Cookies, DOM storage, browsing data, file inputs

  // --- Breakpoints

  // --- Page WebSocket hook

  // --- Element operations

  // --- Element geometry, page position and images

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

  // EnsureConnected's second half: a new connection, its upgrade, its slot
  // and the enable messages.
  bool OpenConnection(const std::string& host, int32_t port, const std::string& path,
                      const std::string& webSocketUrl);
  bool SendEnableMessages();
  // Gives up a connection this object made: disconnected, its record and
  // rows gone at once (the agent closes asynchronously, and nobody may adopt
  // or keep using it meanwhile), and the object left without one.
  void AbandonConnection(int32_t connectionId, int32_t pageKey);

  mutable std::mutex fieldsLock_;
  PageControllerFields fields_;
  // Serialises EnsureConnected of this object: a second thread waits for the
  // first one's connection instead of opening another.
  std::mutex connectLock_;
};

}  // namespace page
