// An element's bounding rectangle, and the display and visibility tests
// built on it and on the element's own style.
#include "page/element_evaluation.h"
#include "page/page_session.h"

namespace page {

namespace {

// The two whole numbers of a bounding-rectangle script, or false.
bool ReadBoundingPair(PageSession& session, ElementOp op, std::string_view selector, int32_t index,
                      std::string_view frameHandle, int32_t& first, int32_t& second) {
  const std::string text =
      TextResult(detail::EvaluateElementOp(session, op, {}, selector, index, frameHandle).result);
  return ParseWholeNumberPair(text, first, second);
}

// Below this both coordinates count as negative: the box starts above and
// left of the viewport, or was not found.
constexpr double kOffScreen = -1e-7;

bool IsShown(PageSession& session, std::string_view selector, int32_t index,
             std::string_view frameHandle, bool resultAsUtf8, bool bySize,
             std::string_view styleName, std::string_view hiddenValue) {
  if (!session.ElementExists(selector, index, frameHandle)) return false;
  if (bySize) {
    const ElementPoint position = session.GetElementPosition(selector, index, frameHandle);
    if (position.x < kOffScreen && position.y < kOffScreen) return false;
    const IntPair size = session.GetElementSize(selector, index, frameHandle);
    return size.first > 0 || size.second > 0;
  }
  return session.GetElementStyle(styleName, selector, index, frameHandle, resultAsUtf8) !=
         hiddenValue;
}

}  // namespace

ElementPoint PageSession::GetElementPosition(std::string_view selector, int32_t index,
                                             std::string_view frameHandle) {
  ElementPoint point;
  int32_t x = 0;
  int32_t y = 0;
  if (ReadBoundingPair(*this, ElementOp::kBoundingPosition, selector, index, frameHandle, x, y)) {
    point.x = x;
    point.y = y;
  }
  return point;
}

IntPair PageSession::GetElementSize(std::string_view selector, int32_t index,
                                    std::string_view frameHandle) {
  IntPair size;
  int32_t width = 0;
  int32_t height = 0;
  if (ReadBoundingPair(*this, ElementOp::kBoundingSize, selector, index, frameHandle, width,
                       height)) {
    size.first = width;
    size.second = height;
  }
  return size;
}

bool PageSession::IsElementDisplayed(std::string_view selector, int32_t index,
                                     std::string_view frameHandle, bool resultAsUtf8, bool bySize) {
  return IsShown(*this, selector, index, frameHandle, resultAsUtf8, bySize, "display", "none");
}

bool PageSession::IsElementVisible(std::string_view selector, int32_t index,
                                   std::string_view frameHandle, bool resultAsUtf8, bool bySize) {
  return IsShown(*this, selector, index, frameHandle, resultAsUtf8, bySize, "visibility", "hidden");
}

}  // namespace page
