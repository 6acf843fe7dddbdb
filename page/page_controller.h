// The DevTools client of one page target that the browser controller's tab
// operations and the core's pop-up handling create.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/page_session.h"

namespace page {

class PageController : public PageSession {
 public:
  using PageSession::PageSession;

  // The stored target id; makes no request.
  std::string GetTargetId() const;

  // --- Operations in which PageController differs from BrowserController
  // Looks, then waits 500 ms, until the frame that matches is complete;
  // 0 means 20000 ms.
  bool WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                               FrameRecord& frame, int32_t timeoutMs = 0);
  // A key that types no text is pressed and released and gives false.
  bool PressKeyTableLine(std::string_view keyLine, int32_t modifiers = 0,
                         bool withKeyEvents = false) {
    return PressKeyTableLineAs(NonTextKeyResult::kFalse, keyLine, modifiers, withKeyEvents);
  }
  // The connection is made sure of again before each key release.
  bool TypeText(std::string_view text, bool keyEvents = false, bool isUtf8 = false) {
    return TypeTextAs(KeyUpConnectionCheck::kCheck, text, keyEvents, isUtf8);
  }
  // Waits the step time after every step move.
  bool Swipe(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0, int32_t stepLength = 0) {
    return SwipeAs(StepPause::kAfterEachStep, x, y, dx, dy, stepLength);
  }

  // The WebSocket hook's socket operations take a socket record as the list
  // gives it; only its id counts.
  bool SendHookedSocketText(std::string_view text, const HookedSocketInfo& socket,
                            std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return SendHookedSocketTextById(text, socket.id, frameHandle, rawUtf8);
  }
  bool SendHookedSocketBytes(const std::vector<uint8_t>& bytes, const HookedSocketInfo& socket,
                             std::string_view frameHandle = {}) {
    return SendHookedSocketBytesById(bytes, socket.id, frameHandle);
  }
  // `script` is code that assigns the variable "data".
  bool SendHookedSocketScriptData(std::string_view script, const HookedSocketInfo& socket,
                                  std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return SendHookedSocketScriptDataById(script, socket.id, frameHandle, rawUtf8);
  }
  // Rule types: 1 the pattern's first match, 2 every match, 3 a pattern
  // written "/body/flags"; the pass type is kept with the rule.
  bool AddSocketRewriteRule(std::string_view pattern, std::string_view replacement,
                            int32_t passType, int32_t ruleType, bool onReceive,
                            const HookedSocketInfo& socket, std::string_view frameHandle = {},
                            bool rawUtf8 = false) {
    return ChangeSocketRewriteRuleById(RuleChange::kAdd, pattern, replacement, passType, ruleType,
                                       onReceive, socket.id, frameHandle, rawUtf8);
  }
  bool RemoveSocketRewriteRule(std::string_view pattern, std::string_view replacement,
                               int32_t passType, int32_t ruleType, bool onReceive,
                               const HookedSocketInfo& socket, std::string_view frameHandle = {},
                               bool rawUtf8 = false) {
    return ChangeSocketRewriteRuleById(RuleChange::kRemove, pattern, replacement, passType,
                                       ruleType, onReceive, socket.id, frameHandle, rawUtf8);
  }
  // `code` is the filter's body; empty clears it. True when the page answered.
  bool SetSocketFilterFunction(std::string_view code, bool onReceive,
                               const HookedSocketInfo& socket, std::string_view frameHandle = {},
                               bool rawUtf8 = false) {
    return SetSocketFilterFunctionById(code, onReceive, socket.id, frameHandle, rawUtf8);
  }
  // Writes "sameSite" when it is given.
  bool SetCookie(std::string_view name, std::string_view value, std::string_view domain = {},
                 std::string_view url = {}, std::string_view path = {},
                 std::optional<bool> secure = {}, std::optional<double> expires = {},
                 std::optional<bool> httpOnly = {}, std::optional<std::string_view> sameSite = {},
                 bool rawUtf8 = false);
  // Writes "domain" even when it is empty.
  bool DeleteCookies(std::string_view name, std::string_view domain, std::string_view url = {},
                     std::string_view path = {}, bool rawUtf8 = false);
  // Element images (page/element_images.cpp). A data address loses its
  // first "data:image/<type>;base64," prefix before decoding.
  std::string GetElementImage(bool fromBackground, std::string_view selector, int32_t index = 0,
                              std::string_view frameHandle = {});
  std::string GetCanvasImage(int32_t jpeg, std::string_view selector, int32_t index = 0,
                             std::string_view frameHandle = {});
  // A timeoutMs of 0 means 500; the canvas is read every 100 ms within it.
  std::string GetImageByCanvas(int32_t jpeg, std::string_view selector, int32_t index = 0,
                               std::string_view frameHandle = {}, int32_t width = 0,
                               int32_t height = 0, int32_t timeoutMs = 0);
};

}  // namespace page
