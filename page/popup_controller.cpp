#include "page/popup_controller.h"

#include <memory>

#include "devtools/popup_windows.h"
#include "page/page_controller.h"

namespace page {

namespace {

// A controller of the handler's own for one pop-up: destroyed, never
// released, since releasing would close the opener's connection.
class PopupPageController final : public devtools::PopupController {
 public:
  bool BindToTarget(int32_t port, std::string_view targetId) override {
    return controller_.BindToTarget(port, targetId);
  }
  std::string GetUrl() override { return controller_.GetUrl(); }
  bool Navigate(std::string_view url, std::string_view referrer) override {
    return controller_.Navigate(url, referrer);
  }

 private:
  PageController controller_;
};

std::unique_ptr<devtools::PopupController> MakePopupController() {
  return std::make_unique<PopupPageController>();
}

}  // namespace

void EnablePopupHandling() {
  static const bool registered = [] {
    devtools::RegisterPopupControllerMaker(&MakePopupController);
    return true;
  }();
  (void)registered;
}

}  // namespace page
