// The element operations whose whole work is one element script: values,
// attributes, focus, events, clicks, check boxes, selections, the generic
// property, style and method operations, and the whole-document texts.
#include "page/element_evaluation.h"
#include "page/page_session.h"

namespace page {

using detail::ElementAction;
using detail::ElementFlag;
using detail::ElementText;

// --- Values, attributes, focus, scrolling into view and events

bool PageSession::SetElementValue(std::string_view value, std::string_view selector, int32_t index,
                                  std::string_view frameHandle, bool scriptIsUtf8) {
  // The new value travels in the argument's value field; scriptIsUtf8 is passed on here, while
  // SetElementTextContent takes no such flag.
  return ElementAction(*this, ElementOp::kSetValue, {.value = value}, selector, index, frameHandle,
                       scriptIsUtf8);
}

bool PageSession::SetElementInnerText(std::string_view value, std::string_view selector,
                                      int32_t index, std::string_view frameHandle,
                                      bool scriptIsUtf8) {
  return ElementAction(*this, ElementOp::kSetInnerText, {.value = value}, selector, index,
                       frameHandle, scriptIsUtf8);
}

bool PageSession::SetElementAttribute(std::string_view value, std::string_view name,
                                      std::string_view selector, int32_t index,
                                      std::string_view frameHandle, bool scriptIsUtf8) {
  // The attribute's value goes in the value field and its name in the name field, the same split
  // that the property and style setters use.
  return ElementAction(*this, ElementOp::kSetAttribute, {.value = value, .name = name}, selector,
                       index, frameHandle, scriptIsUtf8);
}

bool PageSession::SetElementInnerHtml(std::string_view value, std::string_view selector,
                                      int32_t index, std::string_view frameHandle,
                                      bool scriptIsUtf8) {
  return ElementAction(*this, ElementOp::kSetInnerHtml, {.value = value}, selector, index,
                       frameHandle, scriptIsUtf8);
}

bool PageSession::SetElementTextContent(std::string_view value, std::string_view selector,
                                        int32_t index, std::string_view frameHandle) {
  // No scriptIsUtf8 is taken, so ElementAction's own default for it applies.
  return ElementAction(*this, ElementOp::kSetTextContent, {.value = value}, selector, index,
                       frameHandle);
}

std::string PageSession::GetElementOuterText(std::string_view selector, int32_t index,
                                             std::string_view frameHandle, bool resultAsUtf8) {
  // The getters pass an empty argument set and forward only resultAsUtf8; the inner-text and
  // text-content getters also forward scriptIsUtf8.
  return ElementText(*this, ElementOp::kOuterText, {}, selector, index, frameHandle, resultAsUtf8);
}

std::string PageSession::GetElementOuterHtml(std::string_view selector, int32_t index,
                                             std::string_view frameHandle, bool resultAsUtf8) {
  return ElementText(*this, ElementOp::kOuterHtml, {}, selector, index, frameHandle, resultAsUtf8);
}

std::string PageSession::GetElementValue(std::string_view selector, int32_t index,
                                         std::string_view frameHandle, bool resultAsUtf8) {
  return ElementText(*this, ElementOp::kValue, {}, selector, index, frameHandle, resultAsUtf8);
}

std::string PageSession::GetElementInnerHtml(std::string_view selector, int32_t index,
                                             std::string_view frameHandle, bool resultAsUtf8) {
  return ElementText(*this, ElementOp::kInnerHtml, {}, selector, index, frameHandle, resultAsUtf8);
}

std::string PageSession::GetElementInnerText(std::string_view selector, int32_t index,
                                             std::string_view frameHandle, bool resultAsUtf8,
                                             bool scriptIsUtf8) {
  return ElementText(*this, ElementOp::kInnerText, {}, selector, index, frameHandle, resultAsUtf8,
                     scriptIsUtf8);
}

std::string PageSession::GetElementTextContent(std::string_view selector, int32_t index,
                                               std::string_view frameHandle, bool resultAsUtf8,
                                               bool scriptIsUtf8) {
  return ElementText(*this, ElementOp::kTextContent, {}, selector, index, frameHandle, resultAsUtf8,
                     scriptIsUtf8);
}

std::string PageSession::GetElementAttribute(std::string_view name, std::string_view selector,
                                             int32_t index, std::string_view frameHandle,
                                             bool resultAsUtf8) {
  // The attribute name travels in the name field and the value read comes back as text.
  return ElementText(*this, ElementOp::kAttribute, {.name = name}, selector, index, frameHandle,
                     resultAsUtf8);
}

bool PageSession::ScrollIntoViewIfNeeded(int32_t alignToEdge, std::string_view selector,
                                         int32_t index, std::string_view frameHandle) {
  // alignToEdge goes into the number field unchanged, with no range check here.
  return ElementAction(*this, ElementOp::kScrollIntoViewIfNeeded, {.number = alignToEdge}, selector,
                       index, frameHandle);
}

bool PageSession::SetElementFocus(bool focus, std::string_view selector, int32_t index,
                                  std::string_view frameHandle) {
  // Focus true is sent as 1 and false as 0 in the number field, the same coding SetChecked uses.
  return ElementAction(*this, ElementOp::kSetFocus, {.number = focus ? 1 : 0}, selector, index,
                       frameHandle);
}

bool PageSession::DispatchElementEvent(std::string_view eventName, std::string_view selector,
                                       int32_t index, std::string_view frameHandle) {
  // The event is named only by its name field; no other event data is passed.
  return ElementAction(*this, ElementOp::kDispatchEvent, {.name = eventName}, selector, index,
                       frameHandle);
}

// --- Clicks, check boxes and selections

bool PageSession::ClickElement(std::string_view selector, int32_t index,
                               std::string_view frameHandle) {
  // A click carries no arguments and only reports whether the script succeeded.
  return ElementAction(*this, ElementOp::kClick, {}, selector, index, frameHandle);
}

bool PageSession::SetChecked(bool on, std::string_view selector, int32_t index,
                             std::string_view frameHandle) {
  return ElementAction(*this, ElementOp::kSetChecked, {.number = on ? 1 : 0}, selector, index,
                       frameHandle);
}

bool PageSession::SelectOption(int32_t optionIndex, std::string_view selector, int32_t index,
                               std::string_view frameHandle) {
  // optionIndex goes into the number field as given; no bound is checked here.
  return ElementAction(*this, ElementOp::kSelectOption, {.number = optionIndex}, selector, index,
                       frameHandle);
}

bool PageSession::IsChecked(std::string_view selector, int32_t index,
                            std::string_view frameHandle) {
  // The checked state comes back through ElementFlag as true or false.
  return ElementFlag(*this, ElementOp::kIsChecked, selector, index, frameHandle);
}

bool PageSession::IsActiveElement(std::string_view selector, int32_t index,
                                  std::string_view frameHandle) {
  return ElementFlag(*this, ElementOp::kIsActive, selector, index, frameHandle);
}

int32_t PageSession::GetSelectedIndex(std::string_view selector, int32_t index,
                                      std::string_view frameHandle) {
  const detail::ElementEvaluation evaluation =
      detail::EvaluateElementOp(*this, ElementOp::kSelectedIndex, {}, selector, index, frameHandle);
  // NumberResult gives -1 when the evaluation failed, so -1 stands both for a failure and for a
  // list with nothing selected.
  return NumberResult(evaluation.evaluated, evaluation.result);
}

bool PageSession::RemoveElementAttribute(std::string_view name, std::string_view selector,
                                         int32_t index, std::string_view frameHandle) {
  return ElementAction(*this, ElementOp::kRemoveAttribute, {.name = name}, selector, index,
                       frameHandle);
}

// --- Generic operations and the whole document

int32_t PageSession::GetChildElementCount(std::string_view selector, int32_t index,
                                          std::string_view frameHandle, bool resultAsUtf8) {
  // An exception gives a count of 0, which reads the same as an element with no children.
  return CountResult(detail::EvaluateElementOp(*this, ElementOp::kChildElementCount, {}, selector,
                                               index, frameHandle, false, resultAsUtf8)
                         .result);
}

bool PageSession::CallElementMethod(std::string_view methodName, std::string_view selector,
                                    int32_t index, std::string_view frameHandle,
                                    bool scriptIsUtf8) {
  // The method is named in the name field and is called with no arguments.
  return ElementAction(*this, ElementOp::kCallMethod, {.name = methodName}, selector, index,
                       frameHandle, scriptIsUtf8);
}

bool PageSession::SetElementProperty(std::string_view value, std::string_view propertyName,
                                     std::string_view selector, int32_t index,
                                     std::string_view frameHandle, bool scriptIsUtf8) {
  // The property's name goes in the name field and the new value in the value field.
  return ElementAction(*this, ElementOp::kSetProperty, {.value = value, .name = propertyName},
                       selector, index, frameHandle, scriptIsUtf8);
}

std::string PageSession::GetElementProperty(std::string_view propertyName,
                                            std::string_view selector, int32_t index,
                                            std::string_view frameHandle, bool resultAsUtf8) {
  return ElementText(*this, ElementOp::kProperty, {.name = propertyName}, selector, index,
                     frameHandle, resultAsUtf8);
}

bool PageSession::SetElementStyle(std::string_view value, std::string_view styleName,
                                  std::string_view selector, int32_t index,
                                  std::string_view frameHandle, bool scriptIsUtf8) {
  // The style's name goes in the name field and its value in the value field; the display and
  // visibility setters below are built on this call.
  return ElementAction(*this, ElementOp::kSetStyle, {.value = value, .name = styleName}, selector,
                       index, frameHandle, scriptIsUtf8);
}

std::string PageSession::GetElementStyle(std::string_view styleName, std::string_view selector,
                                         int32_t index, std::string_view frameHandle,
                                         bool resultAsUtf8) {
  return ElementText(*this, ElementOp::kStyle, {.name = styleName}, selector, index, frameHandle,
                     resultAsUtf8);
}

bool PageSession::IsElementDisabled(std::string_view selector, int32_t index,
                                    std::string_view frameHandle, bool resultAsUtf8) {
  // The disabled state comes back through ElementFlag, with resultAsUtf8 passed on.
  return ElementFlag(*this, ElementOp::kIsDisabled, selector, index, frameHandle, resultAsUtf8);
}

bool PageSession::SetElementCssText(std::string_view value, std::string_view selector,
                                    int32_t index, std::string_view frameHandle,
                                    bool scriptIsUtf8) {
  return ElementAction(*this, ElementOp::kSetCssText, {.value = value}, selector, index,
                       frameHandle, scriptIsUtf8);
}

std::string PageSession::GetElementCssText(std::string_view selector, int32_t index,
                                           std::string_view frameHandle, bool resultAsUtf8) {
  return ElementText(*this, ElementOp::kCssText, {}, selector, index, frameHandle, resultAsUtf8);
}

bool PageSession::AppendChildElement(std::string_view tagName, std::string_view innerText,
                                     std::string_view selector, int32_t index,
                                     std::string_view frameHandle, bool scriptIsUtf8) {
  // The new child's tag goes in the name field and its inner text in the value field.
  return ElementAction(*this, ElementOp::kAppendChild, {.value = innerText, .name = tagName},
                       selector, index, frameHandle, scriptIsUtf8);
}

bool PageSession::RemoveElement(std::string_view selector, int32_t index,
                                std::string_view frameHandle, bool scriptIsUtf8) {
  // Removal is the element's own "remove" method called with no arguments, so it succeeds or fails
  // as CallElementMethod does.
  return CallElementMethod("remove", selector, index, frameHandle, scriptIsUtf8);
}

bool PageSession::SetElementDisplayed(int32_t show, std::string_view selector, int32_t index,
                                      std::string_view frameHandle, bool scriptIsUtf8) {
  // Only show == 1 clears display back to ""; 0, 2 or any other value sets "none".
  return SetElementStyle(show == 1 ? "" : "none", "display", selector, index, frameHandle,
                         scriptIsUtf8);
}

bool PageSession::SetElementVisible(int32_t show, std::string_view selector, int32_t index,
                                    std::string_view frameHandle, bool scriptIsUtf8) {
  // Only show == 1 clears visibility back to ""; any other value sets "hidden".
  return SetElementStyle(show == 1 ? "" : "hidden", "visibility", selector, index, frameHandle,
                         scriptIsUtf8);
}

namespace {

// The root element read in the CSS form whatever the selector mode.
std::string RootElementText(PageSession& session, ElementOp op, std::string_view frameHandle,
                            bool resultAsUtf8) {
  // The root is named as the CSS selector "html", match 0, whatever the session's selector mode
  // is, so an XPath mode cannot misread it.
  const ElementSelector root{.form = SelectorForm::kCss, .text = "html"};
  // An exception during the read gives empty text.
  return TextResult(detail::EvaluateElementScript(session, ElementOpScript(root, 0, op),
                                                  frameHandle, false, resultAsUtf8)
                        .result);
}

}  // namespace

std::string PageSession::GetPageHtml(std::string_view frameHandle, bool resultAsUtf8) {
  return RootElementText(*this, ElementOp::kOuterHtml, frameHandle, resultAsUtf8);
}

std::string PageSession::GetPageText(std::string_view frameHandle, bool resultAsUtf8) {
  return RootElementText(*this, ElementOp::kOuterText, frameHandle, resultAsUtf8);
}

// This one script runs against the frame as a whole, not against a selected element.
bool PageSession::SetLinksTargetTop(std::string_view frameHandle) {
  const detail::ElementEvaluation evaluation =
      detail::EvaluateElementScript(*this, kLinksTargetTopScript, frameHandle);
  // It succeeds only if the evaluation ran, gave a result type, and raised no exception.
  return ActionResult(evaluation.evaluated, evaluation.result);
}

}  // namespace page
