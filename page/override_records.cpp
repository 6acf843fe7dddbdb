/*
 * Reads and changes the shared gOverrideRecords table under gOverrideLock for the page operations.
 * A row of a given page and kind can be replaced or removed, and script rows can be appended,
 * looked up, taken out or listed by page key and script id. A page-level script row is told apart
 * from its child-session copies by an empty text2, and taking a script removes both kinds.
 */
#include "page/override_records.h"

#include <iterator>
#include <mutex>
#include <utility>

#include "devtools/override_kinds.h"

namespace page {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;
using devtools::gOverrideRecords;
using devtools::OverrideRecord;

bool IsPageScriptRow(const OverrideRecord& row, int32_t pageKey) {
  return row.kind == devtools::kOverrideInitScript && row.pageKey == pageKey && row.text2.empty();
}

bool IsScriptRow(const OverrideRecord& row, int32_t pageKey, std::string_view scriptId) {
  return row.kind == devtools::kOverrideInitScript && row.pageKey == pageKey &&
         row.handle == scriptId;
}

}  // namespace

void StoreOverrideRecord(OverrideRecord record) {
  OverrideRecord replaced;  // freed after the lock is left
  Guard guard(devtools::gOverrideLock);
  for (OverrideRecord& row : gOverrideRecords) {
    if (row.pageKey == record.pageKey && row.kind == record.kind) {
      // std::exchange puts the new record in place and moves the old one into `replaced`. Only the
      // first matching row changes.
      replaced = std::exchange(row, std::move(record));
      return;
    }
  }
  gOverrideRecords.push_back(std::move(record));
}

bool DropOverrideRecord(int32_t pageKey, int32_t kind) {
  // As in StoreOverrideRecord, the removed row is moved into a local declared before the guard, so
  // it is destroyed only after the lock is released.
  OverrideRecord dropped;
  Guard guard(devtools::gOverrideLock);
  for (auto it = gOverrideRecords.begin(); it != gOverrideRecords.end(); ++it) {
    if (it->pageKey == pageKey && it->kind == kind) {
      dropped = std::move(*it);
      gOverrideRecords.erase(it);
      return true;
    }
  }
  return false;
}

std::string NewDocumentScriptId(std::string_view identifier, int32_t pageKey) {
  std::string id(identifier);
  id.append(devtools::kKeySeparator).append(std::to_string(pageKey));
  return id;
}

void AppendPageScriptRow(int32_t pageKey, std::string_view scriptId, std::string_view source,
                         bool rawUtf8) {
  OverrideRecord row;
  row.kind = devtools::kOverrideInitScript;
  row.flag1 = rawUtf8 ? 1 : 0;
  row.text1 = source;
  row.int8 = pageKey;
  row.handle = scriptId;
  row.pageKey = pageKey;
  Guard guard(devtools::gOverrideLock);
  gOverrideRecords.push_back(std::move(row));
}

bool HasPageScriptRow(int32_t pageKey, std::string_view scriptId) {
  Guard guard(devtools::gOverrideLock);
  for (auto it = gOverrideRecords.rbegin(); it != gOverrideRecords.rend(); ++it) {
    if (IsPageScriptRow(*it, pageKey) && it->handle == scriptId) return true;
  }
  return false;
}

std::vector<OverrideRecord> TakeScriptRows(int32_t pageKey, std::string_view scriptId) {
  std::vector<OverrideRecord> taken;
  Guard guard(devtools::gOverrideLock);
  // Indices are walked downward, so erasing at i never shifts an index still to be visited.
  // Matches at 1 and 4 are taken 4 first, then 1.
  for (size_t i = gOverrideRecords.size(); i-- > 0;) {
    if (!IsScriptRow(gOverrideRecords[i], pageKey, scriptId)) continue;
    taken.push_back(std::move(gOverrideRecords[i]));
    gOverrideRecords.erase(gOverrideRecords.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return taken;
}

std::vector<std::string> PageScriptIds(int32_t pageKey) {
  std::vector<std::string> ids;
  Guard guard(devtools::gOverrideLock);
  for (auto it = gOverrideRecords.rbegin(); it != gOverrideRecords.rend(); ++it) {
    // AppendPageScriptRow pushes to the back, so walking in reverse lists the newest script first.
    if (IsPageScriptRow(*it, pageKey)) ids.push_back(it->handle);
  }
  return ids;
}

}  // namespace page
