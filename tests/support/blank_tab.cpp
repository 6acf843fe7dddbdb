/*
 * Opens and closes tabs through the browser's HTTP endpoints on loopback, returning the new tab's
 * target id.
 */
#include "tests/support/blank_tab.h"

#include "foundation/json/json_document.h"
#include "tests/support/loopback_http.h"

namespace testsupport {

std::string OpenBlankTab(std::uint16_t port) {
  const LoopbackAnswer answer = LoopbackRequest(port, "PUT", "/json/new?about:blank");
  foundation::JsonDocument target;
  // A status other than 200 or a body that is not JSON gives an empty id.
  if (answer.status != 200 || !target.Parse(answer.body, true)) return {};
  return target.FindMember("id").GetString(true);
}

void CloseTab(std::uint16_t port, std::string_view targetId) {
  // The answer is not checked; closing is best effort.
  LoopbackRequest(port, "PUT", "/json/close/" + std::string(targetId));
}

}  // namespace testsupport
