// PageController's captures, geometry and element images on a fake
// debugging port.
#include "page/page_controller.h"
#include "tests/page/capture_geometry_suite.h"

namespace page::testing {

template <>
struct Twin<PageController> {
  static constexpr DataUrlPrefixRemoval kRemoval = DataUrlPrefixRemoval::kFirst;
};

INSTANTIATE_TYPED_TEST_SUITE_P(CaptureOfPage, CaptureSession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(GeometryOfPage, GeometrySession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(ElementImageOfPage, ElementImageSession, PageController);

}  // namespace page::testing
