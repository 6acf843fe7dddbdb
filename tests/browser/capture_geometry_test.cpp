// BrowserController's captures, geometry and element images on a fake
// debugging port: PageController's, but for the data address prefixes it cuts.
#include "browser/browser_controller.h"
#include "tests/page/capture_geometry_suite.h"

namespace page::testing {

template <>
struct Twin<browser::BrowserController> {
  static constexpr DataUrlPrefixRemoval kRemoval = DataUrlPrefixRemoval::kEvery;
};

INSTANTIATE_TYPED_TEST_SUITE_P(CaptureOfBrowser, CaptureSession, browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(GeometryOfBrowser, GeometrySession, browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(ElementImageOfBrowser, ElementImageSession,
                               browser::BrowserController);

}  // namespace page::testing
