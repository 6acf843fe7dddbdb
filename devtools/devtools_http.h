// The HTTP endpoints of Chrome's debugging port: list, open, close targets and
// read the version. Every request is a "PUT" with an empty body and a fixed
// header block; answers come back as code page 936 texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/text.h"

namespace devtools {

// The answer's body (UTF-8 converted to code page 936, cut at a NUL); "" for
// no answer. Every caller passes mode 0.
std::string DevToolsHttpRequest(std::string_view url, int mode = 0);

// The ids of the page targets ("page" and "other", not the DevTools front-end
// nor privacy-sandbox dialogs, which are closed on the way) into `ids`, in the
// order of "/json/list"; returns their number. Port 0: returns 0, `ids` kept.
int ListPageIds(int port, std::vector<std::string>& ids);
// Closes every listed page but `keepId`; nothing when `keepId` is not listed.
void CloseOtherPages(int port, std::string_view keepId);
void ClosePage(int port, std::string_view targetId);

// One request with the endpoints' header block and 5 s time-outs; the body
// whatever the status, empty bytes on failure.
foundation::Bytes ComHttpRequest(std::string_view url, std::string_view method);

}  // namespace devtools
