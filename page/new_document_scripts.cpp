// Scripts that Chrome runs in every new document of the page, kept as kind-1
// rows so the core registers them on child sessions attached later too.
#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_writer.h"
#include "page/message_writer.h"
#include "page/override_records.h"
#include "page/page_session.h"

namespace page {
namespace {

constexpr std::string_view kAddScriptMethod = "Page.addScriptToEvaluateOnNewDocument";
constexpr std::string_view kRemoveScriptMethod = "Page.removeScriptToEvaluateOnNewDocument";

// An id holds exactly one separator.
bool IsTwoPartId(std::string_view id) {
  // Finds the first separator, then checks that no second one follows it. With separator S, "aSb"
  // passes, "ab" fails for lack of one, and "aSbSc" fails for having two.
  const size_t first = id.find(devtools::kKeySeparator);
  return first != std::string_view::npos &&
         id.find(devtools::kKeySeparator, first + devtools::kKeySeparator.size()) ==
             std::string_view::npos;
}

// The lambda owns its moved copy of the identifier, so the writer stays usable after the caller's
// string is gone.
ParamsWriter IdentifierParams(std::string identifier) {
  return [identifier = std::move(identifier)](foundation::JsonWriter& writer) {
    writer.Key("params");
    writer.StartObject();
    writer.Key("identifier");
    writer.String(identifier);
    writer.EndObject();
  };
}

}  // namespace

std::string PageSession::AddScriptOnNewDocument(std::string_view source, bool rawUtf8) {
  foundation::JsonDocument command;
  command.Create();
  command.SetObject();
  command.AddMemberString("method", kAddScriptMethod, command.GetAllocator());
  // Creating by pointer also creates the intermediate "params" object; rawUtf8 decides how the
  // source text is taken into the document.
  command.CreateValueByPointer("/params/source").SetString(source, command.GetAllocator(), rawUtf8);
  // The command is built before connecting, so a failed connect only discards it and stores
  // nothing.
  if (!EnsureConnected()) return {};
  std::string reply;
  if (SendCommand(&reply, command) != devtools::kCommandAnswered) return {};
  foundation::JsonDocument answer;
  if (!answer.Parse(reply, true)) return {};
  const std::string identifier = answer.GetValueByPointer("/result/identifier").GetString();
  // An empty identifier returns empty before any row is appended, so a failed registration is
  // never replayed on child sessions.
  if (identifier.empty()) return {};
  const int32_t pageKey = Fields().pageKey;
  // The id joins Chrome's identifier and this page's key. Identifier "7" on page key 3 gives "7",
  // the separator, then "3"; RemoveScriptOnNewDocument later checks for the row stored under it.
  std::string scriptId = NewDocumentScriptId(identifier, pageKey);
  AppendPageScriptRow(pageKey, scriptId, source, rawUtf8);
  return scriptId;
}

bool PageSession::RemoveScriptOnNewDocument(std::string_view scriptId) {
  const int32_t pageKey = Fields().pageKey;
  // Rejects an id of another shape, or one without a page-level row on this page, before
  // connecting. A foreign id therefore sends nothing.
  if (!IsTwoPartId(scriptId) || !HasPageScriptRow(pageKey, scriptId)) return false;
  if (!EnsureConnected()) return false;
  MessageWriter message;
  // The page session is given the part before the separator, which is the identifier Chrome
  // returned for it.
  BeginSessionCommand(message, {}, kRemoveScriptMethod,
                      IdentifierParams(devtools::KeyFirstPart(scriptId)));
  std::string reply;
  const bool answered = SendCommand(&reply, message) == devtools::kCommandAnswered;
  // Chrome may have dropped the page's registration without answering; the
  // rows go either way so the script is not replayed on later children.
  for (const devtools::OverrideRecord& row : TakeScriptRows(pageKey, scriptId)) {
    // The page-level row, with an empty text2, was covered by the waited command above; only
    // child-session rows are posted here.
    if (row.text2.empty()) continue;
    // A child row carries its session id in text2 and that session's own identifier in text4.
    BeginSessionCommand(message, row.text2, kRemoveScriptMethod, IdentifierParams(row.text4),
                        SessionIdPlace::kAfterMethod);
    PostCommand(message);
  }
  // Only the page session's answer decides the result; the child posts do not affect it.
  return answered;
}

bool PageSession::RemoveAllScriptsOnNewDocument() {
  bool anyAnswered = false;
  // The ids are a snapshot taken newest first, so removals made during the loop do not disturb it.
  // One failed removal does not stop the rest.
  for (const std::string& scriptId : PageScriptIds(Fields().pageKey)) {
    if (RemoveScriptOnNewDocument(scriptId)) anyAnswered = true;
  }
  return anyAnswered;
}

}  // namespace page
