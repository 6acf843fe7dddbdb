/*
 * Sends one command to the page session first and then to each child session, reusing a single
 * message and reply buffer. SendToSessions runs that loop, passes each result and reply to an
 * optional routine that may stop it, and returns only the page's result. The ApplyToSessions forms
 * build on it: one stores an override record once the page has answered, one drops the page's
 * record of a kind and then sends a command without parameters, and one unpacks a SettingCommand.
 * In every form only the page's answer decides success.
 */
#include "devtools/core.h"
#include "page/message_writer.h"
#include "page/override_records.h"
#include "page/page_session.h"
#include "page/setting_commands.h"

namespace page {

int PageSession::SendToSessions(std::string_view method, const ParamsWriter& params,
                                const std::vector<std::string>& childIds,
                                const PassRoutine& onPass) {
  MessageWriter message;
  std::string reply;
  int pageResult = devtools::kCommandNotSent;
  // Pass 0 is the page, with an empty session id, and pass i is childIds[i - 1], so two children
  // make three passes.
  for (size_t i = 0; i <= childIds.size(); ++i) {
    const std::string_view sessionId = i == 0 ? std::string_view() : childIds[i - 1];
    BeginSessionCommand(message, sessionId, method, params);
    const int result = SendCommand(&reply, message);
    if (i == 0) pageResult = result;
    // A routine that returns false ends the loop, and the remaining children get nothing; the
    // page's result is still returned.
    if (onPass && !onPass(SessionPass{i, sessionId, result, reply})) break;
  }
  return pageResult;
}

bool PageSession::ApplyToSessions(std::string_view method, const ParamsWriter& params,
                                  const devtools::OverrideRecord* stored, SessionScope scope) {
  if (!EnsureConnected()) return false;
  const int32_t pageKey = Fields().pageKey;
  std::vector<std::string> childIds;
  if (scope == SessionScope::kPageAndChildren) GetChildSessionIds(childIds);
  // Each pass returns true, so every child is sent whatever the answers.
  const int pageResult = SendToSessions(method, params, childIds, [&](const SessionPass& pass) {
    // Stored before any child is sent, so a child attaching meanwhile is
    // replayed the new setting.
    if (pass.index == 0 && pass.result == devtools::kCommandAnswered && stored) {
      devtools::OverrideRecord record = *stored;
      record.pageKey = pageKey;
      StoreOverrideRecord(std::move(record));
    }
    return true;
  });
  return pageResult == devtools::kCommandAnswered;
}

// The record is dropped before anything is sent, and this form always includes the children.
bool PageSession::ApplyToSessions(std::string_view method, int32_t droppedKind) {
  if (!EnsureConnected()) return false;
  DropOverrideRecord(Fields().pageKey, droppedKind);
  std::vector<std::string> childIds;
  GetChildSessionIds(childIds);
  return SendToSessions(method, ParamsWriter(), childIds) == devtools::kCommandAnswered;
}

bool PageSession::ApplyToSessions(const SettingCommand& command, SessionScope scope) {
  return ApplyToSessions(command.method, command.params,
                         command.record ? &*command.record : nullptr, scope);
}

}  // namespace page
