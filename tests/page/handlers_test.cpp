// PageController's event handlers, interception patterns and network
// settings on a fake debugging port.
#include "page/page_controller.h"
#include "tests/page/handlers_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(HandlersOfPage, HandlerSession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(InterceptionOfPage, InterceptionSession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(NetworkSettingsOfPage, NetworkSettingSession, PageController);
}  // namespace page::testing
