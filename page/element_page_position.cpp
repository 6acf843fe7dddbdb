// An element's position in the top page across nested frames, same-process
// or not: no frame geometry is read through DevTools, each frame on the way
// up is told its iframe's offset by its parent instead.
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "foundation/waits.h"
#include "page/frame_handle.h"
#include "page/frame_records.h"
#include "page/page_position.h"
#include "page/page_session.h"

namespace page {

namespace {

// A message between processes may still be on its way when its frame is
// read back: it is asked again this often, for this long.
constexpr int32_t kReadBackRetryMs = 20;
constexpr std::chrono::milliseconds kReadBackPatience(1000);

bool IsNotFound(double coordinate) {
  return std::fabs(coordinate + 1.0) <= 1e-7;
}

std::string EvaluatedText(PageSession& session, std::string_view script,
                          std::string_view frameHandle) {
  EvaluateResult result;
  session.Evaluate(script, frameHandle, &result);
  return result.stringValue;
}

}  // namespace

ElementPoint PageSession::GetElementPagePosition(std::string_view selector, int32_t index,
                                                 std::string_view frameHandle) {
  if (ContextIdOfHandle(frameHandle) < 1) return GetElementPosition(selector, index);
  std::vector<FrameRecord> frames;
  ListFrames(frames);
  ElementPoint position = GetElementPosition(selector, index, frameHandle);
  if (IsNotFound(position.x) || IsNotFound(position.y)) return position;

  const std::string marker = TimestampText();
  const std::vector<ChainLink> chain = FrameChain(frames, frameHandle);
  const std::string listener = OffsetListenerScript(marker);
  for (const ChainLink& link : chain) Evaluate(listener, link.frame.contextHandle);

  // Every frame that got this call's listener tells each of its iframes
  // where it lies. Frames without a context share the default one: it
  // posts once.
  std::set<std::string> posted;
  for (const FrameRecord& frame : frames) {
    if (!posted.insert(frame.contextHandle).second) continue;
    if (EvaluatedText(*this, kMarkerProbeScript, frame.contextHandle) != marker) continue;
    EvaluateResult count;
    Evaluate(kIframeCountScript, frame.contextHandle, &count);
    for (int32_t k = 0; k < count.intValue; ++k) {
      Evaluate(IframeOffsetScript(k), frame.contextHandle);
    }
  }

  for (const ChainLink& link : chain) {
    // Only a frame whose parent posted to it waits for the message.
    const bool messageDue = link.parentListed;
    const auto deadline = std::chrono::steady_clock::now() + kReadBackPatience;
    for (;;) {
      const OffsetReadBack read = ParseOffsetReadBack(
          EvaluatedText(*this, kOffsetReadBackScript, link.frame.contextHandle), marker);
      if (read.kind == OffsetReadBack::Kind::kOffset) {
        position.x += read.x;
        position.y += read.y;
      }
      if (read.kind != OffsetReadBack::Kind::kPending || !messageDue ||
          std::chrono::steady_clock::now() >= deadline || foundation::WaitsEnded()) {
        break;
      }
      foundation::DelayMs(kReadBackRetryMs);
    }
  }
  return position;
}

}  // namespace page
