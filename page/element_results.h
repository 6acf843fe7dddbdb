// How an element operation reads its one evaluation. Pure functions over the
// Evaluate outcome, shared by every element operation so that all of them
// fail alike.
//
// An evaluation counts as answered with a value only when Evaluate returned 1
// and the result names a type: a DevTools error answer (a context that has
// gone) has no type and counts as a failure. A script that raised gives its
// kind's failure value, whatever it threw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/session_types.h"

namespace page {

// Answered with a value and no exception: an action succeeded.
bool ActionResult(int32_t evaluated, const EvaluateResult& result);

// The string value; empty for any other value, a raise or no answer.
std::string TextResult(const EvaluateResult& result);

// True only for the boolean true.
bool FlagResult(const EvaluateResult& result);

// The integer value when answered without exception, else -1.
int32_t NumberResult(int32_t evaluated, const EvaluateResult& result);

// The integer value; 0 for anything else.
int32_t CountResult(const EvaluateResult& result);

// The value of the leading sign and decimal digits of `text` ("12.9" gives
// 12, "-3.5" gives -3), 0 when no digit leads; beyond the int32 range it
// stops at the range's end.
int32_t WholeNumberValue(std::string_view text);

// Splits "first,second[,...]" into the whole-number values of its first two
// parts; false (both left alone) when the text is empty or has no ",".
bool ParseWholeNumberPair(std::string_view text, int32_t& first, int32_t& second);

}  // namespace page
