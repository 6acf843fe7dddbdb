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

  // --- Frames and frame waits

  // --- Window

  // --- Page settings across child sessions, emulation, scripts on new documents

  // --- Event handlers, interception and network settings, dialogs, downloads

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
