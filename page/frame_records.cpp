/*
 * Searches a frame list linearly for the frame that owns a context handle, and walks parent keys
 * upward from it to build a chain. Both use the first matching record, so duplicate keys resolve
 * to the earliest one.
 */
#include "page/frame_records.h"

#include <algorithm>

namespace page {

namespace {

const FrameRecord* FirstWhere(const std::vector<FrameRecord>& frames, auto&& matches) {
  const auto found = std::find_if(frames.begin(), frames.end(), matches);
  return found == frames.end() ? nullptr : &*found;
}

}  // namespace

std::string FindFrameContext(std::string_view frameHandle, const std::vector<FrameRecord>& frames) {
  const FrameRecord* found = FirstWhere(frames, [&](const FrameRecord& frame) {
    return frameHandle.empty() ? frame.parentId.empty() : frame.contextHandle == frameHandle;
  });
  return found ? found->frameKey : std::string();
}

std::vector<ChainLink> FrameChain(const std::vector<FrameRecord>& frames,
                                  std::string_view frameHandle) {
  std::vector<ChainLink> chain;
  const FrameRecord* own = FirstWhere(
      frames, [&](const FrameRecord& frame) { return frame.contextHandle == frameHandle; });
  chain.push_back({own ? *own : FrameRecord()});
  // Holds the records already in the chain, so a parentId cycle such as A to B to A stops the walk
  // instead of looping; it starts with null when no frame matched.
  std::vector<const FrameRecord*> passed = {own};
  for (;;) {
    ChainLink& link = chain.back();
    if (link.frame.parentId.empty()) break;
    const FrameRecord* parent = FirstWhere(
        frames, [&](const FrameRecord& frame) { return frame.frameKey == link.frame.parentId; });
    if (!parent) break;
    // Set before the cycle check, so a link whose parent was already passed still reports its
    // parent as listed.
    link.parentListed = true;
    if (std::find(passed.begin(), passed.end(), parent) != passed.end()) break;
    passed.push_back(parent);
    chain.push_back({*parent});
  }
  return chain;
}

}  // namespace page
