#include "foundation/file_downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "foundation/curl_global.h"
#include "foundation/detached_thread.h"
#include "foundation/http_trust.h"
#include "foundation/lock_object.h"
#include "foundation/speed_ring.h"
#include "foundation/timer_thread.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs_path.h"

namespace foundation {

namespace {

constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/76.0.3809.132 Safari/537.36";
constexpr char kRangeHeader[] = "Range:bytes=0-";
constexpr std::size_t kBufferBytes = 10240;
constexpr uint32_t kReportFirstDelayMs = 500;
constexpr uint32_t kReportIntervalMs = 495;
constexpr int64_t kStopWaitMs = 2000;
// The defaults of the Windows HTTP stack this downloader was built against: a
// connection within 60 s, and no byte for 30 s ends a transfer.
constexpr long kConnectTimeoutS = 60;
constexpr long kStallTimeoutS = 30;
constexpr long kMaxRedirects = 10;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

uint64_t CurrentThreadId() {
  return static_cast<uint64_t>(pthread_self());
}

std::uintptr_t StateParameter(int32_t state) {
  return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(state));
}
int32_t StateFromParameter(std::uintptr_t parameter) {
  return static_cast<int32_t>(static_cast<std::intptr_t>(parameter));
}

class File {
 public:
  ~File() { Close(); }
  // Truncates an existing file: a shorter download must not keep an old tail.
  bool Create(const std::string& gbkPath) {
    fd_ = ::open(platform::FsPath(gbkPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
  }
  bool Write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace

namespace detail {

// Everything a download thread, a timer tick or a report thread may still use
// after the FileDownloader that started them is gone.
struct DownloadJob : std::enable_shared_from_this<DownloadJob> {
  DownloadJob(std::string_view url, std::string_view path, ProgressRoutine routine,
              int32_t userValue, std::shared_ptr<platform::Event> completion)
      : url(url),
        path(path),
        routine(std::move(routine)),
        userValue(userValue),
        completion(std::move(completion)) {}

  void Run();
  void Report(int32_t state);
  void ReportOnItsOwnThread(int32_t state);
  void BeginReports();
  void AddDone(int64_t bytes) {
    std::lock_guard guard(lock);
    bytesDone += bytes;
  }
  void Stop();
  void Finish();
  bool IsRunning() {
    std::lock_guard guard(finishMutex);
    return static_cast<bool>(thread);
  }

  const std::string url;
  const std::string path;
  const ProgressRoutine routine;
  const int32_t userValue;
  const std::shared_ptr<platform::Event> completion;

  std::atomic<bool> stopRequested{false};
  std::atomic<int64_t> totalBytes{0};
  std::atomic<int64_t> startMs{-1};
  std::atomic<int32_t> statusCode{0};
  std::atomic<bool> completed{false};

  LockObject lock;  // bytes done and the speed sample taken from them
  int64_t bytesDone = 0;
  int64_t bytesAtPreviousReport = 0;
  SpeedRing speed;
  TimerThread timer;

  std::mutex finishMutex;
  ThreadHandle thread;  // recorded while the download has not finished
  uint64_t threadId = 0;
  bool begun = false;  // state 1 was reported
  bool finished = false;
};

}  // namespace detail

using detail::DownloadJob;

namespace {

// One transfer on the download thread: the curl handle, the file and the
// write buffer, all released when the thread leaves.
class Transfer {
 public:
  explicit Transfer(DownloadJob& job) : job_(job) {}
  ~Transfer() {
    if (curl_) curl_easy_cleanup(curl_);
    if (headers_) curl_slist_free_all(headers_);
  }

  // False when the download ended by a stop request, which leaves the
  // finishing to whoever asked for the stop.
  bool Perform();

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  size_t TakeFirstChunk(const char* data, size_t n);
  size_t TakeChunk(const char* data, size_t n);
  bool Flush();

  DownloadJob& job_;
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  File file_;
  bool begun_ = false;  // the first chunk has arrived and the file is open
  bool writeFailed_ = false;
  std::vector<char> buffer_;
  std::size_t capacity_ = 0;
};

bool Transfer::Perform() {
  int32_t scheme = 0;
  std::string host, path, extra;
  uint16_t port = 0;
  if (!CrackUrl(job_.url, scheme, host, port, path, extra)) return true;
  EnsureCurlGlobalInit();
  curl_ = curl_easy_init();
  headers_ = curl_slist_append(nullptr, kRangeHeader);
  if (!curl_ || !headers_) return true;

  const std::string wireUrl = platform::GbkToUtf8(job_.url);
  curl_easy_setopt(curl_, CURLOPT_URL, wireUrl.c_str());
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(curl_, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, kMaxRedirects);
  // An https download never continues over plain http; OnHeader catches the
  // step down inside a chain that began on http.
  curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR,
                   scheme == kSchemeHttps ? "https" : "http,https");
  ApplyTlsTrust(curl_);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  // The connect time-out and a stop hold while the host name is still being
  // looked up: that lookup then finishes on its own.
  curl_easy_setopt(curl_, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);

  const CURLcode result = curl_easy_perform(curl_);
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  job_.statusCode = static_cast<int32_t>(status);

  if (result != CURLE_OK && job_.stopRequested) return false;
  if (!begun_) return true;  // nothing arrived: no file, no reports
  if (result == CURLE_OK && Flush()) {
    job_.completed = true;
    return true;
  }
  // A broken transfer or a failed write: what is still buffered is dropped.
  if (job_.routine) job_.ReportOnItsOwnThread(kDownloadReadFailed);
  return true;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (!StartsWithNoCase(line, "location:")) return n;
  long status = 0;
  char* current = nullptr;
  curl_easy_getinfo(transfer.curl_, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(transfer.curl_, CURLINFO_EFFECTIVE_URL, &current);
  std::string_view target = line.substr(std::strlen("location:"));
  while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) {
    target.remove_prefix(1);
  }
  const bool followed = status >= 300 && status < 400 && status != 304;
  if (followed && current && StartsWithNoCase(current, "https:") &&
      StartsWithNoCase(target, "http:")) {
    return 0;  // refuse the step down from https to http
  }
  return n;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const size_t n = size * count;
  // A thread that outlived its Stop must not touch the file any more.
  if (transfer.job_.stopRequested || n == 0) return 0;
  return transfer.begun_ ? transfer.TakeChunk(data, n) : transfer.TakeFirstChunk(data, n);
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(self)->job_.stopRequested ? 1 : 0;
}

size_t Transfer::TakeFirstChunk(const char* data, size_t n) {
  curl_off_t length = -1;
  curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  job_.totalBytes = length > 0 ? length : 0;
  capacity_ = std::max(kBufferBytes, n);
  buffer_.reserve(capacity_);
  if (!file_.Create(job_.path)) return 0;  // ends the download without reports
  begun_ = true;
  if (job_.routine) job_.BeginReports();
  if (!file_.Write(data, n)) {
    writeFailed_ = true;
    return 0;
  }
  job_.AddDone(static_cast<int64_t>(n));
  return n;
}

size_t Transfer::TakeChunk(const char* data, size_t n) {
  if (buffer_.size() + n > capacity_) {
    if (!Flush()) return 0;
    if (n > capacity_) {
      capacity_ = n;
      buffer_.reserve(capacity_);
    }
  }
  buffer_.insert(buffer_.end(), data, data + n);
  job_.AddDone(static_cast<int64_t>(n));
  return n;
}

bool Transfer::Flush() {
  if (writeFailed_) return false;
  if (!buffer_.empty() && !file_.Write(buffer_.data(), buffer_.size())) {
    writeFailed_ = true;
    return false;
  }
  buffer_.clear();
  return true;
}

}  // namespace

void DownloadJob::Run() {
  bool finishHere;
  {
    Transfer transfer(*this);
    finishHere = transfer.Perform();
  }  // the file is closed before anyone hears of the end
  if (finishHere) Finish();
}

void DownloadJob::BeginReports() {
  std::weak_ptr<DownloadJob> weak = weak_from_this();
  timer.Start(
      [weak](std::uintptr_t state) {
        if (auto job = weak.lock()) job->Report(StateFromParameter(state));
      },
      kReportIntervalMs, kReportFirstDelayMs, StateParameter(kDownloadProgress));
  startMs = platform::MonotonicMs();
  {
    std::lock_guard guard(finishMutex);
    begun = true;
  }
  ReportOnItsOwnThread(kDownloadBegun);
}

void DownloadJob::ReportOnItsOwnThread(int32_t state) {
  StartDetachedThread(
      [job = shared_from_this()](std::uintptr_t state) { job->Report(StateFromParameter(state)); },
      StateParameter(state), nullptr, true);
}

void DownloadJob::Report(int32_t state) {
  if (!routine) return;
  int64_t done;
  bool sampled = false;
  {
    // Overlapping ticks take their samples one after another.
    std::lock_guard guard(lock);
    done = bytesDone;
    if (done > 0) {
      speed.Push(static_cast<float>(done - bytesAtPreviousReport) / 512.0f);
      bytesAtPreviousReport = done;
      sampled = true;
    }
  }
  const int64_t total = totalBytes;
  int64_t remaining = 0;
  float fraction = 0;
  if (total != 0) {
    remaining = total - done;
    fraction = static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
  }
  const float meanSpeed = sampled ? speed.Average() : 0.0f;
  const int64_t began = startMs;
  const int32_t elapsed = began < 0 ? 0 : static_cast<int32_t>(platform::MonotonicMs() - began);
  routine(userValue, state, total, done, remaining, fraction, meanSpeed, elapsed, path);
}

void DownloadJob::Stop() {
  ThreadHandle handle;
  {
    std::lock_guard guard(finishMutex);
    if (!thread) return;  // finished already
    handle = thread;
    stopRequested = true;
    if (threadId == CurrentThreadId()) return;  // it cannot wait for its own end
  }
  // A thread still inside a blocking call after two seconds is left to end
  // alone; the stop flag keeps it from touching the file or reporting again.
  handle.Wait(kStopWaitMs);
  Finish();
}

void DownloadJob::Finish() {
  bool reportEnd;
  {
    std::lock_guard guard(finishMutex);
    if (finished) return;
    finished = true;
    reportEnd = routine && begun;
  }
  timer.Stop();
  if (reportEnd) Report(kDownloadEnded);
  {
    std::lock_guard guard(finishMutex);
    thread = ThreadHandle();
  }
  if (completion) completion->Set();
}

FileDownloader::FileDownloader() = default;

FileDownloader::~FileDownloader() {
  Stop();
}

std::uintptr_t FileDownloader::Start(std::string_view url, std::string_view filePath,
                                     ProgressRoutine routine, int32_t userValue,
                                     std::shared_ptr<platform::Event> completion) {
  if (url.empty() || filePath.empty()) return 0;
  std::lock_guard guard(mutex_);
  if (job_ && job_->IsRunning()) return 0;  // one download at a time per object
  auto job = std::make_shared<detail::DownloadJob>(url, filePath, std::move(routine), userValue,
                                                   std::move(completion));
  std::uintptr_t number;
  {
    // Recorded before the thread can reach its finishing, which clears it.
    std::lock_guard recording(job->finishMutex);
    job->thread =
        StartDetachedThread([job](std::uintptr_t) { job->Run(); }, 0, &job->threadId, false);
    number = job->thread.Value();
  }
  if (number == 0) return 0;
  job_ = job;
  return number;
}

void FileDownloader::Stop() {
  std::shared_ptr<detail::DownloadJob> job;
  {
    std::lock_guard guard(mutex_);
    job = job_;
  }
  if (job) job->Stop();
}

void FileDownloader::ReportProgress(int32_t state) {
  std::shared_ptr<detail::DownloadJob> job;
  {
    std::lock_guard guard(mutex_);
    job = job_;
  }
  if (job) job->Report(state);
}

int32_t FileDownloader::StatusCode() const {
  std::lock_guard guard(mutex_);
  return job_ ? job_->statusCode.load() : 0;
}

bool FileDownloader::Completed() const {
  std::lock_guard guard(mutex_);
  return job_ && job_->completed.load();
}

bool CrackUrl(std::string_view url, int32_t& scheme, std::string& host, uint16_t& port,
              std::string& path, std::string& extra) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
  if (!parts) return false;
  const std::string utf8 = platform::GbkToUtf8(url);
  if (curl_url_set(parts.get(), CURLUPART_URL, utf8.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return false;
  }
  auto get = [&](CURLUPart part, unsigned flags, std::string& out) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(parts.get(), part, &text, flags);
    out = text ? text : "";
    curl_free(text);
    return code == CURLUE_OK;
  };
  std::string schemeText, portText, query, fragment;
  if (!get(CURLUPART_SCHEME, 0, schemeText) || !get(CURLUPART_HOST, 0, host) ||
      !get(CURLUPART_PORT, CURLU_DEFAULT_PORT, portText)) {
    return false;
  }
  if (schemeText == "http") {
    scheme = kSchemeHttp;
  } else if (schemeText == "https") {
    scheme = kSchemeHttps;
  } else {
    return false;
  }
  get(CURLUPART_PATH, 0, path);
  if (path.empty()) path = '/';
  extra.clear();
  if (get(CURLUPART_QUERY, 0, query)) extra += "?" + query;
  if (get(CURLUPART_FRAGMENT, 0, fragment)) extra += "#" + fragment;
  unsigned portNumber = 0;
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), portNumber);
  if (error != std::errc() || portNumber > 0xffff) return false;
  port = static_cast<uint16_t>(portNumber);
  host = platform::Utf8ToGbk(host);
  path = platform::Utf8ToGbk(path);
  extra = platform::Utf8ToGbk(extra);
  return true;
}

}  // namespace foundation
