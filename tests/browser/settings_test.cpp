// Page settings across child sessions on BrowserController.
#include "browser/browser_controller.h"
#include "tests/page/settings_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Browser, SettingsSession, browser::BrowserController);
}  // namespace page::testing
