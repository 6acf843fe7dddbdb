/*
 * Defines the program's shared state, with a reset and a release for it. ConstructGlobals takes
 * each lock only around the members it guards and sets the atomics outside any lock. The version,
 * product, update-URL, start-date and notice texts and gReloadPeriodMs are cleared with no lock
 * taken.
 */
#include "app/globals.h"

#include <mutex>

#include "foundation/text.h"

namespace app {

platform::RecursiveLock gAccountLock;
std::string gCapturedVideoList;
int32_t gCapturedVideoCount = 0;
std::string gNickname, gUniqueId, gSecUid, gAccountUid;

std::atomic<int32_t> gWatchedCount{0}, gLikedCount{0}, gCollectedCount{0}, gCommentedCount{0};

platform::RecursiveLock gRecordLock;
std::vector<WorkRecord> gWorkRecords;

std::atomic<int32_t> gRegistered{0}, gRegistrationNeeded{0};

// Starts as null and is neither set nor cleared here.
foundation::Lock* gWorkLock = nullptr;

std::string gVersion, gProductName, gUpdateUrl;
int32_t gReloadPeriodMs = 0;
std::string gStartDate;
std::string gNotice;

foundation::LockObject gDownloadLock;
std::vector<DownloadJob> gDownloadList;

std::atomic<int32_t> gRunActive{0};

void ConstructGlobals() {
  {
    std::lock_guard lock(gAccountLock);
    gCapturedVideoList.clear();
    gCapturedVideoCount = 0;
    gNickname.clear();
    gUniqueId.clear();
    gSecUid.clear();
    gAccountUid.clear();
  }
  gWatchedCount = gLikedCount = gCollectedCount = gCommentedCount = 0;
  {
    std::lock_guard lock(gRecordLock);
    gWorkRecords.clear();
  }
  gRegistered = gRegistrationNeeded = 0;
  gVersion.clear();
  gProductName.clear();
  gUpdateUrl.clear();
  gReloadPeriodMs = 0;
  gStartDate.clear();
  gNotice.clear();
  {
    std::lock_guard lock(gDownloadLock);
    gDownloadList.clear();
  }
  gRunActive = 0;
}

void DestroyGlobals() {
  {
    std::lock_guard lock(gRecordLock);
    // Swapping with an empty vector gives back the storage, which clear alone would keep.
    std::vector<WorkRecord>().swap(gWorkRecords);
  }
  std::lock_guard lock(gDownloadLock);
  // The list is emptied without closing its threads, so a DownloadFile still running then finds no
  // entry of its own to remove.
  std::vector<DownloadJob>().swap(gDownloadList);
}

void InitCodePage() {
  foundation::gCodePage = foundation::kCodePageGbk;
}

}  // namespace app
