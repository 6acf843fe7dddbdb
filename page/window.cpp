// The browser window that shows the page: its id, placement and state.
#include <string>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {

namespace {

// Writes {"method":"Browser.setWindowBounds","params":{"windowId":W,"bounds":{
// and leaves "bounds" open for the caller's members.
foundation::JsonWriter& BeginSetWindowBounds(MessageWriter& message, int32_t windowId) {
  message.Begin("Browser.setWindowBounds");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("windowId");
  writer.Int(windowId);
  writer.Key("bounds");
  writer.StartObject();
  // Returns with two objects still open, "params" and "bounds"; EndSetWindowBounds must be called
  // once to close them.
  return writer;
}

// Closes "bounds" first, then "params", mirroring the order BeginSetWindowBounds opened them.
void EndSetWindowBounds(foundation::JsonWriter& writer) {
  writer.EndObject();
  writer.EndObject();
}

}  // namespace

// Asks the browser which window holds this session's target. Returns 0 when not connected, when
// the command is not answered, or when the reply does not parse.
int32_t PageSession::GetWindowIdForTarget() {
  if (!EnsureConnected()) return 0;
  MessageWriter message;
  message.Begin("Browser.getWindowForTarget");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("targetId");
  writer.String(Fields().targetId);
  writer.EndObject();
  std::string reply;
  // Any status other than kCommandAnswered counts as failure.
  if (SendCommand(&reply, message) != devtools::kCommandAnswered) return 0;
  foundation::JsonDocument answer;
  if (!answer.Parse(reply, true)) return 0;
  return answer.GetValueByPointer("/result/windowId").GetInt();
}

bool PageSession::GetWindowBounds(int32_t windowId, WindowBounds& bounds) {
  if (!EnsureConnected()) return false;
  // A window id of 0 means this target's own window. If that lookup fails, its 0 is sent as is.
  if (windowId == 0) windowId = GetWindowIdForTarget();
  MessageWriter message;
  message.Begin("Browser.getWindowBounds");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("windowId");
  writer.Int(windowId);
  writer.EndObject();
  std::string reply;
  if (SendCommand(&reply, message) != devtools::kCommandAnswered) return false;
  foundation::JsonDocument answer;
  // An unknown window is an error answer, not a window at 0,0 of size 0.
  if (!answer.Parse(reply, true) || answer.HasMember("error")) return false;
  // Reads an integer member under "/result/bounds/".
  const auto number = [&](std::string_view member) {
    return answer.GetValueByPointer("/result/bounds/" + std::string(member)).GetInt();
  };
  bounds.left = number("left");
  bounds.top = number("top");
  bounds.width = number("width");
  bounds.height = number("height");
  // A Chrome DevTools Protocol window state such as "normal", "minimized", "maximized" or
  // "fullscreen".
  bounds.windowState = answer.GetValueByPointer("/result/bounds/windowState").GetString();
  return true;
}

// The four numbers are always sent together; windowState is not sent.
bool PageSession::SetWindowBounds(int32_t windowId, const WindowBounds& bounds) {
  if (!EnsureConnected()) return false;
  if (windowId == 0) windowId = GetWindowIdForTarget();
  MessageWriter message;
  foundation::JsonWriter& writer = BeginSetWindowBounds(message, windowId);
  writer.Key("left");
  writer.Int(bounds.left);
  writer.Key("top");
  writer.Int(bounds.top);
  writer.Key("width");
  writer.Int(bounds.width);
  writer.Key("height");
  writer.Int(bounds.height);
  EndSetWindowBounds(writer);
  // Passing a null reply means only the send status is checked; the reply text is never read.
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

// The bounds object holds only windowState, with no placement members.
bool PageSession::SetWindowState(int32_t windowId, std::string_view state) {
  if (!EnsureConnected()) return false;
  if (windowId == 0) windowId = GetWindowIdForTarget();
  MessageWriter message;
  foundation::JsonWriter& writer = BeginSetWindowBounds(message, windowId);
  writer.Key("windowState");
  // The state text is sent unchecked; the browser decides whether it is valid.
  writer.String(state);
  EndSetWindowBounds(writer);
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

}  // namespace page
