// Downloads of the update check, each on a thread of its own and listed in
// gDownloadList (globals.h) from its start until its thread has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/detached_thread.h"
#include "foundation/file_downloader.h"
#include "platform/event.h"

namespace app {

using DownloadRoutine = void (*)(std::string url, std::string filePath,
                                 foundation::ProgressRoutine progress, int32_t jobId,
                                 std::shared_ptr<platform::Event> done);

// Starts fetching `url` into `filePath`: 1 when the job was started, -1 when
// a job with the same non-zero id is still running. Does not wait for the
// download.
int StartFileDownload(std::string_view url, std::string_view filePath,
                      foundation::ProgressRoutine progress, int32_t jobId);

// Starts a thread that calls `routine` with copies of the arguments, so the
// caller's values may go as soon as it returns. No routine: no thread, an
// empty handle. With `closeHandle` the handle comes back closed.
foundation::ThreadHandle StartThreadWithArgs(DownloadRoutine routine, std::string_view url,
                                             std::string_view filePath,
                                             foundation::ProgressRoutine progress, int32_t jobId,
                                             std::shared_ptr<platform::Event> done,
                                             bool closeHandle = false);

// The body of a download thread: runs the download to its end, completed or
// not, then takes its job out of gDownloadList.
void DownloadFile(std::string url, std::string filePath, foundation::ProgressRoutine progress,
                  int32_t jobId, std::shared_ptr<platform::Event> done);

// Waits until no job for `filePath` is left in gDownloadList; false when one
// still runs after `timeoutMs` (platform::kInfinite: no limit).
bool WaitForDownloadOf(std::string_view filePath, int64_t timeoutMs = platform::kInfinite);

// How a download ended: the HTTP status of its final answer (0 when none
// came) and whether its whole body reached the file.
struct DownloadOutcome {
  int32_t httpStatus = 0;
  bool complete = false;
  // The file holds what was asked for, not an error page or a part of it.
  bool Fetched() const { return complete && httpStatus >= 200 && httpStatus < 300; }
};

// The outcome of the last download into `filePath` that has ended; nothing
// fetched before one has.
DownloadOutcome DownloadOutcomeOf(std::string_view filePath);

}  // namespace app
