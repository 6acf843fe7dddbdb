#include "page/page_controller.h"

namespace page {

std::string PageController::GetTargetId() const {
  return Fields().targetId;
}

}  // namespace page
