/*
 * Lists the session ids of the page's child frames by scanning the shared context table under its
 * lock. Rows of other pages and the main frame's row are skipped, and a frame key with no second
 * part gives no id.
 */
#include <mutex>

#include "devtools/contexts_frames.h"
#include "devtools/core.h"
#include "page/page_session.h"

namespace page {

int32_t PageSession::GetChildSessionIds(std::vector<std::string>& ids) const {
  ids.clear();
  const PageControllerFields fields = Fields();
  // The page's main frame lives in the page session itself.
  const std::string mainFrameKey = devtools::JoinKey(fields.targetId, {});
  std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
  for (const devtools::ContextRow& row : devtools::gContextRows) {
    if (row.pageKey != fields.pageKey || row.frameKey == mainFrameKey) continue;
    std::string sessionId = devtools::KeySecondPart(row.frameKey);
    if (!sessionId.empty()) ids.push_back(std::move(sessionId));
  }
  return static_cast<int32_t>(ids.size());
}

}  // namespace page
