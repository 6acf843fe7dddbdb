// The page WebSocket hook: installed once per page as a script on new
// documents, and the short scripts that list, inspect, feed and rewrite the
// sockets of a hooked document.
#include <mutex>

#include "devtools/core.h"
#include "page/override_records.h"
#include "page/page_session.h"
#include "page/web_socket_hook_scripts.h"

namespace page {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// The page's entry in gWebSocketHookList (the last one, should there be
// several); empty when the page has none.
std::string FindHookEntry(int32_t pageKey) {
  Guard guard(devtools::gOverrideLock);
  for (auto it = devtools::gWebSocketHookList.rbegin(); it != devtools::gWebSocketHookList.rend();
       ++it) {
    if (devtools::IsTextOfPage(*it, pageKey)) return *it;
  }
  return {};
}

void AppendHookEntry(std::string scriptId) {
  Guard guard(devtools::gOverrideLock);
  devtools::gWebSocketHookList.push_back(std::move(scriptId));
}

void DropHookEntries(int32_t pageKey) {
  Guard guard(devtools::gOverrideLock);
  std::erase_if(devtools::gWebSocketHookList,
                [&](const std::string& id) { return devtools::IsTextOfPage(id, pageKey); });
}

// The socket scripts answer true, or nothing in a document without the hook.
bool EvaluatesTrue(PageSession& session, std::string_view script, std::string_view frameHandle,
                   bool scriptIsUtf8) {
  EvaluateResult result;
  return session.Evaluate(script, frameHandle, &result, scriptIsUtf8) && result.boolValue != 0;
}

// The page's entry while its script is still registered. An entry whose
// script went another way (RemoveAllScriptsOnNewDocument) is dropped: kept,
// it would make the next install add nothing.
std::string LiveHookEntry(int32_t pageKey) {
  std::string scriptId = FindHookEntry(pageKey);
  if (scriptId.empty() || HasPageScriptRow(pageKey, scriptId)) return scriptId;
  DropHookEntries(pageKey);
  return {};
}

}  // namespace

bool PageSession::InstallWebSocketHook() {
  if (!EnsureConnected()) return false;
  const int32_t pageKey = Fields().pageKey;
  if (!LiveHookEntry(pageKey).empty()) return true;
  std::string scriptId = AddScriptOnNewDocument(kWebSocketHookScript);
  if (scriptId.empty()) return false;
  AppendHookEntry(std::move(scriptId));
  return true;
}

bool PageSession::UninstallWebSocketHook() {
  if (!EnsureConnected()) return false;
  const int32_t pageKey = Fields().pageKey;
  const std::string scriptId = LiveHookEntry(pageKey);
  if (scriptId.empty()) return true;
  const bool removed = RemoveScriptOnNewDocument(scriptId);
  // Dropped whatever the answer: the script's rows are gone either way, and
  // a kept entry would make the next install add nothing.
  DropHookEntries(pageKey);
  return removed;
}

int32_t PageSession::ListHookedSockets(std::vector<HookedSocketInfo>& sockets,
                                       std::string_view frameHandle) {
  sockets.clear();
  EvaluateResult result;
  if (!Evaluate(ListHookedSocketsScript(), frameHandle, &result, false, true)) return 0;
  sockets = ReadHookedSocketList(result.stringValue);
  return static_cast<int32_t>(sockets.size());
}

bool PageSession::GetHookedSocketInfo(HookedSocketInfo& socket, std::string_view frameHandle) {
  EvaluateResult result;
  if (!Evaluate(GetHookedSocketInfoScript(socket.id), frameHandle, &result, false, true))
    return false;
  return ReadHookedSocketInfo(result.stringValue, socket);
}

bool PageSession::SendHookedSocketTextById(std::string_view text, int32_t socketId,
                                           std::string_view frameHandle, bool rawUtf8) {
  // The literal is ASCII: the script is the same text in either encoding.
  return EvaluatesTrue(*this, SendHookedSocketTextScript(text, socketId, rawUtf8), frameHandle,
                       false);
}

bool PageSession::SendHookedSocketBytesById(const std::vector<uint8_t>& bytes, int32_t socketId,
                                            std::string_view frameHandle) {
  return EvaluatesTrue(*this, SendHookedSocketBytesScript(bytes, socketId), frameHandle, false);
}

bool PageSession::SendHookedSocketScriptDataById(std::string_view script, int32_t socketId,
                                                 std::string_view frameHandle, bool rawUtf8) {
  return EvaluatesTrue(*this, SendHookedSocketScriptDataScript(script, socketId), frameHandle,
                       rawUtf8);
}

bool PageSession::ChangeSocketRewriteRuleById(RuleChange change, std::string_view pattern,
                                              std::string_view replacement, int32_t passType,
                                              int32_t ruleType, bool onReceive, int32_t socketId,
                                              std::string_view frameHandle, bool rawUtf8) {
  const SocketDirection direction = onReceive ? SocketDirection::kReceive : SocketDirection::kSend;
  // `rawUtf8` tells how the texts are read; the script itself is code page 936.
  return EvaluatesTrue(*this,
                       SocketRewriteRuleScript(change, pattern, replacement, passType, ruleType,
                                               direction, socketId, rawUtf8),
                       frameHandle, false);
}

bool PageSession::SetSocketFilterFunctionById(std::string_view code, bool onReceive,
                                              int32_t socketId, std::string_view frameHandle,
                                              bool rawUtf8) {
  const SocketDirection direction = onReceive ? SocketDirection::kReceive : SocketDirection::kSend;
  // Needs no hook: only whether the page answered counts.
  return Evaluate(SocketFilterFunctionScript(code, direction, socketId), frameHandle, nullptr,
                  rawUtf8) != 0;
}

}  // namespace page
