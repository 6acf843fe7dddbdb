// The page settings the core keeps in gOverrideRecords for replay on child
// sessions: how the page operations store, drop and find them. Every routine
// takes gOverrideLock for its own change only and matches the page key, so
// other pages' rows are never touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/core.h"

namespace page {

// Replace form: the record takes the place of the first row of its page and
// kind, or is appended when there is none.
void StoreOverrideRecord(devtools::OverrideRecord record);
// Removes the first row of the page and kind; false when there was none.
bool DropOverrideRecord(int32_t pageKey, int32_t kind);

// Scripts on new documents. A script's id is Chrome's identifier for the page
// session, the key separator and the page key; its page-level row has an
// empty text2, its rows in child sessions carry the child's session id there.
std::string NewDocumentScriptId(std::string_view identifier, int32_t pageKey);
// Appends the page-level row of `source` under `scriptId`.
void AppendPageScriptRow(int32_t pageKey, std::string_view scriptId, std::string_view source,
                         bool rawUtf8);
bool HasPageScriptRow(int32_t pageKey, std::string_view scriptId);
// Removes every row of the script on the page, from the last to the first,
// and gives them back in that order.
std::vector<devtools::OverrideRecord> TakeScriptRows(int32_t pageKey, std::string_view scriptId);
// The ids of the page's scripts, newest first.
std::vector<std::string> PageScriptIds(int32_t pageKey);

}  // namespace page
