// BrowserController's element images: PageController's, cutting every data
// address prefix.
#include "browser/browser_controller.h"

namespace browser {

using page::DataUrlPrefixRemoval;

// Passes its arguments unchanged to ElementImage, with kEvery chosen as the prefix removal.
std::string BrowserController::GetElementImage(bool fromBackground, std::string_view selector,
                                               int32_t index, std::string_view frameHandle) {
  return ElementImage(DataUrlPrefixRemoval::kEvery, fromBackground, selector, index, frameHandle);
}

// Does the same forwarding for CanvasImage. jpeg is passed on as given and is not checked here.
std::string BrowserController::GetCanvasImage(int32_t jpeg, std::string_view selector,
                                              int32_t index, std::string_view frameHandle) {
  return CanvasImage(DataUrlPrefixRemoval::kEvery, jpeg, selector, index, frameHandle);
}

// Forwards width, height and timeoutMs with the rest to ImageByCanvas, again with kEvery, so all
// three getters cut prefixes alike.
std::string BrowserController::GetImageByCanvas(int32_t jpeg, std::string_view selector,
                                                int32_t index, std::string_view frameHandle,
                                                int32_t width, int32_t height, int32_t timeoutMs) {
  return ImageByCanvas(DataUrlPrefixRemoval::kEvery, jpeg, selector, index, frameHandle, width,
                       height, timeoutMs);
}

}  // namespace browser
