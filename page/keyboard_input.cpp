// Keyboard input: single key events, keys pressed by key-table line, typing
// of whole texts, text insertion.
#include <chrono>
#include <thread>

#include "devtools/core.h"
#include "devtools/debug_port.h"
#include "foundation/json/json_document.h"
#include "foundation/text.h"
#include "foundation/waits.h"
#include "page/char_split.h"
#include "page/input_message.h"
#include "page/key_table.h"
#include "page/page_session.h"

namespace page {
namespace {

constexpr std::string_view kKeyEventMethod = "Input.dispatchKeyEvent";
constexpr int32_t kShiftModifier = 8;
constexpr int32_t kDefaultHoldMs = 20;

// Sets the event's type and text in a document used for a whole text; the id
// of the previous send goes first, or the core would add a second one.
void SetTypedEvent(foundation::JsonDocument& event, std::string_view type,
                   const std::string* character, bool isUtf8) {
  event.CreateValueByPointer("/params/type").SetString(type, event.GetAllocator());
  event.EraseMember("id");
  if (character)
    event.CreateValueByPointer("/params/text").SetString(*character, event.GetAllocator(), isUtf8);
}

// The params of a key press or release; false for a text that is no
// key-table line.
bool WriteKeyPressOrRelease(InputMessage& message, bool press, std::string_view keyLine,
                            int32_t modifiers) {
  std::optional<KeyTableLine> key = ReadKeyTableLine(keyLine);
  if (!key) return false;
  if (press) {
    message.Text("type", "keyDown")
        .Int("windowsVirtualKeyCode", key->virtualKeyCode)
        .Text("key", key->keyName);
  } else {
    message.Text("type", "keyUp")
        .Text("key", key->keyName)
        .Int("windowsVirtualKeyCode", key->virtualKeyCode);
  }
  if (modifiers > 0) message.Int("modifiers", modifiers);
  return true;
}

}  // namespace

bool PageSession::PostInputEvent(MessageWriter& message) {
  return EnsureConnected() && PostCommand(message);
}

bool PageSession::PostInputEvent(foundation::JsonDocument& command) {
  return EnsureConnected() && PostCommand(command);
}

bool PageSession::DispatchKeyEvent(std::string_view type, int32_t modifiers,
                                   int32_t virtualKeyCode) {
  InputMessage message(kKeyEventMethod);
  message.Text("type", type)
      .Int("modifiers", modifiers)
      .Int("windowsVirtualKeyCode", virtualKeyCode);
  return PostInputEvent(message.Finish());
}

bool PageSession::KeyDown(std::string_view keyLine, int32_t modifiers) {
  InputMessage message(kKeyEventMethod);
  return WriteKeyPressOrRelease(message, true, keyLine, modifiers) &&
         PostInputEvent(message.Finish());
}

bool PageSession::KeyUp(std::string_view keyLine, int32_t modifiers) {
  InputMessage message(kKeyEventMethod);
  return WriteKeyPressOrRelease(message, false, keyLine, modifiers) &&
         PostInputEvent(message.Finish());
}

bool PageSession::PressKey(std::string_view keyLine, int32_t modifiers, int32_t holdMs) {
  KeyDown(keyLine, modifiers);  // a key whose press was lost is still released
  foundation::DelayMs(holdMs == 0 ? kDefaultHoldMs : holdMs);
  return KeyUp(keyLine, modifiers);
}

bool PageSession::PressKeyTableLineAs(NonTextKeyResult nonText, std::string_view keyLine,
                                      int32_t modifiers, bool withKeyEvents) {
  std::optional<KeyTableLine> key = ReadKeyTableLine(keyLine);
  if (!key) return false;
  const int32_t m = modifiers > 0 ? modifiers : key->shift == "1" ? kShiftModifier : 0;
  if (key->producesText != "1") {
    const bool pressed = KeyDown(keyLine, m);
    const bool released = KeyUp(keyLine, m);
    return nonText == NonTextKeyResult::kBothPosted && pressed && released;
  }
  if (withKeyEvents && !KeyDown(keyLine, m)) return false;
  InputMessage message(kKeyEventMethod);
  message.Text("type", "char")
      .Text("key", key->keyName)
      .Text("text", key->keyName == "Enter" ? "\r\n" : key->keyName)
      .Int("modifiers", m);
  if (!PostInputEvent(message.Finish())) return false;
  return withKeyEvents ? KeyUp(keyLine, m) : true;
}

bool PageSession::TypeTextByKeyTable(std::string_view text, int32_t shortestPauseMs,
                                     int32_t longestPauseMs, bool withKeyEvents) {
  const PauseBounds pause = TypingPauseBounds(shortestPauseMs, longestPauseMs);
  const std::vector<std::string> characters = SplitCharsLocal(text);
  if (characters.empty()) return false;
  for (const std::string& character : characters) {
    // A single character never names a key that types no text, so the
    // controllers' difference there does not arise.
    if (!PressKeyTableLineAs(NonTextKeyResult::kFalse, LookupKeyTableLine(character), 0,
                             withKeyEvents))
      return false;
    // A plain sleep: typing paces itself without running window events.
    std::this_thread::sleep_for(std::chrono::milliseconds(devtools::RandomInRange(
        static_cast<uint32_t>(pause.shortestMs), static_cast<uint32_t>(pause.longestMs))));
  }
  return true;
}

bool PageSession::TypeTextAs(KeyUpConnectionCheck keyUpCheck, std::string_view text, bool keyEvents,
                             bool isUtf8) {
  // One document for the whole text; only "type", "text" and "id" change.
  foundation::JsonDocument event;
  event.Create();
  event.SetObject();
  event.AddMemberString("method", kKeyEventMethod, event.GetAllocator());
  text = foundation::TextView(text);
  if (text.empty()) return false;
  const std::vector<std::string> characters = isUtf8 ? SplitCharsUtf8(text) : SplitCharsLocal(text);
  for (const std::string& character : characters) {
    if (!keyEvents) {
      SetTypedEvent(event, "char", &character, isUtf8);
      if (!PostInputEvent(event)) return false;
      continue;
    }
    SetTypedEvent(event, "keyDown", &character, isUtf8);
    if (!PostInputEvent(event)) return false;
    SetTypedEvent(event, "keyUp", nullptr, isUtf8);
    const bool released =
        keyUpCheck == KeyUpConnectionCheck::kCheck ? PostInputEvent(event) : PostCommand(event);
    if (!released) return false;
  }
  return true;
}

bool PageSession::InsertText(std::string_view text, bool isUtf8) {
  InputMessage message("Input.insertText");
  message.Text("text", text, isUtf8);
  if (!EnsureConnected()) return false;
  std::string reply;
  return SendCommand(&reply, message.Finish()) == devtools::kCommandAnswered;
}

}  // namespace page
