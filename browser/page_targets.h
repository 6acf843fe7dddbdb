// The browser's page targets as PageController objects, and the wait for a
// started browser to list a page.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace page {
class PageController;
}

namespace browser {

using PageControllerList = std::vector<std::unique_ptr<page::PageController>>;

// Makes `controllers` match the "page" and "other" targets of the list that
// are neither DevTools pages nor privacy-sandbox dialogs (those dialogs are
// closed): controllers of targets no longer listed are released and dropped,
// new targets get a controller bound to their WebSocket address, in list order.
// An empty answer drops every controller (without release); one that does not
// parse keeps them. The number of controllers; port 0: 0, nothing changed.
int32_t SyncPageControllers(int32_t port, PageControllerList& controllers);

// The number of such targets.
int32_t CountPageTargets(int32_t port);

// Polls every 500 ms, first at once, until a process owns the port and it
// lists a page; false after `timeoutMs` or for port 0.
bool WaitForDebuggingPort(int32_t port, int32_t timeoutMs);

}  // namespace browser
