// The frames of a page: its own frame tree, the out-of-process iframes the
// browser lists as targets, their child sessions' trees, and the execution
// context of each frame from the core's table.
#include <mutex>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "foundation/json/json_document.h"
#include "page/command_document.h"
#include "page/frame_tree.h"
#include "page/page_session.h"

namespace page {

namespace {

// The same pointer that frame_tree uses; ListFrameTree compares walk nodes against it to spot the
// top frame.
constexpr std::string_view kTopNode = "/result/frameTree";

// The answer to "Page.getFrameTree" on the page session or a child session,
// parsed; false when it did not come or carries no tree.
bool ReadFrameTree(int sent, const std::string& reply, foundation::JsonDocument& answer) {
  // Parsing runs only when the command was answered, and HasFrameTree rejects an answer without a
  // tree object, such as an error.
  return sent == devtools::kCommandAnswered && answer.Parse(reply, true) && HasFrameTree(answer);
}

}  // namespace

FrameRecord PageSession::GetMainFrame() {
  if (!EnsureConnected()) return {};
  foundation::JsonDocument command;
  MakeCommandDocument(command, "Page.getFrameTree");
  std::string reply;
  foundation::JsonDocument answer;
  if (!ReadFrameTree(SendCommand(&reply, command), reply, answer)) return {};
  std::vector<FrameRecord> frames{FrameAt(answer, std::string(kTopNode), {})};
  // Replaces the session-joined parentId with the raw text from the answer.
  frames[0].parentId = answer.GetValueByPointer("/result/frameTree/frame/parentId").GetString();
  AttachFrameContexts(frames);
  return std::move(frames[0]);
}

int32_t PageSession::ListFrames(std::vector<FrameRecord>& frames) {
  frames.clear();
  std::vector<FrameRecord> listed;
  // Anything but 1 from ListFrameTree, or an empty list, gives 0 with `frames` left cleared.
  if (ListFrameTree(listed) != 1 || listed.empty()) return 0;
  AttachFrameContexts(listed);
  // `frames` is filled only after contexts are attached, so callers see the whole result or
  // nothing.
  frames = std::move(listed);
  return static_cast<int32_t>(frames.size());
}

int32_t PageSession::ListFrameTree(std::vector<FrameRecord>& frames) {
  frames.clear();
  if (!EnsureConnected()) return 0;
  foundation::JsonDocument command;
  MakeCommandDocument(command, "Page.getFrameTree");
  std::string reply;
  foundation::JsonDocument answer;
  if (!ReadFrameTree(SendCommand(&reply, command), reply, answer)) return 0;

  // The walk gives the top frame last; the list starts with it.
  std::vector<FrameRecord> listed(1);
  WalkFrameTree(answer, [&](const std::string& node) {
    FrameRecord frame = FrameAt(answer, node, {});
    // Node pointers are compared as text; only the top node equals kTopNode.
    if (node == kTopNode) {
      frame.parentId = answer.GetValueByPointer("/result/frameTree/frame/parentId").GetString();
      listed[0] = std::move(frame);
    } else {
      listed.push_back(std::move(frame));
    }
  });

  std::vector<FrameRecord> targets;
  ListIframeTargets(targets);
  std::vector<FrameRecord> sessionFrames;
  for (const FrameRecord& target : targets) {
    // Each target's session tree is appended after the page's own frames; ListSessionFrameTree
    // clears `sessionFrames` first, so records moved out earlier are not added twice, and a failed
    // target adds nothing.
    ListSessionFrameTree(sessionFrames, target);
    for (FrameRecord& frame : sessionFrames) listed.push_back(std::move(frame));
  }
  // Runs after every session's frames are in, so a parent in another session's tree can still be
  // linked.
  LinkFrameParents(listed);
  frames = std::move(listed);
  return 1;
}

int32_t PageSession::ListSessionFrameTree(std::vector<FrameRecord>& frames,
                                          const FrameRecord& iframeTarget) {
  frames.clear();
  // A target with no session through which its contexts arrive gives 0 before any command is sent.
  const std::string sessionId = SessionIdOfFrame(iframeTarget, Fields().pageKey);
  if (sessionId.empty()) return 0;
  if (!EnsureConnected()) return 0;
  foundation::JsonDocument command;
  MakeCommandDocument(command, "Page.getFrameTree", sessionId);
  std::string reply;
  foundation::JsonDocument answer;
  if (!ReadFrameTree(SendCommand(&reply, command), reply, answer)) return 0;
  WalkFrameTree(
      answer, [&](const std::string& node) { frames.push_back(FrameAt(answer, node, sessionId)); });
  return static_cast<int32_t>(frames.size());
}

int32_t PageSession::ListIframeTargets(std::vector<FrameRecord>& targets) {
  targets.clear();
  const PageControllerFields fields = Fields();
  foundation::JsonDocument list;
  // The target list comes over HTTP from the page's host and port, not through the command
  // connection; a failed parse gives 0 targets.
  if (!list.Parse(devtools::DevToolsHttpRequest("http://" + fields.hostPort + "/json/list")))
    return 0;
  targets = IframeTargetsOf(list, fields.targetId);
  return static_cast<int32_t>(targets.size());
}

void PageSession::AttachFrameContexts(std::vector<FrameRecord>& frames) {
  const int32_t pageKey = Fields().pageKey;
  // The global context rows are read under the core's lock. Each row of this page gives its handle
  // to the first frame with the same frame id, so a later row for that frame id overwrites an
  // earlier one.
  std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
  for (const devtools::ContextRow& row : devtools::gContextRows) {
    if (row.pageKey != pageKey || row.frameKey.empty()) continue;
    const std::string frameId = FrameIdOfKey(row.frameKey);
    for (FrameRecord& frame : frames) {
      if (FrameIdOfKey(frame.frameKey) != frameId) continue;
      frame.contextHandle = row.contextHandle;
      break;
    }
  }
}

}  // namespace page
