// What the page's breakpoints leave in the core's tables: one kind-11 record
// per distinct breakpoint the page session accepted (replayed by the core on
// child sessions attached later) and one row per session that accepted it
// (read when a session pauses). Each routine holds one table lock, only for
// its own change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/core.h"

namespace page {

// A breakpoint as the caller names it.
struct BreakpointSpec {
  std::string_view url;
  int32_t lineNumber = 0;
  int32_t columnNumber = 0;
  bool urlIsRegex = false;
  std::string_view condition;
  std::string_view userText;
  bool conditionIsUtf8 = false;  // not part of what names it
};

// The kind-11 record in the fields the core's replay reads.
devtools::OverrideRecord BreakpointRecord(const BreakpointSpec& spec, int32_t pageKey);
devtools::BreakpointRow BreakpointRowOf(const BreakpointSpec& spec, std::string breakpointId,
                                        std::string sessionId, int32_t pageKey);

// Appends the page's record of the breakpoint unless an equal one is kept.
void KeepBreakpointRecord(const BreakpointSpec& spec, int32_t pageKey);
// Removes the page's first record of the breakpoint.
void DropBreakpointRecord(const BreakpointSpec& spec, int32_t pageKey);
// Takes every row of the page naming the breakpoint out of the table, from
// the last row to the first, in that order.
std::vector<devtools::BreakpointRow> TakeBreakpointRows(const BreakpointSpec& spec,
                                                        int32_t pageKey);

}  // namespace page
