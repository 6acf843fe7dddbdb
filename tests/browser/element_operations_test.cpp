// BrowserController's element operations on a fake debugging port: the same
// scripts and results as PageController's.
#include "browser/browser_controller.h"
#include "tests/page/element_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(ElementsOfBrowser, ElementSession, browser::BrowserController);
}  // namespace page::testing
