// One URL fetched into one file on a thread of its own, with optional progress
// reports to a routine of the caller (about twice a second) and a completion
// event set when the download has ended, completed or not.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/event.h"

namespace foundation {

namespace detail {
struct DownloadJob;
}

enum DownloadState : int32_t {
  kDownloadReadFailed = -1,
  kDownloadBegun = 1,     // the body has started to arrive
  kDownloadProgress = 2,  // periodic report
  kDownloadEnded = 3,     // finished, failed after the body began, or stopped
};

// Called with: user value, state, total bytes (0 when the server gave no
// length), bytes done, bytes remaining, fraction done (0..1), speed (mean of
// the last reports' samples), milliseconds since the body began, file path.
// Reports arrive on several threads, possibly at once.
using ProgressRoutine = std::function<void(
    int32_t userValue, int32_t state, int64_t totalBytes, int64_t bytesDone, int64_t bytesRemaining,
    float fraction, float speed, int32_t elapsedMs, const std::string& filePath)>;

class FileDownloader {
 public:
  FileDownloader();
  // Stops a download that still runs.
  ~FileDownloader();
  FileDownloader(const FileDownloader&) = delete;
  FileDownloader& operator=(const FileDownloader&) = delete;

  // Starts fetching `url` into `filePath` (both code page 936) and returns the
  // download thread's handle number; 0 for an empty URL or path, while a
  // download of this object still runs, or when no thread starts (then the
  // event is not set). Wait on `completion` only after a nonzero result.
  std::uintptr_t Start(std::string_view url, std::string_view filePath,
                       ProgressRoutine routine = nullptr, int32_t userValue = 0,
                       std::shared_ptr<platform::Event> completion = nullptr);

  // Ends a running download (within about two seconds, however the server
  // behaves), reports its end and sets the completion event; nothing after a
  // finished download. Called from the download's own thread (its report of
  // the end), it only asks the download to stop.
  void Stop();

  // Calls the progress routine with `state` and the current counts.
  void ReportProgress(int32_t state);

  // The HTTP status of the last download's final response; 0 before one has
  // arrived. The body is saved whatever the status, so callers that care tell
  // an error page from the file by this.
  int32_t StatusCode() const;

  // Whether the last download's whole body arrived and went into the file;
  // false while it runs, and for a transfer that broke off, a failed write, a
  // stop or a body that never began (which leaves no file).
  bool Completed() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<detail::DownloadJob> job_;  // shared with the download and report threads
};

inline constexpr int32_t kSchemeHttp = 1;
inline constexpr int32_t kSchemeHttps = 2;

// Splits an http or https URL (code page 936): scheme (kSchemeHttp,
// kSchemeHttps), host, port (the scheme's default when none is given), path
// ("/" when empty) and extra (query and fragment with their "?" and "#").
// False for anything else.
bool CrackUrl(std::string_view url, int32_t& scheme, std::string& host, uint16_t& port,
              std::string& path, std::string& extra);

}  // namespace foundation
