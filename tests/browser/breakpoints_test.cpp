// Breakpoints across child sessions on BrowserController.
#include "browser/browser_controller.h"
#include "tests/page/breakpoint_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Breakpoints, BreakpointSession, browser::BrowserController);
}  // namespace page::testing
