/*
 * Tests StartFileDownload's job list, gDownloadList under gDownloadLock, together with
 * WaitForDownloadOf, against a local TestHttpServer. Every started download, fetched, failed or
 * impossible, leaves the list once it ends. A nonzero id is refused while a job with that id runs
 * and can be used again afterwards; id 0 never refuses. StartThreadWithArgs hands its thread
 * copies of the arguments.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "app/download_jobs.h"
#include "app/globals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace app {
namespace {

using testsupport::HttpReply;
using testsupport::TestHttpServer;

size_t JobCount() {
  // Read under gDownloadLock, the lock the list is kept under.
  std::lock_guard lock(gDownloadLock);
  return gDownloadList.size();
}

TEST(UpdateDownload, FetchesTheFileAndLeavesTheListWhenDone) {
  TestHttpServer host;
  const std::string body(100000, 'u');
  host.Route("/update.exe", HttpReply::Text(200, body));
  testsupport::TempDir folder("qvk-download");
  const std::string target = folder.Sub("update.exe");

  // 1 means started; no progress routine, and id 0.
  ASSERT_EQ(StartFileDownload(host.Url("/update.exe"), target, nullptr, 0), 1);
  ASSERT_TRUE(WaitForDownloadOf(target, 20000));
  EXPECT_EQ(testsupport::ReadWholeFile(target), body);
  EXPECT_EQ(JobCount(), 0u);
}

TEST(UpdateDownload, AFailedOrImpossibleDownloadStillEndsItsJob) {
  testsupport::TempDir folder("qvk-download");
  // Nothing listens there; and an empty address starts no transfer at all.
  ASSERT_EQ(StartFileDownload("http://127.0.0.1:1/update.exe", folder.Sub("a"), nullptr, 0), 1);
  // Even with no address to fetch, a job is added and then ends.
  ASSERT_EQ(StartFileDownload("", folder.Sub("b"), nullptr, 0), 1);
  EXPECT_TRUE(WaitForDownloadOf(folder.Sub("a"), 20000));
  EXPECT_TRUE(WaitForDownloadOf(folder.Sub("b"), 20000));
  EXPECT_EQ(JobCount(), 0u);
}

TEST(UpdateDownload, ARunningNonZeroIdIsNotStartedTwice) {
  testsupport::TempDir folder("qvk-download");
  const std::string first = folder.Sub("first"), second = folder.Sub("second");
  {
    TestHttpServer host;
    host.Route("/slow", HttpReply::Hang());
    ASSERT_EQ(StartFileDownload(host.Url("/slow"), first, nullptr, 7), 1);
    // -1: a job with id 7 is still running; id 8 is free.
    EXPECT_EQ(StartFileDownload(host.Url("/slow"), second, nullptr, 7), -1);
    EXPECT_EQ(StartFileDownload(host.Url("/slow"), second, nullptr, 8), 1);
    // Id 0 names no job: any number of them run.
    EXPECT_EQ(StartFileDownload(host.Url("/slow"), folder.Sub("x"), nullptr, 0), 1);
    EXPECT_EQ(StartFileDownload(host.Url("/slow"), folder.Sub("y"), nullptr, 0), 1);
    EXPECT_EQ(JobCount(), 4u);
    // The hanging host never finishes, so 100 ms is not enough.
    EXPECT_FALSE(WaitForDownloadOf(first, 100));
  }  // the host goes and breaks off the hanging answers
  for (const std::string& path : {first, second, folder.Sub("x"), folder.Sub("y")})
    EXPECT_TRUE(WaitForDownloadOf(path, 40000)) << path;
  EXPECT_EQ(JobCount(), 0u);
  // Once job 7 has ended, its id can be used again.
  EXPECT_EQ(StartFileDownload("", first, nullptr, 7), 1);
  EXPECT_TRUE(WaitForDownloadOf(first, 20000));
}

void RecordArguments(std::string url, std::string filePath, foundation::ProgressRoutine,
                     int32_t jobId, std::shared_ptr<platform::Event> done);
// Written by the thread before it sets done and read only after waiting for it.
std::string gSeenUrl, gSeenPath;
std::atomic<int32_t> gSeenId{0};

void RecordArguments(std::string url, std::string filePath, foundation::ProgressRoutine,
                     int32_t jobId, std::shared_ptr<platform::Event> done) {
  gSeenUrl = std::move(url);
  gSeenPath = std::move(filePath);
  gSeenId = jobId;
  // Set last, after every field is written.
  done->Set();
}

TEST(UpdateDownload, ThreadsGetCopiesOfTheirArguments) {
  auto done = std::make_shared<platform::Event>();
  foundation::ThreadHandle thread;
  {
    std::string url = "http://host/file", path = "/tmp/file";
    thread = StartThreadWithArgs(RecordArguments, url, path, nullptr, 42, done);
    // Overwritten at once after the start; the thread still sees the old text, so it got copies.
    url.assign(url.size(), '#');  // the caller's values change at once
    path.assign(path.size(), '#');
  }
  ASSERT_TRUE(thread);
  ASSERT_EQ(done->Wait(10000), platform::kWaitSignalled);
  ASSERT_EQ(thread.Wait(10000), platform::kWaitSignalled);
  EXPECT_EQ(gSeenUrl, "http://host/file");
  EXPECT_EQ(gSeenPath, "/tmp/file");
  EXPECT_EQ(gSeenId, 42);

  // A null routine starts nothing and gives a false handle.
  EXPECT_FALSE(StartThreadWithArgs(nullptr, "u", "p", nullptr, 1, done));
  done->Reset();
  const foundation::ThreadHandle closed =
      StartThreadWithArgs(RecordArguments, "u", "p", nullptr, 1, done, /*closeHandle=*/true);
  EXPECT_TRUE(closed);
  // With closeHandle the handle tests true but is no longer open, and the thread still runs to
  // done.
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_EQ(done->Wait(10000), platform::kWaitSignalled);
}

}  // namespace
}  // namespace app
