// Lookups over a page's frame list (ListFrames): the frame that holds a
// context, and the chain from a frame up to the top.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/session_types.h"

namespace page {

// The frame key of the first frame whose context handle is `frameHandle`;
// for an empty handle, of the first frame without a parent (the main
// frame). Empty when there is none.
std::string FindFrameContext(std::string_view frameHandle, const std::vector<FrameRecord>& frames);
inline std::string FindFrameKeyOfContext(std::string_view frameHandle,
                                         const std::vector<FrameRecord>& frames) {
  return FindFrameContext(frameHandle, frames);
}

// One frame on the way up from an element's frame.
struct ChainLink {
  FrameRecord frame;
  bool parentListed = false;  // its parent is in the list, so the walk reached it
};

// The first frame whose context handle is `frameHandle` (an empty record
// when none is), then its parent, and so on up to a frame without a parent.
// The chain also ends at a parent the list does not hold and at a frame it
// already passed.
std::vector<ChainLink> FrameChain(const std::vector<FrameRecord>& frames,
                                  std::string_view frameHandle);

}  // namespace page
