// The page WebSocket hook on PageController: sockets named by record.
#include "page/page_controller.h"
#include "tests/page/web_socket_hook_suite.h"

namespace page::testing {
namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(WebSocketHook, WebSocketHookSession, PageController);

}  // namespace
}  // namespace page::testing
