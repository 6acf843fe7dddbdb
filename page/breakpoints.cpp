// Script breakpoints by url on the page session and its child sessions, and
// the switch of all breakpoints. The Debugger domain is the connection's: it
// is enabled (with breakpoints switched off) only while the core's debugger
// setting allows it; without it the browser answers these with errors.
#include <algorithm>

#include "devtools/child_sessions.h"
#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_writer.h"
#include "page/breakpoint_records.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {
namespace {

constexpr std::string_view kSetBreakpointMethod = "Debugger.setBreakpointByUrl";
constexpr std::string_view kRemoveBreakpointMethod = "Debugger.removeBreakpoint";
constexpr std::string_view kSetActiveMethod = "Debugger.setBreakpointsActive";

ParamsWriter SetBreakpointParams(const BreakpointSpec& spec) {
  return [&spec](foundation::JsonWriter& writer) {
    writer.Key("params");
    writer.StartObject();
    writer.Key("lineNumber");
    writer.Int64(spec.lineNumber);
    writer.Key(spec.urlIsRegex ? "urlRegex" : "url");
    writer.String(spec.url);
    writer.Key("columnNumber");
    writer.Int64(spec.columnNumber);
    // Always written, also when empty, as the replay on children does.
    writer.Key("condition");
    writer.String(spec.condition, spec.conditionIsUtf8);
    writer.EndObject();
  };
}

ParamsWriter RemoveBreakpointParams(const std::string& breakpointId) {
  return [&breakpointId](foundation::JsonWriter& writer) {
    writer.Key("params");
    writer.StartObject();
    writer.Key("breakpointId");
    writer.String(breakpointId);
    writer.EndObject();
  };
}

ParamsWriter ActiveParams(bool active) {
  return [active](foundation::JsonWriter& writer) {
    writer.Key("params");
    writer.StartObject();
    writer.Key("active");
    writer.Bool(active);
    writer.EndObject();
  };
}

// Takes the first row of the session, in table order, out of rows taken from
// the last to the first; empty when the session has none.
std::string TakeSessionBreakpoint(std::vector<devtools::BreakpointRow>& rows,
                                  std::string_view sessionId) {
  for (size_t i = rows.size(); i-- > 0;) {
    if (rows[i].sessionId != sessionId) continue;
    std::string breakpointId = std::move(rows[i].breakpointId);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    return breakpointId;
  }
  return {};
}

}  // namespace

bool PageSession::SetBreakpointByUrl(std::string_view url, int32_t lineNumber, int32_t columnNumber,
                                     bool urlIsRegex, std::string_view condition,
                                     std::string_view userText, bool conditionIsUtf8) {
  if (!EnsureConnected()) return false;
  const BreakpointSpec spec{url,       lineNumber, columnNumber,   urlIsRegex,
                            condition, userText,   conditionIsUtf8};
  const int32_t pageKey = Fields().pageKey;
  std::vector<std::string> childIds;
  GetChildSessionIds(childIds);
  bool accepted = false;
  SendToSessions(
      kSetBreakpointMethod, SetBreakpointParams(spec), childIds, [&](const SessionPass& pass) {
        // A silent page would most likely leave its children silent too.
        if (pass.result != devtools::kCommandAnswered) return pass.index != 0;
        foundation::JsonDocument answer;
        if (!answer.Parse(pass.reply, true)) return true;
        std::string breakpointId = answer.GetValueByPointer("/result/breakpointId").GetString();
        // An error answer ("already exists", no Debugger) leaves
        // the earlier record and rows as they are.
        if (breakpointId.empty()) return true;
        accepted = true;
        // Kept before any child is sent, so a child attaching
        // meanwhile is replayed the breakpoint.
        if (pass.index == 0) KeepBreakpointRecord(spec, pageKey);
        devtools::StoreBreakpointRow(
            BreakpointRowOf(spec, std::move(breakpointId),
                            answer.GetValueByPointer("/sessionId").GetString(), pageKey));
        return true;
      });
  return accepted;
}

bool PageSession::RemoveBreakpoint(std::string_view url, int32_t lineNumber, int32_t columnNumber,
                                   bool urlIsRegex, std::string_view condition,
                                   std::string_view userText) {
  if (!EnsureConnected()) return false;
  const BreakpointSpec spec{url, lineNumber, columnNumber, urlIsRegex, condition, userText};
  const int32_t pageKey = Fields().pageKey;
  DropBreakpointRecord(spec, pageKey);
  std::vector<std::string> childIds;
  GetChildSessionIds(childIds);
  // Rows of sessions that are no longer the page's children leave with the
  // rest, without a command.
  std::vector<devtools::BreakpointRow> rows = TakeBreakpointRows(spec, pageKey);

  const std::string pageBreakpoint = TakeSessionBreakpoint(rows, {});
  if (pageBreakpoint.empty()) return false;
  MessageWriter message;
  std::string reply;
  BeginSessionCommand(message, {}, kRemoveBreakpointMethod, RemoveBreakpointParams(pageBreakpoint));
  if (SendCommand(&reply, message) != devtools::kCommandAnswered) return false;
  for (const std::string& childId : childIds) {
    // A session listed twice (two frames) gets one removal.
    const std::string breakpointId = TakeSessionBreakpoint(rows, childId);
    if (breakpointId.empty()) continue;
    BeginSessionCommand(message, childId, kRemoveBreakpointMethod,
                        RemoveBreakpointParams(breakpointId));
    SendCommand(&reply, message);
  }
  return true;
}

bool PageSession::SetBreakpointsActive() {
  return SwitchBreakpoints(true);
}

bool PageSession::SetBreakpointsInactive() {
  return SwitchBreakpoints(false);
}

bool PageSession::SwitchBreakpoints(bool active) {
  if (!EnsureConnected()) return false;
  std::vector<std::string> childIds;
  GetChildSessionIds(childIds);
  // Not stored: children attached later keep the browser's default.
  return SendToSessions(kSetActiveMethod, ActiveParams(active), childIds,
                        [](const SessionPass& pass) {
                          return pass.index != 0 || pass.result == devtools::kCommandAnswered;
                        }) == devtools::kCommandAnswered;
}

}  // namespace page
