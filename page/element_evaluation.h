// The one evaluation path of the element operations: the controller's
// selector mode read once, the script built by page/element_script.h, a fresh
// result record each time, and the result rules of page/element_results.h.
// Internal to the element operations' sources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/element_results.h"
#include "page/element_script.h"
#include "page/page_session.h"

namespace page::detail {

// What one evaluation gave: Evaluate's own result and the filled record.
struct ElementEvaluation {
  int32_t evaluated = 0;
  EvaluateResult result;
};

// Evaluates `script` in the frame handle's context (empty: the default one).
ElementEvaluation EvaluateElementScript(PageSession& session, std::string_view script,
                                        std::string_view frameHandle, bool scriptIsUtf8 = false,
                                        bool resultAsUtf8 = false);

// Builds `op` for the element by the session's selector mode and evaluates it.
ElementEvaluation EvaluateElementOp(PageSession& session, ElementOp op,
                                    const ElementOpValues& values, std::string_view selector,
                                    int32_t index, std::string_view frameHandle,
                                    bool scriptIsUtf8 = false, bool resultAsUtf8 = false);

// The same, read as an action, a text or a flag.
bool ElementAction(PageSession& session, ElementOp op, const ElementOpValues& values,
                   std::string_view selector, int32_t index, std::string_view frameHandle,
                   bool scriptIsUtf8 = false);
std::string ElementText(PageSession& session, ElementOp op, const ElementOpValues& values,
                        std::string_view selector, int32_t index, std::string_view frameHandle,
                        bool resultAsUtf8 = false, bool scriptIsUtf8 = false);
bool ElementFlag(PageSession& session, ElementOp op, std::string_view selector, int32_t index,
                 std::string_view frameHandle, bool resultAsUtf8 = false);

}  // namespace page::detail
