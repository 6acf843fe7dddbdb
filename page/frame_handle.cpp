/*
 * Splits frame handles at the core's key separator and picks out their parts: the context id from
 * the text before the first separator, and the session id from the second piece.
 */
#include "page/frame_handle.h"

#include "devtools/core.h"
#include "page/web_socket_url.h"

namespace page {

std::vector<std::string> SplitFrameHandle(std::string_view handle) {
  std::vector<std::string> pieces;
  if (handle.empty()) return pieces;
  for (;;) {
    const size_t at = handle.find(devtools::kKeySeparator);
    if (at == std::string_view::npos) {
      if (!handle.empty()) pieces.emplace_back(handle);
      return pieces;
    }
    pieces.emplace_back(handle.substr(0, at));
    // Removes the separator's whole length, not one character, so the next search starts after it.
    handle.remove_prefix(at + devtools::kKeySeparator.size());
  }
}

int32_t ContextIdOfHandle(std::string_view handle) {
  return DecimalValue(handle.substr(0, handle.find(devtools::kKeySeparator)));
}

std::string SessionIdOfHandle(std::string_view handle) {
  std::vector<std::string> pieces = SplitFrameHandle(handle);
  return pieces.size() >= 2 ? std::move(pieces[1]) : std::string();
}

}  // namespace page
