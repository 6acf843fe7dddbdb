/*
 * Finds the routine a page registered for one kind of event and calls it with the event's values
 * and the row's user text. Each lookup copies the page's row out of its table under that table's
 * lock, so the routine runs after the lock is let go. Routines for an opening dialog or a file
 * chooser return JSON text, which PostAnswer turns into a command for the same connection and
 * session. A debugger pause is always followed by a posted Debugger.resume. WebSocket and network
 * rows hold one routine per kind, picked by the kind number.
 */
#include "devtools/event_routines.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// A copy of the page's row, taken under the table's lock.
template <typename Row>
std::optional<Row> PageRow(const std::vector<Row>& table, platform::RecursiveLock& lock,
                           int32_t pageKey) {
  // The row is returned by copy, so the lock ends with this function; when two rows share a page,
  // the first one found wins.
  Guard guard(lock);
  for (const auto& row : table) {
    if (row.pageKey == pageKey) return row;
  }
  return std::nullopt;
}

// The routine's answer made a command and posted: its members first, then
// "method", the additions of `extend` and "sessionId". An empty answer, one
// that is not JSON or not an object sends nothing.
template <typename Extend>
void PostAnswer(const std::string& answer, std::string_view method, const std::string& sessionId,
                int32_t connectionId, Extend extend) {
  // The answer's own members stay first, then come method, extend's additions and sessionId when
  // it is non-empty. Example: answer {"params":{"accept":true}} with session S posts
  // {"params":{"accept":true},"method":"Page.handleJavaScriptDialog","sessionId":"S"}.
  if (answer.empty()) return;
  foundation::JsonDocument command;
  if (!command.Parse(answer) || !command.IsObject()) return;
  const foundation::JsonHandle allocator = command.GetAllocator();
  command.AddMemberString("method", method, allocator);
  extend(command, allocator);
  if (!sessionId.empty()) command.AddMemberString("sessionId", sessionId, allocator);
  PostCommand(command, connectionId);
}

void PostAnswer(const std::string& answer, std::string_view method, const std::string& sessionId,
                int32_t connectionId) {
  // An extension that adds nothing, for commands that need only method and sessionId.
  PostAnswer(answer, method, sessionId, connectionId,
             [](foundation::JsonDocument&, foundation::JsonHandle) {});
}

// The first console argument's number as a 64-bit integer: whole numbers
// exactly, others cut toward zero, values outside the range as 0.
int64_t WholePart(const foundation::JsonValue& value, double number) {
  // A value stored as a 64-bit integer is taken exactly, without going through the double.
  if (value.IsInt64()) return value.GetInt64();
  // 2^63 is exact as a double, so >= rejects it while -2^63 itself passes and converts; casting
  // anything outside the range would be undefined. Examples: 3.9 gives 3, -3.9 gives -3, and 1e19
  // and NaN give 0.
  if (!std::isfinite(number) || number >= 9223372036854775808.0 ||
      number < -9223372036854775808.0) {
    return 0;
  }
  return static_cast<int64_t>(number);
}

// Gives the routine and writes the row's user text only when the page has a row with a non-empty
// routine; otherwise userText is left as it was.
std::optional<FileChooserRoutine> FileChooserRoutineOf(int32_t pageKey, std::string* userText) {
  auto row = PageRow(gFileChooserHandlers, gOptionsLock, pageKey);
  if (!row || !row->routine) return std::nullopt;
  *userText = row->userText;
  return row->routine;
}

}  // namespace

void DispatchConsoleEvent(const std::string& utf8Message, int32_t pageKey) {
  auto row = PageRow(gConsoleHandlers, gOptionsLock, pageKey);
  if (!row || !row->routine) return;
  foundation::JsonDocument event;
  event.Parse(utf8Message);
  const std::string type = event.GetValueByPointer("/params/type").GetString();
  const foundation::JsonValue argument = event.GetValueByPointer("/params/args/0");
  const std::string argumentType = argument.FindMember("type").GetString();
  const foundation::JsonValue value = argument.FindMember("value");
  double number = 0;
  int64_t whole = 0;
  std::string text;
  bool boolean = false;
  // Only the first argument is read. A number fills both number and whole, a string fills text and
  // a boolean fills boolean; any other type leaves 0, 0, empty and false, and argumentType tells
  // the routine which value applies.
  if (argumentType == "number") {
    number = value.GetDouble();
    whole = WholePart(value, number);
  } else if (argumentType == "string") {
    text = value.GetString();
  } else if (argumentType == "boolean") {
    boolean = value.GetBool();
  }
  const foundation::JsonValue frames = event.GetValueByPointer("/params/stackTrace/callFrames");
  // The call frames are passed as JSON text when the pointer finds them, and as an empty string
  // when it does not.
  const std::string callFrames = frames.GetHandle() ? frames.ToText(true) : std::string();
  row->routine(type, argumentType, number, whole, text, boolean, callFrames, row->userText);
}

// No command is sent here, so the connection id goes unused.
void DispatchDialogClosed(bool result, const std::string& userInput, int32_t, int32_t pageKey) {
  auto row = PageRow(gDialogClosedHandlers, gOptionsLock, pageKey);
  if (!row || !row->routine) return;
  row->routine(result, userInput, row->userText);
}

void DispatchDialogOpening(bool hasBrowserHandler, const std::string& message,
                           const std::string& type, const std::string& url,
                           const std::string& defaultPrompt, int32_t connectionId, int32_t pageKey,
                           const std::string& sessionId) {
  auto row = PageRow(gDialogOpeningHandlers, gOptionsLock, pageKey);
  if (!row || !row->routine) return;
  const std::string answer =
      row->routine(hasBrowserHandler, message, type, url, defaultPrompt, row->userText);
  // An empty answer, or one that is not a JSON object, posts nothing.
  PostAnswer(answer, "Page.handleJavaScriptDialog", sessionId, connectionId);
}

void DispatchDownloadWillBegin(const std::string& frameId, const std::string& url, int32_t,
                               int32_t pageKey) {
  auto row = PageRow(gDownloadHandlers, gOptionsLock, pageKey);
  if (!row || !row->routine) return;
  row->routine(frameId, url, row->userText);
}

void HandleDebuggerPaused(int32_t connectionId, int32_t pageKey, const std::string& hitBreakpointId,
                          const std::string& callFrameId, const std::string& sessionId) {
  // This table has its own lock, gDebuggerPausedLock, while the console and dialog tables use
  // gOptionsLock.
  auto row = PageRow(gDebuggerPausedHandlers, gDebuggerPausedLock, pageKey);
  if (row && row->routine) {
    std::optional<std::string> name;
    {
      // The breakpoint's name is copied under gBreakpointLock, and the lock is let go before the
      // routine runs. A hit id that no breakpoint row of this page has calls no routine, but the
      // resume below is still sent.
      Guard guard(gBreakpointLock);
      for (const auto& breakpoint : gBreakpointRows) {
        if (breakpoint.pageKey == pageKey && breakpoint.breakpointId == hitBreakpointId) {
          name = breakpoint.name;
          break;
        }
      }
    }
    if (name) {
      row->routine(row->userText, *name, hitBreakpointId, callFrameId, connectionId, sessionId,
                   pageKey);
    }
  }
  // A pause nobody handles would stop the page for good.
  foundation::JsonDocument resume;
  resume.Create();
  resume.SetObject();
  const foundation::JsonHandle allocator = resume.GetAllocator();
  resume.AddMemberString("method", "Debugger.resume", allocator);
  if (!sessionId.empty()) resume.AddMemberString("sessionId", sessionId, allocator);
  PostCommand(resume, connectionId);
}

void DispatchWebSocketEvent(int32_t kind, const std::string& requestId, int32_t opcode, bool mask,
                            const std::string& text, int32_t pageKey) {
  // A row without a routine for this kind, or a kind outside 1 to 7, does nothing. Closed passes
  // no text; frame received and frame sent also pass opcode and mask.
  auto row = PageRow(gWebSocketHandlers, gWebSocketHandlerLock, pageKey);
  if (!row) return;
  const std::string& userText = row->userText;
  switch (kind) {
    case kWebSocketClosed:
      if (row->onClosed) row->onClosed(requestId, userText);
      break;
    case kWebSocketCreated:
      if (row->onCreated) row->onCreated(requestId, userText, text);
      break;
    case kWebSocketFrameError:
      if (row->onFrameError) row->onFrameError(requestId, userText, text);
      break;
    case kWebSocketFrameReceived:
      if (row->onFrameReceived) row->onFrameReceived(requestId, userText, opcode, mask, text);
      break;
    case kWebSocketFrameSent:
      if (row->onFrameSent) row->onFrameSent(requestId, userText, opcode, mask, text);
      break;
    case kWebSocketHandshakeResponse:
      if (row->onHandshakeResponse) row->onHandshakeResponse(requestId, userText, text);
      break;
    case kWebSocketWillSendHandshake:
      if (row->onWillSendHandshake) row->onWillSendHandshake(requestId, userText, text);
      break;
    default:
      break;
  }
}

void HandleFileChooserLegacy(const std::string& mode, int32_t connectionId, int32_t pageKey,
                             const std::string& sessionId) {
  std::string userText;
  auto routine = FileChooserRoutineOf(pageKey, &userText);
  if (!routine) return;
  // The flag is true for every mode except "selectMultiple": "selectSingle" gives true and
  // "selectMultiple" gives false.
  const std::string answer = (*routine)(userText, mode != "selectMultiple");
  PostAnswer(answer, "Page.handleFileChooser", sessionId, connectionId);
}

void HandleFileChooser(const std::string& mode, int32_t connectionId, int32_t pageKey,
                       const std::string& sessionId, int64_t backendNodeId) {
  std::string userText;
  auto routine = FileChooserRoutineOf(pageKey, &userText);
  if (!routine) return;
  const std::string answer = (*routine)(userText, mode != "selectMultiple");
  // The event's backendNodeId is added inside the answer's params. When the answer has no params,
  // an empty object is created first; params that exist but are not an object get no
  // backendNodeId.
  PostAnswer(answer, "DOM.setFileInputFiles", sessionId, connectionId,
             [backendNodeId](foundation::JsonDocument& command, foundation::JsonHandle allocator) {
               foundation::JsonValue params = command.FindMember("params");
               if (!params.GetHandle()) {
                 command.AddMemberObject("params", allocator);
                 params = command.FindMember("params");
               }
               if (params.IsObject())
                 params.AddMemberInt64("backendNodeId", backendNodeId, allocator);
             });
}

void DispatchNetworkEvent(int32_t kind, const std::string& utf8Message, int32_t pageKey,
                          int32_t connectionId, const std::string& requestId,
                          const std::string& sessionId, int32_t encodedDataLength,
                          int32_t dataLength) {
  auto row = PageRow(gNetworkHandlers, gNetworkHandlerLock, pageKey);
  if (!row) return;
  const std::string& userText = row->userText;
  // Only kinds 1 and 3 pass the message. Data received passes dataLength before encodedDataLength,
  // and loading finished passes only the encoded length. A missing routine for a kind, or any
  // other kind, does nothing.
  switch (kind) {
    case kNetworkRequestWillBeSent:
      if (row->onRequestWillBeSent) {
        row->onRequestWillBeSent(requestId, sessionId, utf8Message, userText, pageKey);
      }
      break;
    case kNetworkServedFromCache:
      if (row->onServedFromCache) row->onServedFromCache(requestId, sessionId, userText, pageKey);
      break;
    case kNetworkResponseReceived:
      if (row->onResponseReceived) {
        row->onResponseReceived(requestId, sessionId, utf8Message, userText, pageKey);
      }
      break;
    case kNetworkDataReceived:
      if (row->onDataReceived) {
        row->onDataReceived(requestId, sessionId, dataLength, encodedDataLength, connectionId,
                            userText, pageKey);
      }
      break;
    case kNetworkLoadingFinished:
      if (row->onLoadingFinished) {
        row->onLoadingFinished(requestId, sessionId, encodedDataLength, connectionId, userText,
                               pageKey);
      }
      break;
    default:
      break;
  }
}

void CallFrameStoppedRoutine(int64_t stopTimeMs, const std::string& frameKey, int32_t pageKey) {
  // Uses gOptionsLock, like the console and dialog tables; the stop time and the frame key reach
  // the routine unchanged.
  auto row = PageRow(gFrameStoppedHandlers, gOptionsLock, pageKey);
  if (!row || !row->routine) return;
  row->routine(stopTimeMs, frameKey, row->userText);
}

}  // namespace devtools
