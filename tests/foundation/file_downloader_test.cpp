/*
 * Runs FileDownloader against a local test HTTP server and checks the file it writes, the reports
 * passed to the progress routine, the completion event and the status code. Fetch starts a
 * download, waits up to 20 s for the event and then calls Stop, the order the program itself uses.
 * ReportLog collects reports from threads that may outlive a test, because its routine holds it by
 * a shared pointer, and lets a test block until a given state arrives. The cases cover known and
 * chunked lengths, failures before the body, redirects, Stop during a slow transfer and a path in
 * code page 936.
 */
#include "foundation/file_downloader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace foundation {
namespace {

using std::chrono::milliseconds;
using testsupport::HttpReply;
using testsupport::TempDir;
using testsupport::TestHttpServer;

// One field per routine argument, in the order they are passed.
struct Report {
  int32_t userValue, state;
  int64_t total, done, remaining;
  float fraction, speed;
  int32_t elapsedMs;
  std::string path;
};

// Keeps every report; report threads may outlive a test's frame, so the
// routine holds the log.
class ReportLog : public std::enable_shared_from_this<ReportLog> {
 public:
  ProgressRoutine Routine() {
    // The routine holds the log by a pointer from shared_from_this, so the log must itself be
    // owned by a shared pointer, as make_shared gives in each test.
    return [self = shared_from_this()](int32_t userValue, int32_t state, int64_t total,
                                       int64_t done, int64_t remaining, float fraction, float speed,
                                       int32_t elapsedMs, const std::string& path) {
      {
        std::lock_guard guard(self->mutex_);
        self->reports_.push_back(
            {userValue, state, total, done, remaining, fraction, speed, elapsedMs, path});
      }
      // Notified after the lock is released; WaitForState rechecks every report on each wake.
      self->changed_.notify_all();
    };
  }
  // Returns a copy taken under the lock, so callers can read it while routines keep appending.
  std::vector<Report> Reports() {
    std::lock_guard guard(mutex_);
    return reports_;
  }
  std::vector<Report> OfState(int32_t state) {
    std::vector<Report> found;
    for (const Report& report : Reports()) {
      if (report.state == state) found.push_back(report);
    }
    return found;
  }
  // Returns true once any report, earlier ones included, has the state, and false after the limit.
  bool WaitForState(int32_t state, milliseconds limit = milliseconds(10000)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const Report& report : reports_) {
        if (report.state == state) return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

// A missing file reads as the empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Bytes that differ from place to place, so a misplaced block shows.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  // The i / 251 term shifts the pattern every 251 bytes, so it does not repeat with the period of
  // i * 7: byte 256 is 1, not 0 as byte 0 is.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return text;
}

// Late reports (a tick's thread started just before the end) settle first.
void LetStragglersArrive() {
  std::this_thread::sleep_for(milliseconds(200));
}

class Download : public ::testing::Test {
 protected:
  // Starts, waits for the completion event and stops as the program's caller does.
  bool Fetch(const std::string& url, const std::string& path, ProgressRoutine routine = nullptr,
             int32_t userValue = 0) {
    auto done = std::make_shared<platform::Event>(false, false);
    // Zero from Start means nothing was started, so the event would never be set.
    if (downloader.Start(url, path, std::move(routine), userValue, done) == 0) return false;
    const bool ended = done->Wait(20000) == platform::kWaitSignalled;
    // Stop runs even after a time-out, so the same downloader can start again in the next Fetch.
    downloader.Stop();
    return ended;
  }

  // Members are destroyed in reverse order, so the downloader goes before the folder and the
  // server it uses.
  TestHttpServer server;
  TempDir dir{"qvk-download"};
  FileDownloader downloader;
};

TEST_F(Download, BodyWithLengthReportsBegunProgressAndEnd) {
  // Pieces above the 10240-byte buffer make it grow; the pauses make ticks.
  const std::string body = Pattern(8 * 15000);
  // 8 pieces of 15000 bytes, 120000 in all.
  server.Route("/file.bin", {.body = body, .pieceBytes = 15000, .pieceDelayMs = 180});
  auto log = std::make_shared<ReportLog>();
  const std::string path = dir.Sub("file.bin");
  ASSERT_TRUE(Fetch(server.Url("/file.bin"), path, log->Routine(), 42));
  LetStragglersArrive();

  EXPECT_EQ(ReadFile(path), body);
  EXPECT_EQ(downloader.StatusCode(), 200);
  auto reports = log->Reports();
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().state, kDownloadBegun);
  EXPECT_GE(log->OfState(kDownloadProgress).size(), 1u);
  ASSERT_EQ(log->OfState(kDownloadEnded).size(), 1u);
  const Report end = log->OfState(kDownloadEnded)[0];
  EXPECT_EQ(end.total, static_cast<int64_t>(body.size()));
  EXPECT_EQ(end.done, end.total);
  EXPECT_EQ(end.remaining, 0);
  EXPECT_FLOAT_EQ(end.fraction, 1.0f);
  EXPECT_GT(end.speed, 0.0f);
  EXPECT_GE(end.elapsedMs, 1000);  // eight pieces 180 ms apart
  for (const Report& report : reports) {
    EXPECT_EQ(report.userValue, 42);
    EXPECT_EQ(report.path, path);
    EXPECT_EQ(report.total, static_cast<int64_t>(body.size()));
    // Holds on every report, not only the last one.
    EXPECT_EQ(report.remaining, report.total - report.done);
    EXPECT_TRUE(report.state == kDownloadBegun || report.state == kDownloadProgress ||
                report.state == kDownloadEnded);
  }

  // There is one request: the body is asked for from byte 0 through a Range header, and the
  // User-Agent carries a fixed browser version token.
  ASSERT_EQ(server.RequestCount(), 1u);
  const auto request = server.Requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.Header("Range"), "bytes=0-");
  EXPECT_NE(request.Header("User-Agent").find("Chrome/76.0.3809.132"), std::string::npos);
}

// Chunked replies carry no length, so total, remaining and fraction stay 0 while done still counts
// all 30000 bytes.
TEST_F(Download, ChunkedBodyReportsNoTotal) {
  const std::string body = Pattern(30000);
  server.Route("/c", {.body = body, .chunked = true, .pieceBytes = 5000, .pieceDelayMs = 150});
  auto log = std::make_shared<ReportLog>();
  const std::string path = dir.Sub("c");
  ASSERT_TRUE(Fetch(server.Url("/c"), path, log->Routine()));
  LetStragglersArrive();

  EXPECT_EQ(ReadFile(path), body);
  ASSERT_EQ(log->OfState(kDownloadEnded).size(), 1u);
  EXPECT_EQ(log->OfState(kDownloadEnded)[0].done, static_cast<int64_t>(body.size()));
  for (const Report& report : log->Reports()) {
    EXPECT_EQ(report.total, 0);
    EXPECT_EQ(report.remaining, 0);
    EXPECT_EQ(report.fraction, 0.0f);
  }
}

// A 404 reply is still written to the file like any other body.
TEST_F(Download, ErrorPageIsSavedAndItsStatusReadable) {
  server.Route("/missing", HttpReply::Text(404, "not here"));
  auto log = std::make_shared<ReportLog>();
  const std::string path = dir.Sub("missing");
  ASSERT_TRUE(Fetch(server.Url("/missing"), path, log->Routine()));
  LetStragglersArrive();
  EXPECT_EQ(ReadFile(path), "not here");
  EXPECT_EQ(downloader.StatusCode(), 404);
  EXPECT_EQ(log->OfState(kDownloadEnded).size(), 1u);
}

// A body of no bytes makes no file and no reports, though the status is still read.
TEST_F(Download, EmptyBodyLeavesNoFileAndNoReports) {
  server.Route("/empty", HttpReply::Text(200, ""));
  auto log = std::make_shared<ReportLog>();
  const std::string path = dir.Sub("empty");
  ASSERT_TRUE(Fetch(server.Url("/empty"), path, log->Routine()));
  LetStragglersArrive();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(log->Reports().empty());
  EXPECT_EQ(downloader.StatusCode(), 200);
}

// The 50000-byte file shrinks to the 10-byte body instead of keeping its old tail.
TEST_F(Download, ExistingLongerFileIsTruncated) {
  ASSERT_TRUE(dir.WriteFile("old", std::string(50000, 'x')));
  server.Route("/short", HttpReply::Text(200, "short body"));
  ASSERT_TRUE(Fetch(server.Url("/short"), dir.Sub("old")));
  EXPECT_EQ(ReadFile(dir.Sub("old")), "short body");
}

TEST_F(Download, FailedWriteReportsFailureAndEnd) {
  // Every write to /dev/full fails for lack of space, so the failure comes while the body is being
  // saved.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  server.Route("/big", {.body = Pattern(50000), .pieceBytes = 10000});
  auto log = std::make_shared<ReportLog>();
  ASSERT_TRUE(Fetch(server.Url("/big"), "/dev/full", log->Routine()));
  ASSERT_TRUE(log->WaitForState(kDownloadReadFailed));
  LetStragglersArrive();
  EXPECT_EQ(log->OfState(kDownloadEnded).size(), 1u);
}

// Downloads that end before any body arrives: no reports, no file, and the
// completion event all the same.
TEST_F(Download, FailuresBeforeTheBodyEndWithoutReports) {
  server.Route("/a", HttpReply::Text(200, "body"));
  TestHttpServer tls(TestHttpServer::Tls::SelfSigned);
  tls.Route("/a", HttpReply::Text(200, "body"));
  uint16_t closedPort;
  {
    // The server stops at the end of this block, so nothing listens on its port afterwards.
    TestHttpServer gone;
    closedPort = gone.Port();
  }
  struct Case {
    const char* name;
    std::string url;
    std::string path;
  };
  const Case cases[] = {
      {"untrusted certificate", tls.Url("/a"), dir.Sub("tls")},
      {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort) + "/a",
       dir.Sub("refused")},
      {"unsupported scheme", "ftp://127.0.0.1/a", dir.Sub("ftp")},
      {"file cannot be created", server.Url("/a"), dir.Sub("no/such/folder/file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDownloader one;
    auto log = std::make_shared<ReportLog>();
    auto done = std::make_shared<platform::Event>(false, false);
    // Start accepts each of these; the failure shows only as the event being set without any
    // reports.
    ASSERT_NE(one.Start(c.url, c.path, log->Routine(), 0, done), 0u);
    EXPECT_EQ(done->Wait(20000), platform::kWaitSignalled);
    one.Stop();
    LetStragglersArrive();
    EXPECT_TRUE(log->Reports().empty());
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  EXPECT_GE(tls.ConnectionCount(), 1u);  // reached, but refused at the handshake
  EXPECT_EQ(tls.RequestCount(), 0u);
}

TEST_F(Download, EmptyUrlOrPathStartsNothing) {
  auto done = std::make_shared<platform::Event>(false, false);
  // An empty URL or path is refused before any request is made, and the event stays unset.
  EXPECT_EQ(downloader.Start("", dir.Sub("x"), nullptr, 0, done), 0u);
  EXPECT_EQ(downloader.Start(server.Url("/x"), "", nullptr, 0, done), 0u);
  EXPECT_EQ(done->Wait(100), platform::kWaitTimeout);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(Download, FollowsRedirectsWithoutCookiesOrProxy) {
  // A proxy in the environment must not be used: this one does not exist.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  // A 302 that also sets a cookie; the follow-up request must not send it back.
  server.Route("/old",
               {.status = 302, .headers = {{"Location", "/new"}, {"Set-Cookie", "s=1; Path=/"}}});
  server.Route("/new", HttpReply::Text(200, "moved body"));
  ASSERT_TRUE(Fetch(server.Url("/old"), dir.Sub("moved")));
  unsetenv("http_proxy");
  EXPECT_EQ(ReadFile(dir.Sub("moved")), "moved body");
  EXPECT_EQ(downloader.StatusCode(), 200);
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_FALSE(server.Requests()[1].HasHeader("Cookie"));
}

TEST_F(Download, StopEndsASlowDownloadWithOneEndReport) {
  struct Case {
    const char* name;
    HttpReply reply;
  };
  const Case cases[] = {
      {"trickled", {.body = Pattern(100 * 200), .pieceBytes = 200, .pieceDelayMs = 200}},
      {"stalled", {.body = Pattern(100000), .stallAfterBytes = 3000}},
  };
  // Trickled sends 100 pieces of 200 bytes 200 ms apart, some 20 s in all; stalled stops sending
  // after 3000 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/slow", c.reply);
    FileDownloader one;
    auto log = std::make_shared<ReportLog>();
    auto done = std::make_shared<platform::Event>(false, false);
    ASSERT_NE(one.Start(server.Url("/slow"), dir.Sub(c.name), log->Routine(), 0, done), 0u);
    // Waiting for Begun makes sure the body is flowing before Stop.
    ASSERT_TRUE(log->WaitForState(kDownloadBegun));
    // A second download on the same object is refused while this one runs.
    EXPECT_EQ(one.Start(server.Url("/slow"), dir.Sub("second"), nullptr), 0u);

    const int64_t before = platform::MonotonicMs();
    one.Stop();
    EXPECT_LT(platform::MonotonicMs() - before, 3000);   // at most a 2 s wait, then the end
    EXPECT_EQ(log->OfState(kDownloadEnded).size(), 1u);  // reported by Stop itself
    EXPECT_EQ(done->Wait(0), platform::kWaitSignalled);
    one.Stop();  // nothing more after a finished download
    LetStragglersArrive();
    EXPECT_EQ(log->OfState(kDownloadEnded).size(), 1u);
    // The refused second start wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.Sub("second")));
  }
}

TEST_F(Download, WorksWithoutRoutineOrEventAndCanRunAgain) {
  server.Route("/a", HttpReply::Text(200, "first"));
  server.Route("/b", HttpReply::Text(201, "second"));
  // The path is a code page 936 text; the file system sees its UTF-8 form.
  ASSERT_TRUE(Fetch(server.Url("/a"), dir.Path().string() + "/\xD6\xD0\xCE\xC4.bin"));
  EXPECT_EQ(ReadFile(dir.Sub("\xE4\xB8\xAD\xE6\x96\x87.bin")), "first");
  ASSERT_TRUE(Fetch(server.Url("/b?x=1"), dir.Sub("b")));
  EXPECT_EQ(ReadFile(dir.Sub("b")), "second");
  // A 201 status is saved and readable like 200.
  EXPECT_EQ(downloader.StatusCode(), 201);
  // The query string reaches the server unchanged.
  EXPECT_EQ(server.Requests().back().target, "/b?x=1");

  // Without an event the caller can only poll the file; the download still ends.
  FileDownloader quiet;
  ASSERT_NE(quiet.Start(server.Url("/a"), dir.Sub("quiet")), 0u);
  // Polls up to 500 times at 10 ms each, 5 s in all, until a status has been read.
  for (int i = 0; i < 500 && quiet.StatusCode() == 0; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  quiet.Stop();
  EXPECT_EQ(quiet.StatusCode(), 200);
}

// A URL without a path gets "/", the port defaults to 80 or 443 by scheme, query and fragment go
// to the extra part, and path bytes pass through as they are; other schemes, a missing scheme and
// the empty text fail.
TEST(CrackUrl, SplitsHttpAndHttpsUrls) {
  struct Case {
    std::string url;
    bool ok;
    int32_t scheme;
    std::string host;
    uint16_t port;
    std::string path, extra;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/a/b?x=1&y=2#top", true, kSchemeHttp, "127.0.0.1", 8080, "/a/b",
       "?x=1&y=2#top"},
      {"https://example.com", true, kSchemeHttps, "example.com", 443, "/", ""},
      {"http://example.com?q=1", true, kSchemeHttp, "example.com", 80, "/", "?q=1"},
      {"http://h/\xD6\xD0\xCE\xC4/x", true, kSchemeHttp, "h", 80, "/\xD6\xD0\xCE\xC4/x", ""},
      {"ftp://example.com/file", false, 0, "", 0, "", ""},
      {"example.com/no-scheme", false, 0, "", 0, "", ""},
      {"", false, 0, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    int32_t scheme = 0;
    std::string host, path, extra;
    uint16_t port = 0;
    ASSERT_EQ(CrackUrl(c.url, scheme, host, port, path, extra), c.ok);
    // Outputs are not compared after a failure.
    if (!c.ok) continue;
    EXPECT_EQ(scheme, c.scheme);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(extra, c.extra);
  }
}

}  // namespace
}  // namespace foundation
