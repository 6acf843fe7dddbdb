/*
 * Asks the browser's HTTP endpoint for its version answer and copies the named members into a
 * BrowserVersionInfo; an empty or unparsable answer gives the default-filled record.
 * MajorVersionOf reads a number out of the browser string.
 */
#include "page/version_info.h"

#include <cstdlib>
#include <string>

#include "devtools/devtools_http.h"
#include "foundation/json/json_document.h"
#include "foundation/text_search.h"
#include "page/web_socket_url.h"

namespace page {

BrowserVersionInfo FetchVersionInfo(std::string_view baseUrl) {
  BrowserVersionInfo info;
  const std::string answer = devtools::DevToolsHttpRequest(std::string(baseUrl) + "/json/version");
  if (answer.empty()) return info;
  foundation::JsonDocument document;
  if (!document.Parse(answer)) return info;
  const auto text = [&](std::string_view name) { return document.FindMember(name).GetString(); };
  info.browser = text("Browser");
  const foundation::JsonValue protocol = document.FindMember("Protocol-Version");
  // The protocol version may arrive as a number or as text: "1.3" parses to 1.3, and text with no
  // leading number gives 0 from strtod.
  info.protocolVersion = protocol.IsNumber() ? protocol.GetDouble()
                                             : std::strtod(protocol.GetString().c_str(), nullptr);
  info.userAgent = text("User-Agent");
  info.v8Version = text("V8-Version");
  info.webKitVersion = text("WebKit-Version");
  info.webSocketDebuggerUrl = text("webSocketDebuggerUrl");
  return info;
}

int32_t MajorVersionOf(std::string_view browser) {
  return DecimalValue(foundation::TextBetween(browser, "/", "."));
}

}  // namespace page
