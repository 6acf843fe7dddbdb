// PageController's element operations on a fake debugging port.
#include "page/page_controller.h"
#include "tests/page/element_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(ElementsOfPage, ElementSession, PageController);
}  // namespace page::testing
