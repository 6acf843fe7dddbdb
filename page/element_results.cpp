/*
 * Turns a script evaluation's outcome into plain values, each helper with its own result on
 * failure: false, empty text, -1 or 0. It also parses signed decimal whole numbers, clamped to the
 * int32 range, alone or as a comma-separated pair.
 */
#include "page/element_results.h"

#include <algorithm>
#include <limits>

namespace page {

bool ActionResult(int32_t evaluated, const EvaluateResult& result) {
  // All three must hold: the evaluation ran, gave a result type and raised no exception.
  return evaluated == 1 && !result.type.empty() && result.hasException == 0;
}

std::string TextResult(const EvaluateResult& result) {
  return result.hasException == 0 ? result.stringValue : std::string();
}

bool FlagResult(const EvaluateResult& result) {
  return result.hasException == 0 && result.boolValue == 1;
}

int32_t NumberResult(int32_t evaluated, const EvaluateResult& result) {
  return ActionResult(evaluated, result) ? result.intValue : -1;
}

int32_t CountResult(const EvaluateResult& result) {
  return result.hasException == 0 ? result.intValue : 0;
}

// Reads an optional sign, then leading digits, and stops at the first non-digit: "12px" gives 12,
// "" gives 0, "99999999999" gives 2147483647 and "-99999999999" gives -2147483648.
int32_t WholeNumberValue(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = std::min(value * 10 + (text[pos] - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

// "10,20,30" gives 10 and 20; text with no comma returns false and leaves both outputs untouched.
bool ParseWholeNumberPair(std::string_view text, int32_t& first, int32_t& second) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view rest = text.substr(comma + 1);
  first = WholeNumberValue(text.substr(0, comma));
  second = WholeNumberValue(rest.substr(0, rest.find(',')));
  return true;
}

}  // namespace page
