/*
 * Carries an element operation from script to result. A script is built for the operation under
 * the session's selector mode, evaluated in the frame's context, and its record is read as an
 * action outcome, a text or a flag. Each call fills a fresh ElementEvaluation, so calls share no
 * result state.
 */
#include "page/element_evaluation.h"

namespace page::detail {

ElementEvaluation EvaluateElementScript(PageSession& session, std::string_view script,
                                        std::string_view frameHandle, bool scriptIsUtf8,
                                        bool resultAsUtf8) {
  ElementEvaluation evaluation;
  // Evaluate's own return value is kept apart from the filled record.
  evaluation.evaluated =
      session.Evaluate(script, frameHandle, &evaluation.result, scriptIsUtf8, resultAsUtf8);
  return evaluation;
}

ElementEvaluation EvaluateElementOp(PageSession& session, ElementOp op,
                                    const ElementOpValues& values, std::string_view selector,
                                    int32_t index, std::string_view frameHandle, bool scriptIsUtf8,
                                    bool resultAsUtf8) {
  // The selector mode is read on every call, so a change to it applies to the next operation.
  const std::string script =
      ElementOpScript(session.Fields().selectorMode, selector, index, op, values, scriptIsUtf8);
  return EvaluateElementScript(session, script, frameHandle, scriptIsUtf8, resultAsUtf8);
}

bool ElementAction(PageSession& session, ElementOp op, const ElementOpValues& values,
                   std::string_view selector, int32_t index, std::string_view frameHandle,
                   bool scriptIsUtf8) {
  const ElementEvaluation evaluation =
      EvaluateElementOp(session, op, values, selector, index, frameHandle, scriptIsUtf8);
  // Only the action reader also weighs Evaluate's own return value; the text and flag readers use
  // the record alone.
  return ActionResult(evaluation.evaluated, evaluation.result);
}

std::string ElementText(PageSession& session, ElementOp op, const ElementOpValues& values,
                        std::string_view selector, int32_t index, std::string_view frameHandle,
                        bool resultAsUtf8, bool scriptIsUtf8) {
  return TextResult(EvaluateElementOp(session, op, values, selector, index, frameHandle,
                                      scriptIsUtf8, resultAsUtf8)
                        .result);
}

bool ElementFlag(PageSession& session, ElementOp op, std::string_view selector, int32_t index,
                 std::string_view frameHandle, bool resultAsUtf8) {
  // Flag scripts are always built as not UTF-8; only the result conversion is the caller's choice.
  return FlagResult(
      EvaluateElementOp(session, op, {}, selector, index, frameHandle, false, resultAsUtf8).result);
}

}  // namespace page::detail
