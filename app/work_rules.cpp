/*
 * Turns captured durations into watch times, maps a 1 to 100 draw to a tail field, and accepts
 * author addresses that are http or https with something after the scheme.
 */
#include "app/work_rules.h"

#include <algorithm>
#include <cctype>

#include "app/control_names.h"
#include "devtools/message_kind.h"

namespace app {
namespace {

constexpr int64_t kUnwatchedTailMs = 5000;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char seen) {
           // Only the text side is lowered, so prefixes must be given in lower case, as both
           // schemes are.
           return std::tolower(static_cast<unsigned char>(seen)) == wanted;
         });
}

}  // namespace

int64_t DurationOfText(std::string_view text) {
  return devtools::LeadingInt64(text);
}

int32_t WatchTimeMs(int64_t durationMs) {
  if (durationMs < kShortestVideoMs) return -1;
  return static_cast<int32_t>(
      std::clamp<int64_t>(durationMs - kUnwatchedTailMs, kShortestWatchMs, kLongestWatchMs));
}

std::string_view TailFieldOfDraw(int32_t r) {
  // 81..100 is tail 1; each lower ten steps one tail further, 1..10 tail 9.
  const int32_t tens = std::clamp((r - 1) / 10, 0, 8);  // 0 for 1..10, 8 for 81..100
  return kTailFields[static_cast<size_t>(8 - tens)];
}

bool IsOpenableAuthorUrl(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) return true;
  }
  return false;
}

}  // namespace app
