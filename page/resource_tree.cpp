// The resources of every frame of the page, read from the page session and
// then from each child session in turn.
#include <string>
#include <vector>

#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/command_document.h"
#include "page/frame_tree.h"
#include "page/page_session.h"

namespace page {

namespace {

// The low 32 bits, as the caller's record keeps sizes.
int32_t LowWordOf(const foundation::JsonValue& number) {
  const int64_t value =
      number.IsInt64() ? number.GetInt64() : static_cast<int64_t>(number.GetDouble());
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Appends the resources of the frame at `node` of a parsed answer.
void AppendResources(const foundation::JsonDocument& answer, const std::string& node,
                     const std::string& frameKey, std::vector<ResourceRecord>& resources) {
  const std::string list = node + "/resources";
  const foundation::JsonValue array = answer.GetValueByPointer(list);
  const int count = array.IsArray() ? array.GetSize() : 0;
  for (int j = 0; j < count; ++j) {
    const std::string entry = list + "/" + std::to_string(j);
    const auto text = [&](std::string_view member) {
      return answer.GetValueByPointer(entry + "/" + std::string(member)).GetString();
    };
    ResourceRecord record;
    record.frameKey = frameKey;
    record.url = text("url");
    record.type = text("type");
    record.mimeType = text("mimeType");
    record.contentSize = LowWordOf(answer.GetValueByPointer(entry + "/contentSize"));
    resources.push_back(std::move(record));
  }
}

}  // namespace

int32_t PageSession::GetResourceTree(std::vector<ResourceRecord>& resources) {
  if (!EnsureConnected()) return static_cast<int32_t>(resources.size());
  std::vector<std::string> childIds;
  GetChildSessionIds(childIds);
  // The page session first (no session id), then each child session.
  childIds.insert(childIds.begin(), std::string());
  for (const std::string& sessionId : childIds) {
    foundation::JsonDocument command;
    MakeCommandDocument(command, "Page.getResourceTree", sessionId, SessionIdPlace::kFirst);
    std::string reply;
    if (SendCommand(&reply, command) != devtools::kCommandAnswered) continue;
    foundation::JsonDocument answer;
    if (!answer.Parse(reply, true) || !HasFrameTree(answer)) continue;
    // Keys carry the session the answer names, as frame lists do.
    const std::string answerSession = answer.FindMember("sessionId").GetString();
    WalkFrameTree(answer, [&](const std::string& node) {
      const std::string frameId = answer.GetValueByPointer(node + "/frame/id").GetString();
      AppendResources(answer, node, devtools::JoinKey(frameId, answerSession), resources);
    });
  }
  return static_cast<int32_t>(resources.size());
}

}  // namespace page
