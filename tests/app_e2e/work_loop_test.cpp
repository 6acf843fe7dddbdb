// The whole program's work against a real headless Chromium, the platform's
// site (with its player) and the maker's server as loopback stand-ins: the
// launch chain opens the site, the capture sees the login, the alliance list
// names two authors, and the work loop visits both, watching, liking,
// collecting and commenting on the videos not done before.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app_threads.h"
#include "app/control_names.h"
#include "app/debug_port.h"
#include "app/flag_file.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/main_window.h"
#include "app/process_end.h"
#include "app/program_folder.h"
#include "app/record_list.h"
#include "app/record_upload.h"
#include "app/work_loop.h"
#include "app/work_random.h"
#include "devtools/debug_port.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "platform/ini_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/app_e2e/stand_in_program.h"
#include "tests/support/ai_service_stand_in.h"
#include "tests/support/browser_on_port.h"
#include "tests/support/browser_port.h"
#include "tests/support/chromium.h"
#include "tests/support/maker_server.h"
#include "tests/support/platform_site.h"
#include "tests/support/public_ip_stand_in.h"
#include "tests/support/site_player.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using apptest::kChainMs;
using apptest::kChromium;
using apptest::Utf8;
using testsupport::PlatformSite;
using testsupport::SitePlayer;

// Two authors, two worked videos of about 18 s each, the pauses between.
constexpr int kRunMs = 240000;
// What the AI stand-in answers.
const std::string kServiceComment = "很好看";

// Near the watch-time floor, so that the run takes seconds.
PlatformSite::Video VideoOf(std::string id, std::string_view desc, std::string_view author) {
  return {std::move(id), Utf8(desc), Utf8(author), 3000};
}

class WorkLoopRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.Up());
    ASSERT_TRUE(maker_.Up());
    ASSERT_TRUE(ai_.Up());
    ConstructGlobals();
    SetProgramFolder(folder_.Path().string());
    port_ = testsupport::PickBrowserPort();
    ASSERT_GT(port_, 0);
    browserEnd_.Watch(port_);
    ASSERT_TRUE(apptest::PrepareStandInFolder(folder_, site_, maker_));
    // One authority file for both HTTPS stand-ins.
    ASSERT_TRUE(folder_.WriteFile("maker-ca.pem", maker_.CaPem() + ai_.CaPem()));
    const std::string settings = folder_.Sub("settings.ini");
    ASSERT_TRUE(platform::WriteIniText(settings, "Ai", "Host", ai_.Host()));
    ASSERT_TRUE(platform::WriteIniText(settings, "Ai", "ClientId", "client"));
    ASSERT_TRUE(platform::WriteIniText(settings, "Ai", "ClientSecret", "secret"));
    ASSERT_TRUE(platform::WriteIniText(settings, "PublicIp", "Host", "127.0.0.1"));
    ASSERT_TRUE(
        platform::WriteIniText(settings, "PublicIp", "Port", std::to_string(publicIp_.Port())));
    ASSERT_TRUE(platform::WriteIniText(folder_.Sub("port.ini"), kPortSection, kPortKey,
                                       std::to_string(port_)));
    SetProcessEndSeam([](int code) { ADD_FAILURE() << "the program would end with " << code; });
    platform::ui::SetMessageBoxSeam([](std::string_view, platform::ui::MessageIcon) {});
    // The test starts the launch itself, once the browser's path is set.
    SetThreadStartSeam([](std::string_view entry) { return entry != kAutoLaunchThread; });

    site_.SetAccount({Utf8("实名"), Utf8("工作号"), "worker1", "MS4wWorker"});
    site_.SetHandler(player_.Handler());
    site_.AddAuthor({"MS4wAuthorA",
                     Utf8("作者甲"),
                     {VideoOf("7001", "第一条", "作者甲"), VideoOf("7002", "第二条", "作者甲")},
                     {},
                     SitePlayer::Html()});
    site_.AddAuthor({"MS4wAuthorB",
                     Utf8("作者乙"),
                     {VideoOf("7101", "乙的视频", "作者乙")},
                     {},
                     SitePlayer::Html()});
    std::string alliance = "[";
    alliance += AllianceEntry("MS4wAuthorA", "作者甲");
    alliance += ',';
    alliance += AllianceEntry("MS4wAuthorB", "作者乙");
    alliance += ']';
    maker_.SetAnswer(testsupport::MakerRequest::kAllianceList,
                     testsupport::HttpReply::Text(200, std::move(alliance)));
    // Done on an earlier day: the first author's pass ends there.
    ASSERT_TRUE(WriteFlagFile("7002"));
    // The first author's draw takes position 1 (the new video) first.
    SeedWorkRandomOfNewThreads(SeedDrawingFirst(1, 2));
  }

  void TearDown() override {
    if (window_) {
      window_->Close();
      window_.reset();
    }
    browserEnd_.End();
    if (killedGroup_ > 1) {
      kill(-killedGroup_, SIGKILL);
      testsupport::WaitUntilGroupGone(killedGroup_, 10000);
    }
    SeedWorkRandomOfNewThreads(0);
    SetThreadStartSeam({});
    platform::ui::SetMessageBoxSeam({});
    SetProcessEndSeam({});
    SetProgramFolder({});
  }

  static uint32_t SeedDrawingFirst(int32_t first, int32_t n) {
    for (uint32_t seed = 1;; ++seed) {
      SeedWorkRandom(seed);
      if (WorkDrawOrder(n).front() == first) return seed;
    }
  }

  std::string Log() const { return window_->Text(kLogBox); }
  size_t Count(std::string_view line) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  bool WaitForCount(std::string_view line, size_t count, int timeoutMs) {
    return apptest::PumpUntil([&] { return Count(line) >= count; }, timeoutMs);
  }
  void Click(std::string_view name) { apptest::ClickButton(name); }
  std::string AllianceEntry(std::string_view id, std::string_view name) const {
    return R"({"name":")" + Utf8(name) + R"(","data":")" + site_.AuthorUrl(id) +
           R"(","update_time":"2024-03-05 08:00:00","uid":")" + std::string(id) + R"("})";
  }
  std::vector<std::string> ListedIds() const {
    std::vector<std::string> ids;
    for (int row = 0; row < window_->RowCount(kRecordList); ++row)
      ids.push_back(window_->Cell(kRecordList, row, kRecordIdColumn));
    return ids;
  }

  testsupport::TempDir folder_{"qvk-work"};
  PlatformSite site_;
  SitePlayer player_;
  testsupport::MakerServer maker_;
  testsupport::AiServiceStandIn ai_;
  testsupport::PublicIpStandIn publicIp_{{"HTTP/1.1 200 OK\r\n\r\n", "203.0.113.7"}};
  int port_ = 0;
  testsupport::BrowserOnPort browserEnd_;
  pid_t killedGroup_ = 0;  // what is left of a browser a test killed
  std::unique_ptr<platform::ui::Window> window_;
};

TEST_F(WorkLoopRun, EachAuthorsNewVideosAreWorkedOnceAndListed) {
  window_ = LoadMainWindow();
  window_->SetText(kBrowserPathField, kChromium);
  std::vector<std::string> tails;
  for (size_t t = 0; t < kTailFields.size(); ++t) {
    tails.push_back("[尾" + std::to_string(t + 1) + "]");
    window_->SetText(kTailFields[t], tails.back());
  }
  foundation::StartThread(AutoLaunchThread);
  ASSERT_TRUE(WaitForCount("打开网址成功，环境准备就绪", 1, kChainMs)) << Log();
  // The login, seen through the capture.
  ASSERT_TRUE(apptest::PumpUntil(
      [] {
        std::lock_guard lock(gAccountLock);
        return gNickname == "工作号";
      },
      30000));

  // Registration, then the alliance list, which starts the run.
  ASSERT_TRUE(maker_.WaitFor(testsupport::MakerRequest::kRegistration, 1, 30000));
  ASSERT_TRUE(WaitForCount("即将开始下一个", 2, kRunMs)) << Log();

  const std::string log = Log();
  for (const auto& [url, name] : {std::pair{site_.AuthorUrl("MS4wAuthorA"), "作者甲"},
                                  std::pair{site_.AuthorUrl("MS4wAuthorB"), "作者乙"}}) {
    EXPECT_NE(log.find("打开网页成功：" + url), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(name) + " 的主页访问成功"), std::string::npos) << log;
  }
  EXPECT_EQ(Count("取框架元素操成功"), 2u) << log;

  // The new videos reached the site's player; the one done before did not.
  for (std::string_view kind : {"like", "collect", "comment"}) {
    std::set<std::string> ids;
    for (const auto& action : player_.ActionsOf(kind)) ids.insert(action.videoId);
    EXPECT_EQ(ids, (std::set<std::string>{"7001", "7101"})) << kind;
  }
  // Each comment is the comment service's answer with one of the tails behind it.
  for (const auto& comment : player_.ActionsOf("comment")) {
    const std::string typed = foundation::Utf8ToAnsi(comment.text);
    EXPECT_TRUE(std::any_of(tails.begin(), tails.end(), [&](const std::string& tail) {
      return typed == kServiceComment + tail;
    })) << typed;
  }

  EXPECT_TRUE(HasFlagFile("7001"));
  EXPECT_TRUE(HasFlagFile("7101"));
  EXPECT_EQ(ListedIds(), (std::vector<std::string>{"7001", "7101"}));
  EXPECT_EQ(gWatchedCount, 2);
  EXPECT_EQ(gLikedCount, 2);
  EXPECT_EQ(gCollectedCount, 2);
  EXPECT_EQ(gCommentedCount, 2);

  // A second run finds every drawn video done: nothing more is worked or listed.
  Click(kStartButton);
  ASSERT_TRUE(WaitForCount("即将开始下一个", 4, kRunMs)) << Log();
  EXPECT_EQ(ListedIds(), (std::vector<std::string>{"7001", "7101"}));
  EXPECT_EQ(player_.ActionsOf("like").size(), 2u);

  // A forced upload tick sends exactly the listed rows and flags them.
  OnSyncTimer();
  ASSERT_TRUE(maker_.WaitFor(testsupport::MakerRequest::kUpload, 1, 10000));
  const auto uploads = maker_.RequestsOf(testsupport::MakerRequest::kUpload);
  ASSERT_EQ(uploads.size(), 1u);
  const std::string order = testsupport::FormField(uploads[0].body, "order");
  for (std::string_view id : {"7001", "7101"})
    EXPECT_NE(order.find(R"("url":")" + std::string(id) + R"(")"), std::string::npos) << order;
  EXPECT_EQ(order.find("7002"), std::string::npos) << order;
  for (int row = 0; row < window_->RowCount(kRecordList); ++row)
    EXPECT_EQ(window_->Cell(kRecordList, row, kUploadFlagColumn), "1") << row;
}

// The browser's main process killed during a pass: the pass drains in
// seconds and the next author's page is found dead ("系统故障"); the reload
// tick then asks for a restart. A relaunch keeps the record of the video
// worked before the crash, and the next upload carries it, though an earlier
// round had uploaded a record of the same video.
TEST_F(WorkLoopRun, ABrowserKilledDuringAPassEndsItAndARelaunchKeepsItsRecordForTheUpload) {
  // The first author's two videos are both new: the pass has one left to go
  // when the browser ends.
  ASSERT_TRUE(fs::remove(FlagFilePath("7002")));
  std::vector<std::string> boxes;
  platform::ui::SetMessageBoxSeam(
      [&boxes](std::string_view text, platform::ui::MessageIcon) { boxes.emplace_back(text); });
  window_ = LoadMainWindow();
  window_->SetText(kBrowserPathField, kChromium);
  foundation::StartThread(AutoLaunchThread);
  ASSERT_TRUE(WaitForCount("打开网址成功，环境准备就绪", 1, kChainMs)) << Log();
  // The first video was worked before, and its record uploaded, in an
  // earlier round; its flag file has gone since.
  ASSERT_TRUE(WaitForCount("开始识别第1个商品", 1, kRunMs)) << Log();
  window_->AddRow(kRecordList,
                  {"0", "作者甲", "第一条", "7001", "上一轮", "1", "1", "1", "6000", "1"});
  ASSERT_TRUE(apptest::PumpUntil([&] { return !player_.ActionsOf("comment").empty(); }, kRunMs))
      << Log();
  apptest::PumpUntil([] { return false; }, 2000);

  const int browser = devtools::PortOwnerPid(port_);
  ASSERT_GT(browser, 0);
  killedGroup_ = getpgid(browser);
  ASSERT_EQ(kill(browser, SIGKILL), 0);
  // The relaunch below is the user's: no later login starts another run.
  SetThreadStartSeam([](std::string_view entry) {
    return entry != kAutoLaunchThread && entry != kWorkLoopThread;
  });
  // Each wait on the dead page used to run out its 20 s: minutes for the
  // rest of this pass.
  constexpr int kDrainMs = 60000;
  ASSERT_TRUE(WaitForCount("系统故障", 1, kDrainMs)) << Log();
  ASSERT_TRUE(apptest::PumpUntil([] { return gRunActive == 0; }, kDrainMs)) << Log();
  EXPECT_EQ(Count("即将开始下一个"), 1u) << Log();
  // This work of the video has a row of its own, still to go up.
  ASSERT_EQ(ListedIds(), (std::vector<std::string>{"7001", "7001"}));
  EXPECT_EQ(window_->Cell(kRecordList, 1, kUploadFlagColumn), "0");
  OnReloadTimer();
  EXPECT_EQ(boxes, (std::vector<std::string>{"请重启软件"}));

  Click(kLaunchButton);
  ASSERT_TRUE(WaitForCount("打开网址成功，环境准备就绪", 2, kChainMs)) << Log();
  // The uploaded row goes with the restart of the list; the other stays.
  ASSERT_TRUE(apptest::PumpUntil([&] { return window_->RowCount(kRecordList) == 1; }, 10000));
  EXPECT_EQ(ListedIds(), (std::vector<std::string>{"7001"}));
  EXPECT_EQ(window_->Cell(kRecordList, 0, 0), "0");
  EXPECT_EQ(window_->Cell(kRecordList, 0, kUploadFlagColumn), "0");

  OnSyncTimer();
  ASSERT_TRUE(maker_.WaitFor(testsupport::MakerRequest::kUpload, 1, 10000));
  const auto uploads = maker_.RequestsOf(testsupport::MakerRequest::kUpload);
  ASSERT_EQ(uploads.size(), 1u);
  const std::string order = testsupport::FormField(uploads[0].body, "order");
  EXPECT_NE(order.find(R"("url":"7001")"), std::string::npos) << order;
  EXPECT_EQ(order.find(Utf8("上一轮")), std::string::npos) << order;
}

// The browser killed during a video's watch leaves a row of the video with
// its watch time alone; worked again in full after a relaunch, the video goes
// up with its like, collection and comment.
TEST_F(WorkLoopRun, AVideoCutShortByADyingBrowserAndWorkedAgainGoesUpWithTheLaterWork) {
  // One author: 7001 new, 7002 done before.
  maker_.SetAnswer(
      testsupport::MakerRequest::kAllianceList,
      testsupport::HttpReply::Text(200, "[" + AllianceEntry("MS4wAuthorA", "作者甲") + "]"));
  window_ = LoadMainWindow();
  window_->SetText(kBrowserPathField, kChromium);
  foundation::StartThread(AutoLaunchThread);
  ASSERT_TRUE(WaitForCount("打开网址成功，环境准备就绪", 1, kChainMs)) << Log();
  // The watch has begun: at least 6 s to go.
  ASSERT_TRUE(WaitForCount("正在观看视频", 1, kRunMs)) << Log();
  const int browser = devtools::PortOwnerPid(port_);
  ASSERT_GT(browser, 0);
  killedGroup_ = getpgid(browser);
  ASSERT_EQ(kill(browser, SIGKILL), 0);
  ASSERT_TRUE(apptest::PumpUntil([] { return gRunActive == 0; }, 60000)) << Log();
  ASSERT_EQ(ListedIds(), (std::vector<std::string>{"7001"}));
  ASSERT_EQ(window_->Cell(kRecordList, 0, 5), "") << "the like came before the browser's end";
  EXPECT_FALSE(HasFlagFile("7001"));
  EXPECT_TRUE(player_.ActionsOf("like").empty());

  Click(kLaunchButton);
  ASSERT_TRUE(WaitForCount("打开网址成功，环境准备就绪", 2, kChainMs)) << Log();
  Click(kStartButton);
  ASSERT_TRUE(WaitForCount("即将开始下一个", 2, kRunMs)) << Log();
  ASSERT_EQ(player_.ActionsOf("comment").size(), 1u) << Log();
  EXPECT_TRUE(HasFlagFile("7001"));

  OnSyncTimer();
  ASSERT_TRUE(maker_.WaitFor(testsupport::MakerRequest::kUpload, 1, 10000));
  const auto uploads = maker_.RequestsOf(testsupport::MakerRequest::kUpload);
  ASSERT_EQ(uploads.size(), 1u);
  const std::string order = testsupport::FormField(uploads[0].body, "order");
  EXPECT_NE(order.find(R"("url":"7001","comment":")" + Utf8(kServiceComment) +
                       R"(","dz":"1","sc":"1","pl":"1","t":")"),
            std::string::npos)
      << order;
  EXPECT_EQ(ListedIds(), (std::vector<std::string>{"7001"}));
}

}  // namespace
}  // namespace app
