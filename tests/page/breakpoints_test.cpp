// Breakpoints across child sessions on PageController.
#include "page/page_controller.h"
#include "tests/page/breakpoint_suite.h"

namespace page::testing {
namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(Breakpoints, BreakpointSession, PageController);

}  // namespace
}  // namespace page::testing
