// BrowserController's event handlers, interception patterns and network
// settings on a fake debugging port: the same rows and messages as
// PageController's.
#include "browser/browser_controller.h"
#include "tests/page/handlers_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(HandlersOfBrowser, HandlerSession, browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(InterceptionOfBrowser, InterceptionSession,
                               browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(NetworkSettingsOfBrowser, NetworkSettingSession,
                               browser::BrowserController);
}  // namespace page::testing
