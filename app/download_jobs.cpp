#include "app/download_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "app/globals.h"

namespace app {
namespace {

// Signalled whenever a job leaves gDownloadList; waits under gDownloadLock.
std::condition_variable_any gDownloadEnded;
// The last outcome per target file; gDownloadLock.
std::map<std::string, DownloadOutcome, std::less<>> gDownloadOutcomes;

bool HasJobFor(std::string_view filePath) {
  return std::any_of(gDownloadList.begin(), gDownloadList.end(),
                     [&](const DownloadJob& job) { return job.filePath == filePath; });
}

}  // namespace

int StartFileDownload(std::string_view url, std::string_view filePath,
                      foundation::ProgressRoutine progress, int32_t jobId) {
  // The lock is held until the job is listed, so its thread cannot end and
  // look for it before it is there.
  std::lock_guard lock(gDownloadLock);
  if (jobId != 0 && std::any_of(gDownloadList.begin(), gDownloadList.end(),
                                [&](const DownloadJob& job) { return job.jobId == jobId; }))
    return -1;
  auto done = std::make_shared<platform::Event>(/*manualReset=*/false);
  foundation::ThreadHandle thread =
      StartThreadWithArgs(DownloadFile, url, filePath, std::move(progress), jobId, done);
  gDownloadList.push_back({jobId, done, std::string(filePath), thread});
  return 1;
}

foundation::ThreadHandle StartThreadWithArgs(DownloadRoutine routine, std::string_view url,
                                             std::string_view filePath,
                                             foundation::ProgressRoutine progress, int32_t jobId,
                                             std::shared_ptr<platform::Event> done,
                                             bool closeHandle) {
  if (!routine) return {};
  // The lambda owns its copies before the thread starts.
  auto body = [routine, url = std::string(url), filePath = std::string(filePath),
               progress = std::move(progress), jobId, done = std::move(done)](std::uintptr_t) {
    routine(url, filePath, progress, jobId, done);
  };
  return foundation::StartDetachedThread(std::move(body), 0, nullptr, closeHandle);
}

void DownloadFile(std::string url, std::string filePath, foundation::ProgressRoutine progress,
                  int32_t jobId, std::shared_ptr<platform::Event> done) {
  DownloadOutcome outcome;
  {
    foundation::FileDownloader downloader;
    // Without a started download nobody would signal the event.
    if (downloader.Start(url, filePath, std::move(progress), jobId, done) != 0) done->Wait();
    outcome = {downloader.StatusCode(), downloader.Completed()};
  }
  std::lock_guard lock(gDownloadLock);
  gDownloadOutcomes[filePath] = outcome;
  // Its own entry, found by its event: several jobs may share the id 0.
  const auto job = std::find_if(gDownloadList.begin(), gDownloadList.end(),
                                [&](const DownloadJob& entry) { return entry.done == done; });
  if (job != gDownloadList.end()) {
    job->thread.Close();
    gDownloadList.erase(job);
  }
  gDownloadEnded.notify_all();
}

bool WaitForDownloadOf(std::string_view filePath, int64_t timeoutMs) {
  std::unique_lock lock(gDownloadLock);
  const auto ended = [&] { return !HasJobFor(filePath); };
  if (timeoutMs < 0) {
    gDownloadEnded.wait(lock, ended);
    return true;
  }
  return gDownloadEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

DownloadOutcome DownloadOutcomeOf(std::string_view filePath) {
  std::lock_guard lock(gDownloadLock);
  const auto found = gDownloadOutcomes.find(filePath);
  return found == gDownloadOutcomes.end() ? DownloadOutcome{} : found->second;
}

}  // namespace app
