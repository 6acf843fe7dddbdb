// Frame handles: the execution-context id and the child session id, joined
// by the core's key separator ("12+-*/" for a context of the page's own
// session, "12+-*/S1" for one of child session S1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace page {

// The pieces between separators. Pieces in the middle count even when empty;
// an empty last piece does not, and an empty handle has none.
std::vector<std::string> SplitFrameHandle(std::string_view handle);

// The decimal value of the part before the first separator (the whole text
// without one); 0 for an empty handle.
int32_t ContextIdOfHandle(std::string_view handle);

// The second piece; empty when there is none or it is empty.
std::string SessionIdOfHandle(std::string_view handle);

}  // namespace page
