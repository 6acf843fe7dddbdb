// The application's global state. Every global starts zero or empty; the
// comment of each says what guards it where threads share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/detached_thread.h"
#include "foundation/lock_object.h"
#include "foundation/locks.h"
#include "platform/event.h"

namespace app {

// One processed video, nine texts; a new record for every video.
struct WorkRecord {
  std::string author;
  std::string title;
  std::string videoId;
  std::string comment;  // without its random tail
  std::string liked;    // "1" or empty, as the next two
  std::string collected;
  std::string commented;
  std::string watchMs;
  std::string spare;  // always empty
};

// One running download of the update check.
struct DownloadJob {
  int32_t jobId = 0;  // 0: no id
  std::shared_ptr<platform::Event> done;
  std::string filePath;
  foundation::ThreadHandle thread;
};

// gBrowser is the browser layer's (browser::gBrowser); gFrameList, the frame
// records of the controlled page, joins it with the per-author work.

// Capture of the platform's responses; gAccountLock.
extern platform::RecursiveLock gAccountLock;
extern std::string gCapturedVideoList;
extern int32_t gCapturedVideoCount;
extern std::string gNickname, gUniqueId, gSecUid, gAccountUid;

// Statistics, changed by atomic steps and read by the window's timer.
extern std::atomic<int32_t> gWatchedCount, gLikedCount, gCollectedCount, gCommentedCount;

// gRecordLock.
extern platform::RecursiveLock gRecordLock;
extern std::vector<WorkRecord> gWorkRecords;

extern std::atomic<int32_t> gRegistered, gRegistrationNeeded;

// Held by a run of the work loop and by the alliance refresh; re-entrant,
// made by the window's created handler and never freed.
extern foundation::Lock* gWorkLock;

// Set on the window thread by the created handler before the threads that
// read them start.
extern std::string gVersion, gProductName, gUpdateUrl;
extern int32_t gReloadPeriodMs;
extern std::string gStartDate;
extern std::string gNotice;

// gDownloadLock.
extern foundation::LockObject gDownloadLock;
extern std::vector<DownloadJob> gDownloadList;

// 1 while a run of the work loop is active.
extern std::atomic<int32_t> gRunActive;

// Every global back to its start value.
void ConstructGlobals();
// Frees the lists. Not run at exit: threads that nobody stops may still use
// them then, and the process's end frees everything anyway.
void DestroyGlobals();
// The code page of the program's texts: 936.
void InitCodePage();

}  // namespace app
