// Files for a file input, given as the user would choose them, without a
// dialog: the DOM search finds the input, "DOM.setFileInputFiles" fills it.
#include <string>
#include <vector>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_writer.h"
#include "page/frame_handle.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {

bool PageSession::SetFileInputFiles(const std::vector<std::string>& files,
                                    std::string_view selector, int32_t index,
                                    std::string_view frameHandle, bool rawUtf8) {
  // Only the session counts: the search runs on a whole document.
  const std::string sessionId = SessionIdOfHandle(frameHandle);
  if (selector.empty()) selector = kFileInputSelector;
  MessageWriter message;
  std::string reply;
  const auto answered = [&](std::string* into) {
    return EnsureConnected() && SendCommand(into, message) == devtools::kCommandAnswered;
  };
  foundation::JsonDocument answer;

  // The search sees only nodes the session has been given a document for.
  BeginSessionCommand(message, sessionId, "DOM.getDocument", {}, SessionIdPlace::kFirst);
  if (!answered(nullptr)) return false;

  foundation::JsonWriter& writer = message.Writer();
  message.BeginParams("DOM.performSearch");
  writer.Key("query");
  writer.String(selector);
  writer.EndObject();
  message.SessionId(sessionId);
  if (!answered(&reply) || !answer.Parse(reply, true)) return false;
  const std::string searchId = answer.GetValueByPointer("/result/searchId").GetString(true);
  if (searchId.empty()) return false;

  message.BeginParams("DOM.getSearchResults");
  writer.Key("searchId");
  writer.String(searchId, true);
  writer.Key("fromIndex");
  writer.Int64(index);
  writer.Key("toIndex");
  writer.Int64(static_cast<int64_t>(index) + 1);
  writer.EndObject();
  message.SessionId(sessionId);
  if (!answered(&reply) || !answer.Parse(reply, true)) return false;
  const int64_t nodeId = answer.GetValueByPointer("/result/nodeIds/0").GetInt64();
  if (nodeId <= 0) return false;

  message.BeginParams("DOM.setFileInputFiles");
  writer.Key("nodeId");
  writer.Int64(nodeId);
  if (!files.empty()) {
    writer.Key("files");
    writer.StartArray();
    for (const std::string& file : files) writer.String(file, rawUtf8);
    writer.EndArray();
  }
  writer.EndObject();
  message.SessionId(sessionId);
  return answered(nullptr);
}

}  // namespace page
