/*
 * Keeps a breakpoint's entries in the core's two shared tables: override records under
 * gOverrideLock and breakpoint rows under gBreakpointLock. Two private matchers decide when an
 * entry names a spec on a page by comparing url, regex flag, condition, user text, line and
 * column. BreakpointRecord and BreakpointRowOf map a spec onto those fields. Keep appends a record
 * only when no match exists, Drop removes the first match, and Take removes every matching row.
 */
#include "page/breakpoint_records.h"

#include <mutex>

#include "devtools/override_kinds.h"

namespace page {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// The field mapping must match BreakpointRecord (text1 url, text2 condition, text3 user text,
// flag1 regex, int1 line, int2 column); otherwise Keep would append duplicates and Drop would
// miss.
bool NamesBreakpoint(const devtools::OverrideRecord& record, const BreakpointSpec& spec,
                     int32_t pageKey) {
  return record.kind == devtools::kOverrideBreakpoint && record.pageKey == pageKey &&
         record.text1 == spec.url && record.text2 == spec.condition &&
         record.text3 == spec.userText && (record.flag1 != 0) == spec.urlIsRegex &&
         record.int1 == spec.lineNumber && record.int2 == spec.columnNumber;
}

bool NamesBreakpoint(const devtools::BreakpointRow& row, const BreakpointSpec& spec,
                     int32_t pageKey) {
  return row.pageKey == pageKey && row.lineNumber == spec.lineNumber &&
         row.columnNumber == spec.columnNumber && row.url == spec.url &&
         (row.isRegex != 0) == spec.urlIsRegex && row.condition == spec.condition &&
         row.name == spec.userText;
}

}  // namespace

devtools::OverrideRecord BreakpointRecord(const BreakpointSpec& spec, int32_t pageKey) {
  devtools::OverrideRecord record;
  record.kind = devtools::kOverrideBreakpoint;
  record.flag1 = spec.urlIsRegex ? 1 : 0;
  // Neither matcher reads flag2, so specs that differ only in conditionIsUtf8 name the same
  // record.
  record.flag2 = spec.conditionIsUtf8 ? 1 : 0;
  record.text1 = spec.url;
  record.text2 = spec.condition;
  record.text3 = spec.userText;
  record.int1 = spec.lineNumber;
  record.int2 = spec.columnNumber;
  record.pageKey = pageKey;
  return record;
}

devtools::BreakpointRow BreakpointRowOf(const BreakpointSpec& spec, std::string breakpointId,
                                        std::string sessionId, int32_t pageKey) {
  // The string_views are copied into owned strings because the row is kept after the spec's views
  // are gone.
  return devtools::BreakpointRow{
      std::move(breakpointId), std::string(spec.userText), std::string(spec.url),
      spec.lineNumber,         spec.columnNumber,          pageKey,
      std::move(sessionId),    spec.urlIsRegex ? 1 : 0,    std::string(spec.condition)};
}

void KeepBreakpointRecord(const BreakpointSpec& spec, int32_t pageKey) {
  // The record is built before the lock is taken, so the lock covers only the scan and the append.
  devtools::OverrideRecord record = BreakpointRecord(spec, pageKey);
  Guard guard(devtools::gOverrideLock);
  for (const devtools::OverrideRecord& row : devtools::gOverrideRecords) {
    if (NamesBreakpoint(row, spec, pageKey)) return;
  }
  devtools::gOverrideRecords.push_back(std::move(record));
}

void DropBreakpointRecord(const BreakpointSpec& spec, int32_t pageKey) {
  // It is declared before the guard, so its destructor runs after the guard's.
  devtools::OverrideRecord dropped;  // freed after the lock is left
  Guard guard(devtools::gOverrideLock);
  auto& records = devtools::gOverrideRecords;
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (NamesBreakpoint(*it, spec, pageKey)) {
      dropped = std::move(*it);
      // Erasing invalidates the iterator, and the immediate return keeps it from being used; only
      // the first match goes.
      records.erase(it);
      return;
    }
  }
}

std::vector<devtools::BreakpointRow> TakeBreakpointRows(const BreakpointSpec& spec,
                                                        int32_t pageKey) {
  std::vector<devtools::BreakpointRow> taken;
  Guard guard(devtools::gBreakpointLock);
  auto& rows = devtools::gBreakpointRows;
  // Walking from the end means erase only shifts rows already visited, so i stays valid. For rows
  // [A, B, A], index 2 is taken, then index 0, so taken holds them in reverse table order.
  for (size_t i = rows.size(); i-- > 0;) {
    if (!NamesBreakpoint(rows[i], spec, pageKey)) continue;
    taken.push_back(std::move(rows[i]));
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return taken;
}

}  // namespace page
