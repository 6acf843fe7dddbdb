// The DevTools client of one page target that the browser controller's tab
// operations and the core's pop-up handling create.
#pragma once

#include <cstdint>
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
};

}  // namespace page
