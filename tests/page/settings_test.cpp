// Page settings across child sessions on PageController.
#include "page/page_controller.h"
#include "tests/page/settings_suite.h"

namespace page::testing {
namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(Page, SettingsSession, PageController);

}  // namespace
}  // namespace page::testing
