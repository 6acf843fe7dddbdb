// Selector modes and the lookups built on the element script: existence,
// waits, counts and lists.
#include "foundation/waits.h"
#include "page/element_evaluation.h"
#include "page/page_session.h"
#include "page/page_wait_deadline.h"

namespace page {

namespace {

// A time-out of zero means this default of 20 seconds; a negative one is kept as given.
constexpr int32_t kDefaultWaitMs = 20000;
constexpr int32_t kWaitPollMs = 1000;

// Polls ElementExists until it gives `wanted`: a pause before every test, the
// time left checked before every pause. Returns whether a test gave `wanted`;
// false once the thread's waits have ended; or, when no test ran at all (the
// time-out not positive, the page gone), `whenNoTest`.
bool WaitForExistence(PageSession& session, std::string_view selector, int32_t index,
                      std::string_view frameHandle, int32_t timeoutMs, bool wanted,
                      bool whenNoTest) {
  // The deadline comes from the session; a page that is gone leaves no time, so no test runs and
  // `whenNoTest` decides.
  const detail::PageWaitDeadline deadline(session, timeoutMs == 0 ? kDefaultWaitMs : timeoutMs);
  bool tested = false;
  while (deadline.TimeLeft()) {
    // The pause comes before the test, so the first test runs one second in, and a deadline with
    // only a little time left still costs a full second.
    foundation::DelayMs(kWaitPollMs);
    if (foundation::WaitsEnded()) return false;
    tested = true;
    if (session.ElementExists(selector, index, frameHandle) == wanted) return true;
  }
  if (foundation::WaitsEnded()) return false;
  // If tests ran and none gave `wanted`, the result is false; if no test ran, `whenNoTest` is
  // returned, so WaitForElementGone with a negative time-out reports true.
  return tested ? false : whenNoTest;
}

// One line per element: name="value", with the value as read.
std::string ListElements(PageSession& session, std::string_view name, std::string_view selector,
                         std::string_view frameHandle, std::vector<std::string>* lines,
                         bool resultAsUtf8, ElementOp getter) {
  // The caller's lines are cleared even when no element matches.
  if (lines != nullptr) lines->clear();
  const std::string trimmed = TrimSelectorSpaces(selector);
  // The trimmed selector is used both for the count and for each item's selector; a count of zero
  // gives empty text.
  const int32_t count = session.CountElements(trimmed, frameHandle);
  std::string text;
  for (int32_t k = 0; k < count; ++k) {
    const std::string value =
        detail::ElementText(session, getter, {.name = name}, ListItemSelector(trimmed, k), k,
                            frameHandle, resultAsUtf8);
    std::string line;
    // The 3 extra characters are '=' and the two quotes.
    line.reserve(name.size() + value.size() + 3);
    line.append(name).append("=\"").append(value).append("\"");
    // Lines are joined by CRLF with none after the last: two elements with ids a and b give
    // id="a"\r\nid="b".
    if (k > 0) text += "\r\n";
    text += line;
    if (lines != nullptr) lines->push_back(std::move(line));
  }
  return text;
}

}  // namespace

void PageSession::SetSelectorMode(int32_t mode) {
  // Any mode outside kSelectorCss..kSelectorScript is stored as kSelectorAuto.
  const int32_t stored = mode >= kSelectorCss && mode <= kSelectorScript ? mode : kSelectorAuto;
  UpdateFields([stored](PageControllerFields& fields) { fields.selectorMode = stored; });
}

void PageSession::SetSelectorModeCss(bool css) {
  // False selects XPath, not automatic detection.
  SetSelectorMode(css ? kSelectorCss : kSelectorXPath);
}

bool PageSession::ElementExists(std::string_view selector, int32_t index,
                                std::string_view frameHandle) {
  const std::string script = ElementExistsScript(Fields().selectorMode, selector, index);
  // The element exists when `index` is below the match count: one match gives true for index 0 and
  // false for index 1; an exception counts as zero matches.
  return index < CountResult(detail::EvaluateElementScript(*this, script, frameHandle).result);
}

bool PageSession::WaitForElement(std::string_view selector, int32_t index,
                                 std::string_view frameHandle, int32_t timeoutMs) {
  // Waits for a test that finds the element; if no test runs, the wait reports failure.
  return WaitForExistence(*this, selector, index, frameHandle, timeoutMs, true, false);
}

bool PageSession::WaitForElementGone(std::string_view selector, int32_t index,
                                     std::string_view frameHandle, int32_t timeoutMs) {
  // Waits for a test that no longer finds the element; if no test runs, the wait reports that the
  // element is gone.
  return WaitForExistence(*this, selector, index, frameHandle, timeoutMs, false, true);
}

int32_t PageSession::CountElements(std::string_view selector, std::string_view frameHandle) {
  const std::string script = CountElementsScript(Fields().selectorMode, selector);
  // An evaluation that raised an exception counts as zero elements.
  return CountResult(detail::EvaluateElementScript(*this, script, frameHandle).result);
}

std::string PageSession::ListElementsProperty(std::string_view name, std::string_view selector,
                                              std::string_view frameHandle,
                                              std::vector<std::string>* lines, bool resultAsUtf8) {
  return ListElements(*this, name, selector, frameHandle, lines, resultAsUtf8,
                      ElementOp::kProperty);
}

std::string PageSession::ListElementsAttribute(std::string_view name, std::string_view selector,
                                               std::string_view frameHandle,
                                               std::vector<std::string>* lines, bool resultAsUtf8) {
  return ListElements(*this, name, selector, frameHandle, lines, resultAsUtf8,
                      ElementOp::kAttribute);
}

}  // namespace page
