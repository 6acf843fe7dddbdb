// Finding a frame by its place in the frame list or by its name or address,
// and waiting until it has an execution context and, when asked, a complete
// document. Every look lists the frames afresh.
#include <functional>
#include <string>
#include <vector>

#include "foundation/waits.h"
#include "page/frame_tree.h"
#include "page/load_scripts.h"
#include "page/page_session.h"
#include "page/page_wait_deadline.h"

namespace page {

namespace {

constexpr int32_t kDefaultFrameTimeoutMs = 20000;
constexpr int32_t kFramePollMs = 500;

detail::PageWaitDeadline FrameDeadline(const PageSession& session, int32_t timeoutMs) {
  return {session, timeoutMs == 0 ? kDefaultFrameTimeoutMs : timeoutMs};
}

bool IsComplete(PageSession& session, const std::string& contextHandle) {
  EvaluateResult state;
  return session.Evaluate(kReadyStateScript, contextHandle, &state) == 1 &&
         state.stringValue == "complete";
}

// The first frame that matches, or an empty record.
FrameRecord FindFrame(PageSession& session, std::string_view urlPart, std::string_view namePart) {
  std::vector<FrameRecord> frames;
  session.ListFrames(frames);
  for (FrameRecord& frame : frames)
    if (FrameMatches(frame, urlPart, namePart)) return std::move(frame);
  return {};
}

// Looks until `look` gives a context handle (of a complete document, when
// asked) or time runs out. The handle as the last look gave it; empty when a
// complete document was asked for and not seen.
std::string WaitForContext(PageSession& session, int32_t waitComplete, int32_t timeoutMs,
                           const std::function<std::string()>& look) {
  const detail::PageWaitDeadline deadline = FrameDeadline(session, timeoutMs);
  std::string handle;
  bool complete = false;
  while (deadline.TimeLeft()) {
    handle = look();
    if (!handle.empty()) {
      if (waitComplete == 0) break;
      complete = IsComplete(session, handle);
      if (complete) break;
    }
    foundation::DelayMs(kFramePollMs);
  }
  if (waitComplete != 0 && !complete) return {};
  return handle;
}

}  // namespace

bool PageSession::WaitForFrameByIndex(int32_t index, FrameRecord& frame, int32_t timeoutMs) {
  if (index < 0) return false;  // positions start at 1
  const size_t position = index == 0 ? 1 : static_cast<size_t>(index);
  const detail::PageWaitDeadline deadline = FrameDeadline(*this, timeoutMs);
  bool complete = false;
  while (deadline.TimeLeft()) {
    foundation::DelayMs(kFramePollMs);
    std::vector<FrameRecord> frames;
    if (static_cast<size_t>(ListFrames(frames)) < position) continue;
    const FrameRecord& found = frames[position - 1];
    if (found.contextHandle.empty()) continue;
    frame = found;
    complete = IsComplete(*this, found.contextHandle);
    if (complete) break;
  }
  return complete;
}

bool PageSession::WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                                          FramePollPacing pacing, FrameRecord& frame,
                                          int32_t timeoutMs) {
  if (urlPart.empty() && namePart.empty()) return false;
  const detail::PageWaitDeadline deadline = FrameDeadline(*this, timeoutMs);
  bool complete = false;
  while (deadline.TimeLeft()) {
    if (pacing == FramePollPacing::kWaitAroundEachLook) foundation::DelayMs(kFramePollMs);
    // The record keeps its other texts until a match replaces it whole.
    frame.frameKey.clear();
    FrameRecord found = FindFrame(*this, urlPart, namePart);
    if (!found.frameKey.empty()) frame = std::move(found);
    if (!frame.frameKey.empty() && !frame.contextHandle.empty()) {
      complete = IsComplete(*this, frame.contextHandle);
      if (complete) break;
    }
    foundation::DelayMs(kFramePollMs);
  }
  return complete;
}

std::string PageSession::GetFrameContextByIndex(int32_t index, int32_t waitComplete,
                                                int32_t timeoutMs) {
  if (index < 0) return {};
  const size_t position = index == 0 ? 1 : static_cast<size_t>(index);
  return WaitForContext(*this, waitComplete, timeoutMs, [&] {
    std::vector<FrameRecord> frames;
    if (static_cast<size_t>(ListFrames(frames)) < position) return std::string();
    return std::move(frames[position - 1].contextHandle);
  });
}

std::string PageSession::GetFrameContextByNameOrUrl(std::string_view urlPart,
                                                    std::string_view namePart, int32_t waitComplete,
                                                    int32_t timeoutMs) {
  if (urlPart.empty() && namePart.empty()) return {};
  return WaitForContext(*this, waitComplete, timeoutMs,
                        [&] { return FindFrame(*this, urlPart, namePart).contextHandle; });
}

}  // namespace page
