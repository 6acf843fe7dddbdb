// Element images: an element's image file, a canvas's picture, and an image
// drawn onto a new canvas, as bytes.
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/text_search.h"
#include "foundation/waits.h"
#include "page/element_evaluation.h"
#include "page/element_image_scripts.h"
#include "page/frame_records.h"
#include "page/page_controller.h"
#include "page/page_session.h"

namespace page {

namespace {

// Polls of a drawn canvas, this far apart.
constexpr int32_t kCanvasPollMs = 100;
// A read this short is no picture yet (an empty or blank canvas).
constexpr size_t kShortestCanvasRead = 1000;

// Removes the data-address prefix as `removal` says (first occurrence or every one), then
// Base64-decodes what is left; text without the prefix goes to the decoder unchanged.
std::string DecodeDataImage(std::string_view data, DataUrlPrefixRemoval removal) {
  return foundation::Base64Decode(StripDataUrlPrefix(data, removal));
}

// Reads `selector` under the session's current selector mode, builds the element script for match
// `index` with `suffix` appended (such as ".src" or ".complete"), and evaluates it in the frame.
detail::ElementEvaluation EvaluateOnElement(PageSession& session, std::string_view selector,
                                            int32_t index, std::string_view frameHandle,
                                            std::string_view suffix) {
  const ElementSelector read = ReadSelector(session.Fields().selectorMode, selector);
  return detail::EvaluateElementScript(session, ElementScript(read, index, suffix), frameHandle);
}

}  // namespace

bool PageSession::IsImageComplete(std::string_view selector, int32_t index,
                                  std::string_view frameHandle) {
  // True only when the read raised no exception and its boolean value is 1, so a failed evaluation
  // reads as false.
  return FlagResult(EvaluateOnElement(*this, selector, index, frameHandle, ".complete").result);
}

std::string PageSession::ElementImage(DataUrlPrefixRemoval removal, bool fromBackground,
                                      std::string_view selector, int32_t index,
                                      std::string_view frameHandle) {
  // The source is read as `.style.backgroundImage` or `.src`; a failed evaluation, an empty result
  // type or an exception ends the call with empty bytes.
  const detail::ElementEvaluation source = EvaluateOnElement(
      *this, selector, index, frameHandle, fromBackground ? ".style.backgroundImage" : ".src");
  if (!ActionResult(source.evaluated, source.result)) return {};
  std::string address = source.result.stringValue;
  if (fromBackground) {
    // A background such as "none" has no url( and gives nothing; only the double-quoted url("...")
    // form is cut out below.
    if (address.find("url(") == std::string::npos) return {};
    // The first image of the background.
    address = foundation::TextBetween(address, "url(\"", "\")");
  }
  // A data image is decoded here, with no request to the page for its resource.
  if (IsDataImageUrl(address)) return DecodeDataImage(address, removal);

  // Fetching a resource needs the frame's key from the frame records; a handle with no matching
  // frame gives empty bytes.
  std::vector<FrameRecord> frames;
  ListFrames(frames);
  const std::string frameKey = FindFrameContext(frameHandle, frames);
  if (frameKey.empty()) return {};
  // The resource is requested by its resolved address, so a relative src such as "img/a.png" is
  // first made absolute against the document's base address inside the page.
  const detail::ElementEvaluation absolute =
      detail::EvaluateElementScript(*this, UrlResolveScript(address), frameHandle);
  if (!ActionResult(absolute.evaluated, absolute.result)) return {};
  const std::string content = GetResourceContent(frameKey, absolute.result.stringValue);
  if (content.empty()) return {};
  // Images come as Base64; a text resource does not decode and gives nothing.
  return DecodeDataImage(content, removal);
}

std::string PageSession::CanvasImage(DataUrlPrefixRemoval removal, int32_t jpeg,
                                     std::string_view selector, int32_t index,
                                     std::string_view frameHandle) {
  // A JPEG flag of 1 gives ".toDataURL('image/jpeg')"; 0, 2 or any other value gives
  // ".toDataURL('image/png')".
  const std::string suffix = ".toDataURL('" + std::string(ImageType(jpeg)) + "')";
  const std::string data =
      TextResult(EvaluateOnElement(*this, selector, index, frameHandle, suffix).result);
  // TextResult gives empty text on an exception, so a missing canvas and an empty read both end
  // here.
  if (data.empty()) return {};
  return DecodeDataImage(data, removal);
}

std::string PageSession::ImageByCanvas(DataUrlPrefixRemoval removal, int32_t jpeg,
                                       std::string_view selector, int32_t index,
                                       std::string_view frameHandle, int32_t width, int32_t height,
                                       int32_t timeoutMs) {
  // Zero means 500 ms, which gives five polls below.
  if (timeoutMs == 0) timeoutMs = 500;
  // The element reference is built from the selector read under the current mode and placed inside
  // the drawing script.
  const ElementSelector read = ReadSelector(Fields().selectorMode, selector);
  const detail::ElementEvaluation drawn = detail::EvaluateElementScript(
      *this, CanvasImageScript(ElementReference(read, index), width, height), frameHandle);
  // A drawing that failed leaves canvasnode as an earlier call left it:
  // reading it would pass another element's picture off as this one's.
  if (!ActionResult(drawn.evaluated, drawn.result)) return {};
  // The read script is the same for every poll, so it is built once before the loop.
  const std::string readScript = CanvasReadScript(ImageType(jpeg));
  // Integer division sets the poll count: 500 ms gives 5 polls, 250 ms gives 2, and anything under
  // 100 ms, or a negative value, gives none and empty bytes.
  for (int32_t poll = 0; poll < timeoutMs / kCanvasPollMs; ++poll) {
    foundation::DelayMs(kCanvasPollMs);
    // Once the thread's waits have ended, polling stops and the call returns empty bytes.
    if (foundation::WaitsEnded()) break;
    const std::string data =
        TextResult(detail::EvaluateElementScript(*this, readScript, frameHandle).result);
    // A read of 1000 characters or fewer counts as not drawn yet, and polling goes on.
    if (data.size() > kShortestCanvasRead) return DecodeDataImage(data, removal);
  }
  return {};
}

std::string PageController::GetElementImage(bool fromBackground, std::string_view selector,
                                            int32_t index, std::string_view frameHandle) {
  // Each of these three controller calls strips only the first prefix and otherwise passes its
  // arguments on unchanged.
  return ElementImage(DataUrlPrefixRemoval::kFirst, fromBackground, selector, index, frameHandle);
}

std::string PageController::GetCanvasImage(int32_t jpeg, std::string_view selector, int32_t index,
                                           std::string_view frameHandle) {
  return CanvasImage(DataUrlPrefixRemoval::kFirst, jpeg, selector, index, frameHandle);
}

std::string PageController::GetImageByCanvas(int32_t jpeg, std::string_view selector, int32_t index,
                                             std::string_view frameHandle, int32_t width,
                                             int32_t height, int32_t timeoutMs) {
  return ImageByCanvas(DataUrlPrefixRemoval::kFirst, jpeg, selector, index, frameHandle, width,
                       height, timeoutMs);
}

}  // namespace page
