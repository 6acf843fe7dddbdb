// Scrolling, the scroll and size readers, and the screenshot of an element's
// box.
#include <cmath>
#include <cstdint>

#include "page/element_evaluation.h"
#include "page/geometry_scripts.h"
#include "page/page_session.h"

namespace page {

namespace {

// A page coordinate as a whole number toward zero; -1, which no clip
// accepts, when it lies outside the int32 range.
int32_t ClipCoordinate(double value) {
  // Truncates toward zero: 12.9 gives 12 and -0.5 gives 0.
  const double whole = std::trunc(value);
  // The negated test also sends NaN to -1, since every comparison with NaN is false.
  if (!(whole >= INT32_MIN && whole <= INT32_MAX)) return -1;
  return static_cast<int32_t>(whole);
}

bool Scroll(PageSession& session, ScrollMethod method, int32_t x, int32_t y,
            std::string_view selector, int32_t index, std::string_view frameHandle) {
  // The script comes from the session's selector mode; an empty selector picks the window form.
  const std::string script =
      ScrollScript(method, x, y, session.Fields().selectorMode, selector, index);
  // The window form always moves the top window.
  if (selector.empty()) frameHandle = {};
  const detail::ElementEvaluation evaluation =
      detail::EvaluateElementScript(session, script, frameHandle);
  return ActionResult(evaluation.evaluated, evaluation.result);
}

// Reads two whole numbers from a scroll reader script. A result that does not parse as a pair
// leaves the IntPair as default-constructed.
IntPair ReadPair(PageSession& session, ScrollReader reader, std::string_view selector,
                 int32_t index, std::string_view frameHandle) {
  const std::string script =
      ScrollReaderScript(reader, session.Fields().selectorMode, selector, index);
  IntPair pair;
  int32_t first = 0;
  int32_t second = 0;
  if (ParseWholeNumberPair(
          TextResult(detail::EvaluateElementScript(session, script, frameHandle).result), first,
          second)) {
    pair.first = first;
    pair.second = second;
  }
  return pair;
}

}  // namespace

bool PageSession::ScrollBy(int32_t dx, int32_t dy, std::string_view selector, int32_t index,
                           std::string_view frameHandle) {
  return Scroll(*this, ScrollMethod::kBy, dx, dy, selector, index, frameHandle);
}

bool PageSession::ScrollTo(int32_t x, int32_t y, std::string_view selector, int32_t index,
                           std::string_view frameHandle) {
  return Scroll(*this, ScrollMethod::kTo, x, y, selector, index, frameHandle);
}

// Called with no arguments, it reads the default frame.
IntPair PageSession::GetScrollOffset(std::string_view selector, int32_t index,
                                     std::string_view frameHandle) {
  return ReadPair(*this, ScrollReader::kScrollOffset, selector, index, frameHandle);
}

IntPair PageSession::GetScrollSize(std::string_view selector, int32_t index,
                                   std::string_view frameHandle) {
  return ReadPair(*this, ScrollReader::kScrollSize, selector, index, frameHandle);
}

IntPair PageSession::GetClientSize(std::string_view selector, int32_t index,
                                   std::string_view frameHandle) {
  return ReadPair(*this, ScrollReader::kClientSize, selector, index, frameHandle);
}

std::string PageSession::CaptureElementScreenshot(std::string_view selector, int32_t index,
                                                  std::string_view frameHandle) {
  // The position is in the viewport; the clip is in the page.
  const IntPair scroll = GetScrollOffset();
  const ElementPoint position = GetElementPagePosition(selector, index, frameHandle);
  const IntPair size = GetElementSize(selector, index, frameHandle);
  ScreenshotClip clip;
  // For example, an element at 10,40 with the offset at 0,300 gives a clip origin of 10,340.
  clip.x = ClipCoordinate(position.x + scroll.first);
  clip.y = ClipCoordinate(position.y + scroll.second);
  clip.width = size.first;
  clip.height = size.second;
  clip.scale = 1.0;
  // A negative or out-of-range coordinate, including ClipCoordinate's -1, gives no capture. A
  // width or height below 1 gives none either.
  if (clip.x < 0 || clip.y < 0 || clip.width < 1 || clip.height < 1) return {};
  return CaptureScreenshot(clip);
}

}  // namespace page
