// Request interception patterns of the page: rows in the core's pattern
// table, one kind-2 override record beside each for child sessions attached
// later, and the page's list sent to the page and each child session.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/core.h"
#include "devtools/interception.h"
#include "devtools/override_kinds.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {

namespace {

using devtools::InterceptionPattern;
using devtools::OverrideRecord;
using TableGuard = std::lock_guard<platform::RecursiveLock>;

// Only records of the interception-pattern kind under that page key count, so these functions
// never touch other kinds of records in the shared list.
bool IsPatternRecord(const OverrideRecord& record, int32_t pageKey) {
  return record.kind == devtools::kOverrideInterceptionPattern && record.pageKey == pageKey;
}

// Compares the values that AddInterceptionPattern copies into a record: text1 with the URL
// pattern, text2 with the resource type and flag1 with the request stage.
bool RecordMatches(const OverrideRecord& record, const InterceptionPattern& pattern) {
  return IsPatternRecord(record, pattern.pageKey) && record.text1 == pattern.urlPattern &&
         record.text2 == pattern.resourceType && record.flag1 == pattern.requestStage;
}

InterceptionPattern MakePattern(std::string_view urlPattern, std::string_view resourceType,
                                int32_t requestStage, int32_t pageKey) {
  return {std::string(urlPattern), std::string(resourceType), requestStage, pageKey};
}

}  // namespace

bool PageSession::AddInterceptionPattern(std::string_view urlPattern, std::string_view resourceType,
                                         int32_t requestStage) {
  // Connected first: the row and its record belong under the key of the
  // connection the list is sent on, not under one a reconnect left behind.
  if (!EnsureConnected()) return false;
  const InterceptionPattern pattern =
      MakePattern(urlPattern, resourceType, requestStage, Fields().pageKey);
  std::vector<InterceptionPattern> table;
  {
    TableGuard guard(devtools::gPatternLock);
    auto& patterns = devtools::gInterceptionPatterns;
    // A row equal to one already in the table returns true at once, so no second row or record is
    // added and nothing is sent.
    if (std::find(patterns.begin(), patterns.end(), pattern) != patterns.end()) return true;
    patterns.push_back(pattern);
    // The table is copied while the lock is held and sent after the lock is released; the two
    // locks are never held at the same time.
    table = patterns;
  }
  {
    OverrideRecord record;
    record.kind = devtools::kOverrideInterceptionPattern;
    record.flag1 = pattern.requestStage;
    record.text1 = pattern.urlPattern;
    record.text2 = pattern.resourceType;
    record.pageKey = pattern.pageKey;
    TableGuard guard(devtools::gOverrideLock);
    devtools::gOverrideRecords.push_back(std::move(record));
  }
  return SendInterceptionPatterns(table, pattern.pageKey);
}

// Unlike the add, this changes the tables before checking the connection, so a disconnected
// session still loses the row and its record but returns false.
bool PageSession::RemoveInterceptionPattern(std::string_view urlPattern,
                                            std::string_view resourceType, int32_t requestStage) {
  const InterceptionPattern pattern =
      MakePattern(urlPattern, resourceType, requestStage, Fields().pageKey);
  std::vector<InterceptionPattern> table;
  {
    TableGuard guard(devtools::gPatternLock);
    auto& patterns = devtools::gInterceptionPatterns;
    // The last equal row is removed. std::next(found).base() gives the forward iterator of that
    // same element: a reverse iterator on index 3 has base() at 4, and next(found).base() is at 3.
    // A pattern that is not found still sends the unchanged table.
    const auto found = std::find(patterns.rbegin(), patterns.rend(), pattern);
    if (found != patterns.rend()) patterns.erase(std::next(found).base());
    table = patterns;
  }
  {
    TableGuard guard(devtools::gOverrideLock);
    auto& records = devtools::gOverrideRecords;
    const auto found = std::find_if(records.rbegin(), records.rend(), [&](const auto& record) {
      return RecordMatches(record, pattern);
    });
    // At most one record is removed, the last match, which mirrors the single row removed above.
    if (found != records.rend()) records.erase(std::next(found).base());
  }
  if (!EnsureConnected()) return false;
  return SendInterceptionPatterns(table, Fields().pageKey);
}

bool PageSession::ClearInterceptionPatterns() {
  const int32_t pageKey = Fields().pageKey;
  {
    TableGuard guard(devtools::gPatternLock);
    // Every row of this page key is removed, and the rows of other pages stay.
    std::erase_if(devtools::gInterceptionPatterns,
                  [&](const InterceptionPattern& row) { return row.pageKey == pageKey; });
  }
  {
    TableGuard guard(devtools::gOverrideLock);
    std::erase_if(devtools::gOverrideRecords,
                  [&](const OverrideRecord& record) { return IsPatternRecord(record, pageKey); });
  }
  if (!EnsureConnected()) return false;
  // Sending an empty table sends an empty pattern list.
  return SendInterceptionPatterns({}, Fields().pageKey);
}

bool PageSession::SendInterceptionPatterns(const std::vector<InterceptionPattern>& table,
                                           int32_t pageKey) {
  std::vector<InterceptionPattern> patterns;
  std::copy_if(table.begin(), table.end(), std::back_inserter(patterns),
               [&](const InterceptionPattern& row) { return row.pageKey == pageKey; });
  std::vector<std::string> childIds;
  GetChildSessionIds(childIds);
  MessageWriter message;
  int pageResult = devtools::kCommandNotSent;
  // Runs childIds.size() + 1 times: i = 0 sends to the page with an empty session id, and each
  // later i sends to childIds[i - 1]. With two child ids, sends go to the page, then the first
  // child, then the second child.
  for (size_t i = 0; i <= childIds.size(); ++i) {
    // Restart is needed on every pass because the writer accepts only one root object per cleared
    // buffer.
    message.Restart();
    message.Writer().StartObject();
    devtools::WriteInterceptionPatternsCommand(message.Writer(), patterns,
                                               i == 0 ? std::string_view() : childIds[i - 1]);
    const int result = SendCommand(nullptr, message);
    // Only the page's own send decides the result; the results of the child sessions are not
    // checked.
    if (i == 0) pageResult = result;
  }
  return pageResult == devtools::kCommandAnswered;
}

}  // namespace page
