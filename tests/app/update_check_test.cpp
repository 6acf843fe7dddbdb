/*
 * Runs RunUpdateCheck end to end against the fixture's maker_ server, with process ending and
 * message boxes replaced by seams that record exit codes and box texts under mutex_. Each test
 * sets the globals and the server's answers, then RunCheck runs the check on a thread of its own
 * while this thread pumps window events. Afterwards Status, ExitCode and Box report the status the
 * check wrote to "Secret Key.ini", the one ending and the one box. The update program is the argv
 * recorder's bytes, so a started update shows in the record file named by QVK_ARGV_RECORD.
 */
#include "app/update_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app_log.h"
#include "app/control_names.h"
#include "app/launch_chain.h"
#include "app/main_window.h"
#include "app/process_end.h"
#include "app/window_layout.h"
#include "devtools/core.h"
#include "foundation/base64.h"
#include "platform/ini_file.h"
#include "platform/process_halt.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/app/server_fixture.h"
#include "tests/app/token_encoder.h"
#include "tests/support/signing_key.h"
#include "tests/support/test_http_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::ui::Window;
using testsupport::HttpReply;
using testsupport::MakerRequest;

// Key given to EncryptToken for both tokens below and also set as gSettings.tokenStopKey, so the
// check can turn the tokens back into text.
constexpr char kStopKey[] = "stopkeyletters";
// Text that, found anywhere in the update answer, ends the check with status 112 and a box showing
// kStopNotice alone.
constexpr char kStopSignal[] = "停止运行QVK";
constexpr char kStopNotice[] = "本软件已停止服务";

class UpdateCheck : public apptest::ServerFixture {
 protected:
  // The base fixture is set up first; the settings below point at maker_'s URLs.
  void SetUp() override {
    ServerFixture::SetUp();
    // Version every answer is compared with: 1.1.2 ends with 116, 1.1.10 with 117, 1.1.3 lets the
    // program run on.
    gVersion = "1.1.3";
    gProductName = "Quorvik";
    gUpdateUrl = maker_.Url("/pzt/updatebytolvaren/");
    // signer_'s key, so files signed by signer_ verify and a stranger's signatures do not.
    gSettings.updatePublicKey = signer_.PublicKeyBase64();
    gSettings.updateDownloadUrl = maker_.Url("/files/update.exe");
    gSettings.tokenStopKey = kStopKey;
    gSettings.stopSignalToken = apptest::EncryptToken(kStopSignal, kStopKey, "k3y9");
    gSettings.stopNoticeToken = apptest::EncryptToken(kStopNotice, kStopKey, "n0t3");
    // Records the exit code instead of ending the process, so one test can run many checks;
    // Status() then expects one recorded ending whenever a status was written.
    SetProcessEndSeam([this](int code) {
      std::lock_guard lock(mutex_);
      ends_.push_back(code);
    });
    // The text is recorded inside its own scope so mutex_ is released before WatchWhileBoxIsOpen,
    // which locks mutex_ itself; std::mutex is not recursive.
    platform::ui::SetMessageBoxSeam([this](std::string_view text, platform::ui::MessageIcon) {
      {
        std::lock_guard lock(mutex_);
        boxes_.emplace_back(text);
      }
      if (watchWhileBoxIsOpen_) WatchWhileBoxIsOpen();
    });
    // The recorder program writes its arguments to this file; UpdateStarted and the start test
    // read it.
    setenv("QVK_ARGV_RECORD", record_.c_str(), 1);
    program_ = testsupport::ReadWholeFile(QVK_ARGV_RECORDER);
    ASSERT_FALSE(program_.empty());
    // Controls are built from gSettings as it stands here, so the settings must be set above.
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    window_->SetTitle("Quorvik");
    // WatchWhileBoxIsOpen compares this count before and after to tell whether the window handled
    // a tick while a box was open.
    window_->OnTimer(kStatisticsTimer, [this] { ++timerTicks_; });
    devtools::InitDevToolsCore(1, 300, 4, 2, 0);
  }
  // The watcher's threads are joined first: destroying a joinable std::thread calls
  // std::terminate. The seams are cleared last, in reverse of SetUp.
  void TearDown() override {
    for (std::thread* thread : {&launch_, &logger_})
      if (thread->joinable()) thread->join();
    devtools::ShutdownDevToolsCore();
    window_.reset();
    unsetenv("QVK_ARGV_RECORD");
    platform::ui::SetMessageBoxSeam({});
    SetProcessEndSeam({});
    ServerFixture::TearDown();
  }

  // An ASSERT here only returns from this helper; the calling test goes on after a failed write.
  void PlaceUpdate(std::string_view bytes, std::string_view signature) {
    ASSERT_TRUE(folder_.WriteFile("update.exe", bytes));
    ASSERT_TRUE(folder_.WriteFile("update.exe.sig", signature));
  }
  void PlaceSignedUpdate() { PlaceUpdate(program_, signer_.Sign(program_)); }
  // The file host answers with the update program and `signature`.
  void ServeUpdate(const std::string& signature) {
    // Only the two file paths are answered here; any other path gets nullopt, so the update answer
    // set with SetAnswer or SetUpdateAnswer still applies.
    maker_.SetHandler(
        [this, signature](const testsupport::HttpRequestSeen& request) -> std::optional<HttpReply> {
          if (request.path == "/files/update.exe") return HttpReply::Text(200, program_);
          if (request.path == "/files/update.exe.sig") return HttpReply::Text(200, signature);
          return std::nullopt;
        });
  }

  // Runs the check on a thread of its own, as the program does, while this
  // thread runs the window's events.
  void RunCheck() {
    {
      // Cleared so Status, ExitCode and Box see only this run.
      std::lock_guard lock(mutex_);
      ends_.clear();
      boxes_.clear();
    }
    // Without this a status written by an earlier run would be read as this one's.
    fs::remove(folder_.Path() / "Secret Key.ini");
    // Set on the check thread and read by the pump's predicate on this thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread thread([&] {
      RunUpdateCheck();
      done = true;
    });
    // Window work asked for from the check thread, such as the UiSend calls in
    // WatchWhileBoxIsOpen, runs only while this thread pumps.
    EXPECT_TRUE(apptest::PumpUntil([&] { return done.load(); }, 60000));
    thread.join();
    // A predicate that is never true pumps the full 50 ms, so events posted just before the check
    // ended, like title and log updates, are handled before the test reads them.
    apptest::PumpUntil([] { return false; }, 50);
  }

  // The status written, or nothing when the check let the program run on.
  std::optional<std::string> Status() {
    // ends_ is written by the ending seam on the check thread.
    std::lock_guard lock(mutex_);
    const std::string status =
        platform::ReadIniText(folder_.Sub("Secret Key.ini"), "Secret Update", "Update", "<none>");
    // A written status must come with exactly one ending; no status, with none.
    EXPECT_EQ(ends_.size(), status == "<none>" ? 0u : 1u);
    if (status == "<none>") return std::nullopt;
    return status;
  }

  // The exit code of the one ending; -1 for none.
  int ExitCode() {
    std::lock_guard lock(mutex_);
    // Both no ending and more than one give -1.
    return ends_.size() == 1 ? ends_[0] : -1;
  }

  // The text of the one box shown; empty for none.
  std::string Box() {
    std::lock_guard lock(mutex_);
    EXPECT_LE(boxes_.size(), 1u);
    return boxes_.empty() ? std::string() : boxes_[0];
  }

  // While the box of an end is open (this runs on the ending thread, the
  // window's events go on): the launch chain is asked to bring up a stand-in
  // browser that records its start, a worker logs a line, the window thread
  // runs the created handler's last step with a notice saved, a timer ticks
  // every 10 ms, and nothing of it may take a step: no browser started, no
  // line in the log, no tick handled.
  void WatchWhileBoxIsOpen() {
    // Reads the log box through UiSend so the read happens on the window thread, since this runs
    // on the ending thread.
    const auto logText = [] {
      std::string text;
      platform::ui::UiSend([&](Window& window) { text = window.Text(kLogBox); });
      return text;
    };
    const std::string logBefore = logText();
    const int ticksBefore = timerTicks_.load();
    // The browser path and port set by the test make a started browser script append to
    // browserRecord_.
    launch_ = std::thread(OnLaunchBrowserClicked);
    logger_ = std::thread([] { AppendLog("a worker's line"); });
    // Run on the window thread; LoadSavedNotice logs the notice saved in "Secret Notify.ini".
    platform::ui::UiSend([](Window&) { LoadSavedNotice(); });
    // The ending thread stays in the box seam for 1.5 s, so the ending is carried out only
    // afterwards; any of the three steps taken meanwhile shows in the record.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::lock_guard lock(mutex_);
    // Stored under mutex_ because the test thread reads whileOpen_ after RunCheck.
    whileOpen_.push_back(
        {fs::exists(browserRecord_), logText() != logBefore, timerTicks_.load() != ticksBefore});
  }
  // One entry per box shown while watching; every field must stay false.
  struct WhileOpen {
    bool browserStarted, logGrew, timerTicked;
  };

  // Polls up to 10 s: the recorder writes its path line first and the product name line after it,
  // so the name line marks a complete record.
  bool UpdateStarted() {
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < due) {
      const std::string text = testsupport::ReadWholeFile(record_);
      if (text.find("\nQuorvik\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  testsupport::SigningKey signer_;
  // Records live in a temp folder apart from folder_, where the check reads and writes its files.
  testsupport::TempDir records_{"qvk-update-record"};
  std::string record_ = records_.Sub("argv");
  std::string program_;
  std::unique_ptr<Window> window_;
  std::mutex mutex_;
  std::vector<int> ends_;
  std::vector<std::string> boxes_;
  // Set on the test thread before the check thread starts, then read by the box seam on that
  // thread.
  bool watchWhileBoxIsOpen_ = false;
  std::vector<WhileOpen> whileOpen_;  // mutex_
  // Incremented by the timer handler during pumping, read from the ending thread.
  std::atomic<int> timerTicks_{0};
  // Started by WatchWhileBoxIsOpen; joined after each case and again in TearDown.
  std::thread launch_, logger_;
  std::string browserRecord_ = records_.Sub("browser");
};

TEST_F(UpdateCheck, EachGateEndsWithItsStatusItsMessageAndItsExitCode) {
  struct Case {
    const char* name;
    HttpReply answer;
    std::optional<std::string> status;
    int exitCode;             // -1: the program runs on
    const char* boxFragment;  // besides the status, which every box but the maker's notice names
  };
  // The version block markers around JSON with HTML-escaped quotes that holds only an empty
  // notify, so the block has no version and ends with 115.
  const std::string block = "--Quorvik开始--{&quot;notify&quot;:&quot;&quot;}--Quorvik结束--";
  const Case cases[] = {
      {"stop signal", HttpReply::Text(200, Wire(std::string("x ") + kStopSignal + " y")), "112", 1,
       kStopNotice},
      {"empty answer", HttpReply::Text(200, ""), "113", 1, "回答了 HTTP 200，但没有内容"},
      {"no block", HttpReply::Text(200, "<html>hello</html>"), "114", 1, "没有版本信息"},
      {"empty block", HttpReply::Text(200, Wire("--Quorvik开始----Quorvik结束--")), "114", 1,
       "没有版本信息"},
      {"no version", HttpReply::Text(200, Wire(block)), "115", 1, "没有版本号"},
      {"own is newer", HttpReply::Text(200, testsupport::UpdateAnswerText("Quorvik", "1.1.2", "")),
       "116", 1, "1.1.3 比厂商服务器上的版本 1.1.2 新"},
      {"server is newer",
       HttpReply::Text(200, testsupport::UpdateAnswerText("Quorvik", "1.1.10", "")), "117", 0,
       "已启动更新程序"},
      {"same version", HttpReply::Text(200, testsupport::UpdateAnswerText("Quorvik", "1.1.3", "")),
       std::nullopt, -1, ""},
  };
  // With a signed update in place the download step is skipped and the check goes on to the
  // version gates.
  PlaceSignedUpdate();
  // As an earlier start's check saved it; the created handler logs it.
  ASSERT_TRUE(
      platform::WriteIniText(folder_.Sub("Secret Notify.ini"), "Secret Notify", "Notify", "通知"));
  // An executable script that appends a line to browserRecord_; the file's existence shows a
  // browser was started.
  ASSERT_TRUE(folder_.WriteFile(
      "chromium", "#!/bin/sh\necho started >>'" + browserRecord_ + "'\nexit 0\n", true));
  window_->SetText(kBrowserPathField, folder_.Sub("chromium"));
  {
    testsupport::TestHttpServer probe;  // a port nobody listens on once it goes
    window_->SetText(kPortField, std::to_string(probe.Port()));
  }
  // At 10 ms the 1.5 s watch would see many ticks if the timer were not held.
  window_->SetTimerPeriod(kStatisticsTimer, 10);
  watchWhileBoxIsOpen_ = true;
  for (const Case& c : cases) {
    maker_.SetAnswer(MakerRequest::kUpdate, c.answer);
    RunCheck();
    EXPECT_EQ(Status(), c.status) << c.name;
    EXPECT_EQ(ExitCode(), c.exitCode) << c.name;
    {
      std::lock_guard lock(mutex_);
      // Only cases that end show a box, and each such case must have been watched once.
      if (c.status) {
        ASSERT_EQ(whileOpen_.size(), 1u) << c.name;
        EXPECT_FALSE(whileOpen_[0].browserStarted) << c.name;
        EXPECT_FALSE(whileOpen_[0].logGrew) << c.name;
        EXPECT_FALSE(whileOpen_[0].timerTicked) << c.name;
      }
      whileOpen_.clear();
    }
    // Once the end is carried out the launch chain goes on, refused or not.
    for (std::thread* thread : {&launch_, &logger_})
      if (thread->joinable()) thread->join();
    // The launch chain goes on after the ending, so its record is removed before the next case
    // watches.
    fs::remove(browserRecord_);
    const std::string box = Box();
    // For the run-on case the fragment is empty, which find matches at 0, so only the check below
    // means anything there.
    EXPECT_NE(box.find(c.boxFragment), std::string::npos) << c.name << ": " << box;
    if (!c.status) {
      EXPECT_EQ(box, "") << c.name;
    } else if (*c.status != "112") {
      EXPECT_NE(box.find("状态 " + *c.status), std::string::npos) << c.name << ": " << box;
    }
  }
}

// Each case starts without update.exe, so the check first tries to fetch it (status 111); cases
// placing a signed update fail later, before or at the version request (113).
TEST_F(UpdateCheck, AnEndForWantOfASettingNamesIt) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // on the fixture's settings, without update.exe
    std::string status;
    int exitCode;
    std::string fragment;
  };
  const Case cases[] = {
      {"no settings.ini and no update program", [] { gSettings = {}; }, "111", 1,
       "没有 settings.ini（应在 " + folder_.Sub("settings.ini") +
           "），所以没有 [Update] DownloadUrl"},
      {"settings.ini is a folder",
       [this] {
         gSettings = {};
         // settings.ini made a folder; remove_all below removes it again.
         fs::create_directory(folder_.Path() / "settings.ini");
       },
       "111", 1, folder_.Sub("settings.ini") + " 是一个文件夹"},
      {"a download that fails",
       [] { gSettings.updateDownloadUrl = "https://127.0.0.1:1/update.exe"; }, "111", 1,
       "从 https://127.0.0.1:1/update.exe 下载失败"},
      {"a fetched update program", [] {}, "111", 0, "已下载更新程序 update.exe，请重新启动本程序"},
      {"no [Server] Host",
       [this] {
         PlaceSignedUpdate();
         // Host and update address both cleared, and settings.ini given no [Server] section.
         gSettings.serverHost.clear();
         gUpdateUrl.clear();
         ASSERT_TRUE(folder_.WriteFile("settings.ini", "[Update]\r\n"));
       },
       "113", 1, "settings.ini 中没有设置 [Server] Host"},
      {"a certificate file that is not there",
       [this] {
         PlaceSignedUpdate();
         gSettings.caFile = "missing-ca.pem";
         // The missing path is resolved by TrustedCaPath; the expected fragment shows it under
         // folder_.
         foundation::SetTrustedCaFile(TrustedCaPath(gSettings));
       },
       "113", 1, "CaFile 指定的证书文件 " + folder_.Sub("missing-ca.pem") + " 不存在"},
      {"a Host where nothing answers",
       [this] {
         PlaceSignedUpdate();
         gSettings.serverHost = "127.0.0.1:1";
         gUpdateUrl = "https://127.0.0.1:1/pzt/updatebytolvaren/";
       },
       "113", 1, "无法连接 127.0.0.1:1"},
  };
  // Serves program_ for every /files/ path, signature included; the fetch case ends before any
  // verification.
  maker_.SetHandler([&](const testsupport::HttpRequestSeen& request) -> std::optional<HttpReply> {
    if (request.path.starts_with("/files/")) return HttpReply::Text(200, program_);
    return std::nullopt;
  });
  // Snapshots restored before each case, since every arrange step changes the globals.
  const Settings settings = gSettings;
  const std::string updateUrl = gUpdateUrl;
  for (const Case& c : cases) {
    // remove_all, because one case makes settings.ini a folder.
    for (const char* name : {"settings.ini", "update.exe", "update.exe.sig"})
      fs::remove_all(folder_.Path() / name);
    gSettings = settings;
    gUpdateUrl = updateUrl;
    // Reset each case because one case points the trusted CA file at a missing path.
    foundation::SetTrustedCaFile(folder_.Sub("test-ca.pem"));
    c.arrange();
    RunCheck();
    EXPECT_EQ(Status(), c.status) << c.name;
    EXPECT_EQ(ExitCode(), c.exitCode) << c.name;
    const std::string box = Box();
    EXPECT_NE(box.find(c.fragment), std::string::npos) << c.name << ": " << box;
  }
}

TEST_F(UpdateCheck, AsksWithAGetThatCarriesItsBody) {
  PlaceSignedUpdate();
  RunCheck();
  // Exactly one update request per check.
  const auto asks = maker_.RequestsOf(MakerRequest::kUpdate);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].method, "GET");
  EXPECT_EQ(asks[0].body, "type=quorvik");
  EXPECT_FALSE(asks[0].HasHeader("Content-Type"));
  EXPECT_EQ(asks[0].Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/50.0.2661.87 Safari/537.36");
  // The same version: the program runs on under its title.
  EXPECT_EQ(Status(), std::nullopt);
  // When the program runs on, the title gets " V" and the version.
  EXPECT_EQ(window_->Title(), "Quorvik V1.1.3");
  EXPECT_NE(window_->Text(kLogBox).find("Quorvik V1.1.3"), std::string::npos);
}

TEST_F(UpdateCheck, AnUnreachableServerEndsWith113) {
  PlaceSignedUpdate();
  // Nothing answers on port 1, so the version request fails with 113.
  gUpdateUrl = "https://127.0.0.1:1/pzt/updatebytolvaren/";
  RunCheck();
  EXPECT_EQ(Status(), "113");
}

TEST_F(UpdateCheck, TheStopSignalShowsTheNoticeThenEnds) {
  PlaceSignedUpdate();
  // The signal is found even wrapped in markup.
  maker_.SetAnswer(MakerRequest::kUpdate,
                   HttpReply::Text(200, Wire(std::string("<p>") + kStopSignal + "</p>")));
  RunCheck();
  EXPECT_EQ(Status(), "112");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(boxes_, std::vector<std::string>{kStopNotice});
}

// After the user's close the program ends with 0: a gate met afterwards
// (the maker's stop, an end at start) writes no status, shows no box and sets
// no exit code of its own.
TEST_F(UpdateCheck, AGateMetAfterTheUsersCloseCarriesNothingOut) {
  // Lifts the halt however the test leaves, an ASSERT's early return included.
  struct LiftAtEnd {
    ~LiftAtEnd() { platform::LiftHaltForTests(); }
  } lift;
  PlaceSignedUpdate();
  // The user's close must be accepted for the rest to mean anything.
  ASSERT_TRUE(platform::CloseWindowUnlessEnding());
  // Answers that otherwise end with 112 and 114.
  for (const std::string& answer : {Wire(std::string("<p>") + kStopSignal + "</p>"),
                                    std::string("<html>no version block</html>")}) {
    maker_.SetAnswer(MakerRequest::kUpdate, HttpReply::Text(200, answer));
    RunCheck();
    EXPECT_EQ(Status(), std::nullopt) << answer;
    EXPECT_EQ(Box(), "") << answer;
  }
}

TEST_F(UpdateCheck, WithoutAStopSignalSetNothingCountsAsOne) {
  PlaceSignedUpdate();
  // With no stop token, no text counts as the stop signal and the same-version answer runs on.
  gSettings.stopSignalToken.clear();
  RunCheck();
  EXPECT_EQ(Status(), std::nullopt);
}

TEST_F(UpdateCheck, VersionsCompareAsNumbers) {
  struct Case {
    const char* server;
    std::optional<std::string> status;
  };
  const Case cases[] = {{"1.1.3", std::nullopt}, {"1.1.4", "117"},   {"1.1.10", "117"},
                        {"1.2", "117"},          {"1.1.3.1", "117"}, {"1.1.2", "116"},
                        {"1.0.20", "116"}};
  PlaceSignedUpdate();
  for (const Case& c : cases) {
    maker_.SetUpdateAnswer(c.server);
    RunCheck();
    EXPECT_EQ(Status(), c.status) << c.server;
  }
}

TEST_F(UpdateCheck, AVerifiedUpdateStartsWithTheProductName) {
  PlaceSignedUpdate();
  maker_.SetUpdateAnswer("1.2");
  RunCheck();
  EXPECT_EQ(Status(), "117");
  ASSERT_TRUE(UpdateStarted());
  const std::string record = testsupport::ReadWholeFile(record_);
  // The record's first line is the started path, the rest the product name.
  const fs::path started = record.substr(0, record.find('\n'));
  EXPECT_EQ(started, folder_.Path() / "update.exe");
  EXPECT_EQ(record.substr(record.find('\n')), "\nQuorvik\n");
  // Nothing starting with ".update" may be left in folder_ after the start.
  for (const auto& entry : fs::directory_iterator(folder_.Path()))  // no copy left behind
    EXPECT_FALSE(entry.path().filename().string().starts_with(".update")) << entry.path();
}

TEST_F(UpdateCheck, AKeyThatWouldVerifyForgeriesStartsNothingAndTheLogSaysSo) {
  gSettings.updatePublicKey = foundation::Base64Encode(std::string(32, '\0'));
  PlaceUpdate(program_, std::string(64, '\0'));
  maker_.SetUpdateAnswer("1.2");
  RunCheck();
  EXPECT_EQ(Status(), std::nullopt);
  EXPECT_EQ(window_->Title(), "Quorvik V1.1.3");
  EXPECT_NE(window_->Text(kLogBox).find("更新公钥不可用"), std::string::npos);
  // Gives an update wrongly started 200 ms to write its record before the check below.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(UpdateCheck, AnUpdateThatDoesNotVerifyIsNotStartedAndTheProgramRunsOn) {
  testsupport::SigningKey stranger;
  maker_.SetUpdateAnswer("1.2");
  // A stranger's signature over the real bytes, and an error page saved as both program and
  // signature.
  for (const auto& [bytes, signature] :
       {std::pair{program_, stranger.Sign(program_)},
        std::pair{std::string("<html>404</html>"), std::string("<html>404</html>")}}) {
    PlaceUpdate(bytes, signature);
    RunCheck();
    EXPECT_EQ(Status(), std::nullopt);
    EXPECT_EQ(window_->Title(), "Quorvik V1.1.3");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(UpdateCheck, AMissingProgramIsFetchedWithItsSignatureThenEndsWith111) {
  const std::string signature = signer_.Sign(program_);
  ServeUpdate(signature);
  RunCheck();
  EXPECT_EQ(Status(), "111");
  EXPECT_EQ(testsupport::ReadWholeFile(folder_.Path() / "update.exe"), program_);
  EXPECT_EQ(testsupport::ReadWholeFile(folder_.Path() / "update.exe.sig"), signature);
  // The fetch run ends before asking for the version.
  EXPECT_TRUE(maker_.RequestsOf(MakerRequest::kUpdate).empty());

  // The next start goes on to the version check, and runs the fetched update.
  maker_.SetUpdateAnswer("1.1.4");
  RunCheck();
  EXPECT_EQ(Status(), "117");
  EXPECT_TRUE(UpdateStarted());
}

// Only a whole answer with a success status is the update program: an error
// page or a part of the file would be found by every later start and never
// fetched again.
TEST_F(UpdateCheck, ADownloadThatFailsLeavesNothingAndSaysWhy) {
  const std::string signature = signer_.Sign(program_);
  HttpReply broken = HttpReply::Text(200, program_);
  // Content-Length 4096 bytes past the body and the connection closed after it, so the transfer
  // ends short.
  broken.headers.emplace_back("Content-Length", std::to_string(program_.size() + 4096));
  broken.closeAfter = true;
  struct Case {
    const char* name;
    HttpReply program, signature;
    std::string fragment;
  };
  const Case cases[] = {
      {"the program is not on the file host", HttpReply::Text(404, "<html>404</html>"),
       HttpReply::Text(200, signature),
       "从 " + maker_.Url("/files/update.exe") + " 下载失败：服务器回答了 HTTP 404"},
      {"its signature is not", HttpReply::Text(200, program_),
       HttpReply::Text(404, "<html>404</html>"),
       "从 " + maker_.Url("/files/update.exe.sig") + " 下载失败：服务器回答了 HTTP 404"},
      {"the transfer breaks off", broken, HttpReply::Text(200, signature), "传输中断"},
  };
  for (const Case& c : cases) {
    // Captures c by reference; the handler is replaced each case, before its RunCheck.
    maker_.SetHandler([&](const testsupport::HttpRequestSeen& request) -> std::optional<HttpReply> {
      if (request.path == "/files/update.exe") return c.program;
      if (request.path == "/files/update.exe.sig") return c.signature;
      return std::nullopt;
    });
    RunCheck();
    EXPECT_EQ(Status(), "111") << c.name;
    EXPECT_EQ(ExitCode(), 1) << c.name;
    const std::string box = Box();
    EXPECT_NE(box.find(c.fragment), std::string::npos) << c.name << ": " << box;
    // Neither update.exe nor any file named from it, partial files included, may be left.
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with("update.exe"))
          << c.name << ": " << entry.path();
  }

  // The next start fetches again.
  ServeUpdate(signature);
  RunCheck();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(testsupport::ReadWholeFile(folder_.Path() / "update.exe"), program_);
  EXPECT_EQ(testsupport::ReadWholeFile(folder_.Path() / "update.exe.sig"), signature);
}

// Placing the update program can fail after its signature is in place; then
// the signature goes too, so no start finds one without the other.
TEST_F(UpdateCheck, AFailedPlacementLeavesNeitherFile) {
  const std::string signature = signer_.Sign(program_);
  ServeUpdate(signature);
  // A folder named update.exe makes placing the fetched program fail.
  fs::create_directory(folder_.Path() / "update.exe");
  RunCheck();
  EXPECT_EQ(Status(), "111");
  EXPECT_EQ(ExitCode(), 1);
  const std::string box = Box();
  EXPECT_NE(box.find("下载的文件无法放成 " + folder_.Sub("update.exe") + "（Is a directory）"),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("没有这个名字的文件夹"), std::string::npos) << box;
  EXPECT_TRUE(fs::is_directory(folder_.Path() / "update.exe"));
  // The signature and both partial files are gone.
  for (const char* name : {"update.exe.sig", "update.exe.part", "update.exe.sig.part"})
    EXPECT_FALSE(fs::exists(folder_.Path() / name)) << name;
}

// The notice is written in code page 936 and read back so, also where its
// bytes happen to form UTF-8 ("通知" and "谢谢" do, "今日公告" does not); each
// notice replaces the one before in the same file.
TEST_F(UpdateCheck, ASavedNoticeReadsBackAsItWasWritten) {
  PlaceSignedUpdate();
  for (const char* notice : {"通知", "谢谢", "今日公告", "请更新到新版本", "谢谢"}) {
    // Version 1.1.3 lets the program run on with this notice saved.
    maker_.SetUpdateAnswer("1.1.3", Wire(notice));
    RunCheck();
    ASSERT_EQ(Status(), std::nullopt) << notice;
    // Cleared so the search below sees only this round's log.
    window_->SetText(kLogBox, "");
    LoadSavedNotice();
    EXPECT_EQ(gNotice, notice);
    const std::string log = window_->Text(kLogBox);
    // The notice is logged after ">>" and ends with CRLF.
    EXPECT_NE(log.find(">>" + std::string(notice) + "\r\n"), std::string::npos) << log;
  }
}

TEST_F(UpdateCheck, ANoticeIsSavedAndAnEmptyOneKeepsTheOld) {
  PlaceSignedUpdate();
  maker_.SetUpdateAnswer("1.1.3", Wire("今日公告\\n第二行"));
  RunCheck();
  const std::string file = folder_.Sub("Secret Notify.ini");
  // The escaped line break in the answer is saved as a space.
  EXPECT_EQ(platform::ReadIniText(file, "Secret Notify", "Notify"), "今日公告 第二行");
  // An empty notice leaves the saved one as it was.
  maker_.SetUpdateAnswer("1.1.3", "");
  RunCheck();
  EXPECT_EQ(platform::ReadIniText(file, "Secret Notify", "Notify"), "今日公告 第二行");
}

}  // namespace
}  // namespace app
