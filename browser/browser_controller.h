// The program's handle on the controlled tab of the browser it drives, and
// the owner of every operation the application performs there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/launch_types.h"
#include "page/page_session.h"

namespace browser {

class BrowserController : public page::PageSession {
 public:
  using page::PageSession::PageSession;

  // Does nothing; keeps its place among the operations.
  void Reserved() {}
  // The target id when the browser still lists the page, else empty.
  std::string GetTargetId() const;
  // The text after the last "/devtools/page/" of the bound address.
  std::string GetTargetIdFromUrl() const;

  // --- Launch and attach

  // Binds this controller to the first page that the browser on `port` lists;
  // when none is listed, starts the browser at `browserPath` first (profile
  // folder prepared, command line from `options`, `extraSwitches` and the
  // extensions) and waits up to `startTimeoutMs` (0: 60000) for a page.
  // `processId` gets the port owner's process id after a start. Launch
  // methods: 1 direct start with a 1 s pause, 2 the elevated start (plain on
  // Linux), others the plain start. False when nothing could be bound, a port
  // outside 1 to 65535 included, and when the calling thread's waits ended
  // meanwhile (the window was closed): the launch stops there.
  bool LaunchOrAttach(int32_t port, std::string_view browserPath = {},
                      std::string_view profileFolder = {}, bool clearProfile = false,
                      std::string_view templateFolder = {}, LaunchOptions* options = nullptr,
                      std::string_view extraSwitches = {}, int32_t* processId = nullptr,
                      const ProxySettings& proxy = {},
                      const std::vector<ExtensionFolder>& extensions = {}, bool kestromPack = false,
                      bool userScriptPack = false, int32_t startTimeoutMs = 0,
                      int32_t launchMethod = 0, bool cascadeWindows = false);

  // --- Tabs and page targets
  // Each works on the browser of the bound address's port.

  // The page targets' ids, without DevTools pages and privacy-sandbox dialogs
  // (which are closed); their number.
  int32_t ListPageIds(std::vector<std::string>& ids) const;
  // The "page" targets and the "other" targets that are not DevTools pages.
  int32_t ListTabs(std::vector<TabInfo>& tabs) const;
  void CloseTab(std::string_view targetId) const;
  // Closes every other page when the bound page is listed.
  void CloseOtherTabs() const;
  // Opens a tab on `address` and binds this controller to it, or `other` with
  // `useOther`; with `closePrevious` the page this one was bound to is closed.
  bool OpenNewTab(std::string_view address = {}, bool closePrevious = false,
                  BrowserController* other = nullptr, bool useOther = false);
  // Binds this controller (or `other`) to the first page whose url contains
  // `urlPart` and whose title contains `titlePart`; an empty part does not
  // count, both empty find nothing.
  bool AttachToTabByUrlOrTitle(std::string_view urlPart, std::string_view titlePart = {},
                               BrowserController* other = nullptr, bool useOther = false);
  // The known extensions' popups: true when the popup closed its tab itself.
  bool RunCacheCleanerPopup(int32_t polls = 0) const;
  bool SetProxyByExtension(int32_t proxyType, std::string_view host, int32_t port,
                           std::string_view user = {}, std::string_view password = {}) const;

  // --- Operations in which BrowserController differs from PageController
  // Waits 500 ms before each look and again after a look that is not
  // complete, until the frame that matches is complete; 0 means 20000 ms.
  bool WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                               page::FrameRecord& frame, int32_t timeoutMs = 0);
  // A key that types no text gives true when its press and release were posted.
  bool PressKeyTableLine(std::string_view keyLine, int32_t modifiers = 0,
                         bool withKeyEvents = false) {
    return PressKeyTableLineAs(page::NonTextKeyResult::kBothPosted, keyLine, modifiers,
                               withKeyEvents);
  }
  // Each key release follows its press without a second connection check.
  bool TypeText(std::string_view text, bool keyEvents = false, bool isUtf8 = false) {
    return TypeTextAs(page::KeyUpConnectionCheck::kNoCheck, text, keyEvents, isUtf8);
  }
  // Posts the step moves back to back and waits the step time once, after
  // the move to the end point.
  bool Swipe(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0, int32_t stepLength = 0) {
    return SwipeAs(page::StepPause::kOnceAfterEnd, x, y, dx, dy, stepLength);
  }

  // The WebSocket hook's socket operations take the socket's number.
  bool SendHookedSocketText(std::string_view text, int32_t socketId,
                            std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return SendHookedSocketTextById(text, socketId, frameHandle, rawUtf8);
  }
  bool SendHookedSocketBytes(const std::vector<uint8_t>& bytes, int32_t socketId,
                             std::string_view frameHandle = {}) {
    return SendHookedSocketBytesById(bytes, socketId, frameHandle);
  }
  // `script` is code that assigns the variable "data".
  bool SendHookedSocketScriptData(std::string_view script, int32_t socketId,
                                  std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return SendHookedSocketScriptDataById(script, socketId, frameHandle, rawUtf8);
  }
  // Rule types: 1 the pattern's first match, 2 every match, 3 a pattern
  // written "/body/flags"; the pass type is kept with the rule.
  bool AddSocketRewriteRule(std::string_view pattern, std::string_view replacement,
                            int32_t passType, int32_t ruleType, bool onReceive, int32_t socketId,
                            std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return ChangeSocketRewriteRuleById(page::RuleChange::kAdd, pattern, replacement, passType,
                                       ruleType, onReceive, socketId, frameHandle, rawUtf8);
  }
  bool RemoveSocketRewriteRule(std::string_view pattern, std::string_view replacement,
                               int32_t passType, int32_t ruleType, bool onReceive, int32_t socketId,
                               std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return ChangeSocketRewriteRuleById(page::RuleChange::kRemove, pattern, replacement, passType,
                                       ruleType, onReceive, socketId, frameHandle, rawUtf8);
  }
  // `code` is the filter's body; empty clears it. True when the page answered.
  bool SetSocketFilterFunction(std::string_view code, bool onReceive, int32_t socketId,
                               std::string_view frameHandle = {}, bool rawUtf8 = false) {
    return SetSocketFilterFunctionById(code, onReceive, socketId, frameHandle, rawUtf8);
  }
  // Never writes "sameSite".
  bool SetCookie(std::string_view name, std::string_view value, std::string_view domain = {},
                 std::string_view url = {}, std::string_view path = {},
                 std::optional<bool> secure = {}, std::optional<double> expires = {},
                 std::optional<bool> httpOnly = {}, bool rawUtf8 = false);
  // Writes "domain" only when it is not empty.
  bool DeleteCookies(std::string_view name, std::string_view domain, std::string_view url = {},
                     std::string_view path = {}, bool rawUtf8 = false);
  // Element images (browser/element_images.cpp). A data address loses every
  // "data:image/<type>;base64," prefix before decoding.
  std::string GetElementImage(bool fromBackground, std::string_view selector, int32_t index = 0,
                              std::string_view frameHandle = {});
  std::string GetCanvasImage(int32_t jpeg, std::string_view selector, int32_t index = 0,
                             std::string_view frameHandle = {});
  // A timeoutMs of 0 means 500; the canvas is read every 100 ms within it.
  std::string GetImageByCanvas(int32_t jpeg, std::string_view selector, int32_t index = 0,
                               std::string_view frameHandle = {}, int32_t width = 0,
                               int32_t height = 0, int32_t timeoutMs = 0);
};

// The one browser controller of the program; empty until the launch binds it.
extern BrowserController gBrowser;

}  // namespace browser
