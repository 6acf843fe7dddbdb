/*
 * Turns DevTools frame-tree answers and the "/json/list" target list into FrameRecord lists.
 * WalkFrameTree goes depth-first by repeatedly descending into the first child array and erasing
 * finished first children, so it needs no stack, and FrameAt reads each node it is handed before
 * that node is erased. IframeTargetsOf collects the iframe targets below a page target.
 * LinkFrameParents rewrites parent ids to whole keys once records from several sessions share one
 * list.
 */
#include "page/frame_tree.h"

#include "devtools/contexts_frames.h"
#include "foundation/json/json_document.h"

namespace page {

namespace {

constexpr std::string_view kTopNode = "/result/frameTree";
constexpr std::string_view kTopChildren = "/result/frameTree/childFrames";
// Appended to a level pointer, it goes to the children of that level's first node; cutting its
// length off steps back up one level.
constexpr std::string_view kChildLevel = "/0/childFrames";

int ArraySize(const foundation::JsonDocument& document, const std::string& pointer) {
  const foundation::JsonValue value = document.GetValueByPointer(pointer);
  return value.IsArray() ? value.GetSize() : 0;
}

std::string Text(const foundation::JsonDocument& document, const std::string& pointer) {
  return document.GetValueByPointer(pointer).GetString();
}

FrameRecord TargetEntry(const foundation::JsonDocument& list, const std::string& entry) {
  FrameRecord record;
  // Joins the target id with an empty session part, so only the key's first part, the target id,
  // identifies the entry for Collected and SessionIdOfFrame.
  record.frameKey = devtools::JoinKey(Text(list, entry + "/id"), "");
  record.mimeType = "iframe";
  record.name = Text(list, entry + "/title");
  record.url = Text(list, entry + "/url");
  record.parentId = Text(list, entry + "/parentId");
  return record;
}

// True when any record's frame id equals `targetId`; used both to test whether a target's parent
// was collected and to skip a target already taken.
bool Collected(const std::vector<FrameRecord>& records, std::string_view targetId) {
  for (const FrameRecord& record : records)
    if (FrameIdOfKey(record.frameKey) == targetId) return true;
  return false;
}

}  // namespace

std::string FrameIdOfKey(std::string_view frameKey) {
  return devtools::KeyFirstPart(frameKey);
}

std::string SessionIdOfFrameKey(std::string_view frameKey, int32_t pageKey) {
  return devtools::SessionIdForFrame(FrameIdOfKey(frameKey), pageKey);
}

std::string SessionIdOfFrame(const FrameRecord& iframeTarget, int32_t pageKey) {
  return SessionIdOfFrameKey(iframeTarget.frameKey, pageKey);
}

bool HasFrameTree(const foundation::JsonDocument& answer) {
  return answer.GetValueByPointer(kTopNode).IsObject();
}

void WalkFrameTree(foundation::JsonDocument& answer,
                   const std::function<void(const std::string& node)>& visit) {
  std::string level(kTopChildren);
  for (;;) {
    // Trace for a top frame with children [A with child A1, B]: the level moves into A's children,
    // A1 is visited and erased, the now-empty level steps back up, A is visited and erased, then
    // B, and finally the empty top level visits the top frame.
    const int count = ArraySize(answer, level);
    if (count == 0) {
      // A level no longer than the start means the top's children are all gone.
      if (level.size() <= kTopChildren.size()) {
        visit(std::string(kTopNode));
        return;
      }
      level.resize(level.size() - kChildLevel.size());
      continue;
    }
    if (ArraySize(answer, std::string(level).append(kChildLevel)) > 0) {
      level += kChildLevel;
      continue;
    }
    const std::string node = level + "/0";
    // A node without "frame" is still erased, so it is skipped rather than revisited forever.
    if (answer.GetValueByPointer(node).HasMember("frame")) visit(node);
    answer.GetValueByPointer(level).Erase(0);
  }
}

FrameRecord FrameAt(const foundation::JsonDocument& answer, const std::string& node,
                    std::string_view sessionId) {
  FrameRecord record;
  record.frameKey = devtools::JoinKey(Text(answer, node + "/frame/id"), sessionId);
  record.mimeType = Text(answer, node + "/frame/mimeType");
  record.name = Text(answer, node + "/frame/name");
  record.url = Text(answer, node + "/frame/url");
  record.parentId = devtools::JoinKey(Text(answer, node + "/frame/parentId"), sessionId);
  return record;
}

std::vector<FrameRecord> IframeTargetsOf(const foundation::JsonDocument& targetList,
                                         std::string_view pageTargetId) {
  std::vector<FrameRecord> records;
  const int count = targetList.IsArray() ? targetList.GetSize() : 0;
  const auto entry = [](int k) { return std::string("/").append(std::to_string(k)); };
  const auto isIframe = [&](int k) { return Text(targetList, entry(k) + "/type") == "iframe"; };
  for (int k = 0; k < count; ++k) {
    if (isIframe(k) && Text(targetList, entry(k) + "/parentId") == pageTargetId)
      records.push_back(TargetEntry(targetList, entry(k)));
  }
  // One target per scan, so a child listed before its parent still follows it.
  for (bool appended = true; appended;) {
    appended = false;
    for (int k = 0; k < count && !appended; ++k) {
      if (!isIframe(k)) continue;
      // Example: page P with list [C (parent B), B (parent P)]: the first loop takes B, a scan
      // takes C because B is collected, and the next scan appends nothing, ending the loop.
      if (!Collected(records, Text(targetList, entry(k) + "/parentId"))) continue;
      if (Collected(records, Text(targetList, entry(k) + "/id"))) continue;
      records.push_back(TargetEntry(targetList, entry(k)));
      appended = true;
    }
  }
  return records;
}

void LinkFrameParents(std::vector<FrameRecord>& frames) {
  for (FrameRecord& frame : frames) {
    if (frame.parentId.empty()) continue;
    // Only the frame-id part of the parent counts, so a parentId joined with one session matches a
    // frame whose key carries another; the first such record wins.
    const std::string parentFrameId = FrameIdOfKey(frame.parentId);
    for (const FrameRecord& candidate : frames) {
      if (FrameIdOfKey(candidate.frameKey) != parentFrameId) continue;
      frame.parentId = candidate.frameKey;
      break;
    }
  }
}

bool FrameMatches(const FrameRecord& frame, std::string_view urlPart, std::string_view namePart) {
  // Both parts empty gives false, so a search with no criteria never matches every frame.
  if (urlPart.empty() && namePart.empty()) return false;
  const bool urlMatches = urlPart.empty() || frame.url.find(urlPart) != std::string::npos;
  const bool nameMatches = namePart.empty() || frame.name.find(namePart) != std::string::npos;
  return urlMatches && nameMatches;
}

}  // namespace page
