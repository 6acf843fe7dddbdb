// The page WebSocket hook on BrowserController: sockets named by number.
#include "browser/browser_controller.h"
#include "tests/page/web_socket_hook_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(WebSocketHook, WebSocketHookSession, browser::BrowserController);
}  // namespace page::testing
