// The browser's targets through its DevTools HTTP endpoints
// ("http://127.0.0.1:" + port): opening, listing and finding tabs, and the
// popups of the two known extensions. Texts are code page 936.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/launch_types.h"

namespace page {
class PageController;
}

namespace browser {

// The ids of the two extensions whose popups the program opens; settings, by
// default 32 "c" (the cache cleaner) and 32 "p" (the proxy popup).
struct KnownExtensionIds {
  std::string cacheCleaner = std::string(32, 'c');
  std::string proxy = std::string(32, 'p');
};
KnownExtensionIds GetKnownExtensionIds();
void SetKnownExtensionIds(const KnownExtensionIds& ids);

// Percent-encodes the text's UTF-8 bytes: letters, digits and - _ . ! ~ * ' ( )
// stay; every other byte becomes "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// Opens a tab on `address` (empty: the browser's blank page) through
// "/json/new". The new target's id ("" on failure); its WebSocket address into
// `webSocketUrl` when given.
std::string OpenTarget(int32_t port, std::string_view address, std::string* webSocketUrl = nullptr);

// The same, and `out` replaced by a controller bound to the new target when the
// answer parsed.
std::string CreateTab(int32_t port, std::string_view address, page::PageController& out);

// The "page" targets and the "other" targets that are not DevTools pages, in
// list order, into `tabs` (emptied first); their number. Port 0: 0, `tabs`
// untouched.
int32_t CollectTabs(int32_t port, std::vector<TabInfo>& tabs);

// The id of the first "page" target whose url contains `urlPart` and whose
// title contains `titlePart`; an empty part does not count, and with both empty
// nothing matches. "" and `found` false when none does.
std::string FindPageTarget(int32_t port, std::string_view urlPart, std::string_view titlePart,
                           bool& found);

// Opens the cache cleaner's popup ("popup.html?QCHC=A") when the target list
// names the extension, and polls every 100 ms for the tab to go away by itself:
// `polls` times, or 60 for 10 or fewer. A tab still there is closed. True when
// it went away by itself.
bool RunExtensionPopup(int32_t port, int32_t polls);

// The proxy extension's popup with the query a=mode&b=host&c=port&d=user&e=password
// (host, user and password percent-encoded), polled 60 times.
bool SetProxyByExtensionImpl(int32_t port, int32_t proxyType, std::string_view host,
                             int32_t proxyPort, std::string_view user, std::string_view password);

}  // namespace browser
