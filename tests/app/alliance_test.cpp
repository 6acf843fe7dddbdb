#include "app/alliance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/account_folder.h"
#include "app/control_names.h"
#include "app/maker_server.h"
#include "app/window_layout.h"
#include "foundation/locks.h"
#include "foundation/scriptjson/script_json.h"
#include "platform/fs_path.h"
#include "platform/ini_file.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/app/server_fixture.h"

namespace app {
namespace {

using platform::ui::Window;
using testsupport::HttpReply;
using testsupport::MakerRequest;

class AllianceFixture : public apptest::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    gReloadPeriodMs = 300000;
    gStartDate = "2026-12-15";
    gWorkLock = foundation::NewLock();
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    SetWorkLoopStarter([this] { ++loopStarts_; });
  }
  void TearDown() override {
    SetWorkLoopStarter({});
    window_.reset();
    ServerFixture::TearDown();
  }

  // Runs `work` on a thread of its own while this, the window thread, runs
  // the window's events. `meanwhile` runs on the window thread every 100 ms,
  // also inside the nested waits of a handler.
  void RunOffWindowThread(const std::function<void()>& work,
                          const std::function<void()>& meanwhile = {}) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
      work();
      done = true;
    });
    std::thread ticker([&] {
      while (meanwhile && !done) {
        platform::ui::UiPost([&](Window&) {
          if (!done) meanwhile();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    EXPECT_TRUE(apptest::PumpUntil([&] { return done.load(); }, 60000));
    thread.join();
    ticker.join();
    apptest::PumpUntil([] { return false; }, 50);  // the ticker's last posts
  }

  std::vector<std::vector<std::string>> Rows(std::string_view list, int columns) const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < window_->RowCount(list); ++r) {
      std::vector<std::string>& row = rows.emplace_back();
      for (int c = 0; c < columns; ++c) row.push_back(window_->Cell(list, r, c));
    }
    return rows;
  }

  std::string StoredAnswer(std::string_view nickname) const {
    return platform::ReadIniText(AccountPath(nickname, kRegistrationFile), kRegistrationSection,
                                 kRegistrationKey, "<none>");
  }

  std::unique_ptr<Window> window_;
  std::atomic<int> loopStarts_{0};
};

using AllianceRegistration = AllianceFixture;

TEST_F(AllianceRegistration, PostsTheFormOnceWithEveryAmpersandEscaped) {
  SetAccount("A&b小明!", "MS4w&x", "77&1");
  RunOffWindowThread(RegisterWithAlliance);
  RunOffWindowThread(RegisterWithAlliance);  // once per run

  const auto posts = maker_.RequestsOf(MakerRequest::kRegistration);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].target, "/pzt/updatebytolvaren");
  EXPECT_EQ(posts[0].body,
            Wire("type=addauthorlianmeng&order=https://www.douyin.test/user/"
                 "MS4wtolvarenandtolvarenx&ip=203.0.113.9&name=Atolvarenandtolvarenb小明!"
                 "&uid=77tolvarenandtolvaren1"));
  EXPECT_EQ(posts[0].Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/50.0.2661.87 Safari/537.36");
  EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // The folder drops what a name cannot hold; the answer "0" is kept there.
  EXPECT_EQ(AccountPath("A&b小明!", kRegistrationFile), folder_.Sub("Ab小明/L.ini"));
  EXPECT_EQ(StoredAnswer("A&b小明!"), "0");
  EXPECT_EQ(gRegistered, 1);
  EXPECT_EQ(window_->RowCount(kPeerList), 0);
}

TEST_F(AllianceRegistration, TheStateFileDecidesWhetherToRegister) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no file
    bool posts;
  };
  const Case cases[] = {
      {"no file", nullptr, true}, {"zero", "0", true},  {"an array", "[{}]", true},
      {"negative", "-3", true},   {"five", "5", false}, {"sign", "+2x", false},
  };
  size_t posted = 0;
  for (const Case& c : cases) {
    gRegistered = 0;
    const std::string nickname = std::string("acct") + std::to_string(&c - cases);
    SetAccount(nickname, "sec", "uid");
    if (c.stored) {
      ASSERT_TRUE(folder_.WriteFile(nickname + "/L.ini",
                                    std::string("[Port Num]\r\nData=") + c.stored + "\r\n"));
    }
    RunOffWindowThread(RegisterWithAlliance);
    if (c.posts) ++posted;
    EXPECT_EQ(maker_.RequestsOf(MakerRequest::kRegistration).size(), posted) << c.name;
    EXPECT_EQ(gRegistrationNeeded, c.posts ? 1 : 0) << c.name;
    EXPECT_EQ(StoredAnswer(nickname), c.posts ? "0" : c.stored) << c.name;
  }
  // Without a sec_uid nothing is looked at.
  gRegistered = 0;
  SetAccount("nobody", "", "uid");
  RunOffWindowThread(RegisterWithAlliance);
  EXPECT_EQ(maker_.RequestsOf(MakerRequest::kRegistration).size(), posted);
  EXPECT_EQ(StoredAnswer("nobody"), "<none>");
}

TEST_F(AllianceRegistration, OnlyAnHttpOriginNamesTheAccountsPage) {
  struct Case {
    const char* origin;
    const char* page;  // nullptr: nothing is posted
  };
  const Case cases[] = {
      {"", nullptr},
      {"www.douyin.test", nullptr},
      {"ftp://www.douyin.test", nullptr},
      {"https://", nullptr},
      {"https:///user", nullptr},
      {"https://www.douyin .test", nullptr},
      {"https://www.douyin.test", "https://www.douyin.test/user/sec"},
      {"HTTP://127.0.0.1:8080/", "HTTP://127.0.0.1:8080/user/sec"},
  };
  size_t posted = 0;
  for (const Case& c : cases) {
    gRegistered = 0;
    gSettings.platformOrigin = c.origin;
    window_->SetText(kLogBox, "");
    SetAccount("nick", "sec", "uid");
    RunOffWindowThread(RegisterWithAlliance);
    const auto posts = maker_.RequestsOf(MakerRequest::kRegistration);
    const bool logged = window_->Text(kLogBox).find(kNoOriginLog) != std::string::npos;
    if (c.page) {
      ASSERT_EQ(posts.size(), ++posted) << c.origin;
      EXPECT_EQ(testsupport::FormField(posts.back().body, "order"), c.page);
      EXPECT_EQ(gRegistered, 1) << c.origin;
      EXPECT_FALSE(logged) << c.origin;
    } else {
      EXPECT_EQ(posts.size(), posted) << c.origin;
      // Nothing went out, so a later login may still register.
      EXPECT_EQ(gRegistered, 0) << c.origin;
      EXPECT_TRUE(logged) << c.origin << ": " << window_->Text(kLogBox);
    }
  }
  // The line names the setting to fill in.
  EXPECT_NE(std::string(kNoOriginLog).find("[Platform] Origin"), std::string::npos);
}

TEST_F(AllianceRegistration, AnArrayAnswerAddsPeerRowsOnceByTheirAddress) {
  window_->AddRow(kPeerList, {"0", "旧", "https://v.test/old", "1", "1", "1", "9", "1"});
  const std::string answer =
      "[{\"utitle\":\"标题一\",\"uurl\":\"https://v.test/1\",\"total_dz\":\"3\",\"total_sc\":\"2\","
      "\"total_pl\":\"1\",\"max_time\":\"9000\",\"total_nnn\":\"4\"},\r\n"
      "{\"utitle\":\"again\",\"uurl\":\"https://v.test/1\",\"total_dz\":\"0\",\"total_sc\":\"0\","
      "\"total_pl\":\"0\",\"max_time\":\"0\",\"total_nnn\":\"0\"},\n"
      "{\"utitle\":\"old\",\"uurl\":\"https://v.test/old\",\"total_dz\":\"0\",\"total_sc\":\"0\","
      "\"total_pl\":\"0\",\"max_time\":\"0\",\"total_nnn\":\"0\"},\n"
      "{\"utitle\":\"t2\",\"uurl\":\"https://v.test/2\",\"total_dz\":\"5\",\"total_sc\":\"6\","
      "\"total_pl\":\"7\",\"max_time\":\"8\",\"total_nnn\":\"9\"}]";
  maker_.SetAnswer(MakerRequest::kRegistration, HttpReply::Text(200, Wire(answer)));
  SetAccount("nick", "sec", "uid");
  RunOffWindowThread(RegisterWithAlliance);

  const std::vector<std::vector<std::string>> expected = {
      {"0", "旧", "https://v.test/old", "1", "1", "1", "9", "1"},
      {"1", "标题一", "https://v.test/1", "3", "2", "1", "9000", "4"},
      {"2", "t2", "https://v.test/2", "5", "6", "7", "8", "9"},
  };
  EXPECT_EQ(Rows(kPeerList, 8), expected);
  // Kept as one line: the answer's line breaks cannot add lines to the file.
  EXPECT_EQ(StoredAnswer("nick"), OneLine(answer));
  const std::string file = testsupport::ReadWholeFile(folder_.Sub("nick/L.ini"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;
}

TEST_F(AllianceRegistration, AFailedExchangeStoresTheEmptyAnswerAndIsNotRetried) {
  gSettings.serverHost = "127.0.0.1:1";
  SetAccount("nick", "sec", "uid");
  RunOffWindowThread(RegisterWithAlliance);
  EXPECT_EQ(StoredAnswer("nick"), "");
  EXPECT_EQ(gRegistered, 1);
}

using AllianceRefresh = AllianceFixture;

const char kThreeAuthors[] =
    "[{\"name\":\"作者甲\",\"data\":\"https://www.douyin.test/user/A\",\"update_time\":\"t1\","
    "\"uid\":\"1\"},"
    "{\"name\":\"作者乙\",\"data\":\"https://www.douyin.test/user/B\",\"update_time\":\"t2\","
    "\"uid\":\"2\"},"
    "{\"name\":\"甲again\",\"data\":\"https://www.douyin.test/user/A\",\"update_time\":\"t3\","
    "\"uid\":\"3\"},"
    "{\"name\":\"作者丙\",\"data\":\"https://www.douyin.test/user/C\",\"update_time\":\"t4\","
    "\"uid\":\"4\"}]";

TEST_F(AllianceRefresh, WaitsForTheLoginThenSavesAndListsTheNewAuthors) {
  window_->AddRow(kAllianceList, {"1", "作者乙", "https://www.douyin.test/user/B", "t0", "2"});
  maker_.SetAnswer(MakerRequest::kAllianceList, HttpReply::Text(200, Wire(kThreeAuthors)));
  SetAccount("", "", "");
  bool sawWait = false, lockHeld = false, buttonOff = false;
  RunOffWindowThread(RequestAllianceRefresh, [&] {
    if (sawWait || window_->Text(kLogBox).find("请先登录") == std::string::npos) return;
    sawWait = true;
    buttonOff = !window_->IsEnabled(kRefreshListButton);
    std::thread probe([&] {
      lockHeld = !gWorkLock->try_lock();
      if (!lockHeld) gWorkLock->unlock();
    });
    probe.join();
    EXPECT_TRUE(maker_.RequestsOf(MakerRequest::kAllianceList).empty());
    SetAccount("昵称&1", "S", "U9");
  });
  EXPECT_TRUE(sawWait);
  EXPECT_TRUE(buttonOff);
  EXPECT_TRUE(lockHeld);
  EXPECT_TRUE(window_->IsEnabled(kRefreshListButton));
  EXPECT_EQ(window_->TimerPeriod(kReloadTimer), 300000);

  const auto posts = maker_.RequestsOf(MakerRequest::kAllianceList);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, "type=getauthorlianmeng&order=1&uid=U9");
  const std::string saved = AllianceListFile("昵称&1", gStartDate);
  EXPECT_EQ(saved, folder_.Sub("昵称1/LData/2026-12-15/LData.txt"));
  EXPECT_EQ(testsupport::ReadWholeFile(platform::FsPath(saved)), std::string(kThreeAuthors));
  const std::vector<std::vector<std::string>> expected = {
      {"1", "作者乙", "https://www.douyin.test/user/B", "t0", "2"},
      {"2", "作者甲", "https://www.douyin.test/user/A", "t1", "1"},
      {"3", "作者丙", "https://www.douyin.test/user/C", "t4", "4"},
  };
  EXPECT_EQ(Rows(kAllianceList, 5), expected);
  EXPECT_EQ(loopStarts_, 1);
}

TEST_F(AllianceRefresh, TheWorkLoopStartsOnlyForAListWithElements) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
    int starts;
    int rowsAfter;
  };
  const Case cases[] = {
      {"empty array", "[]", 200, 0, 0},
      {"empty answer", "", 200, 0, 0},
      {"error page", "<html>busy</html>", 503, 0, 0},
      {"an object", "{\"name\":\"x\",\"data\":\"y\"}", 200, 0, 0},
      {"one new", "[{\"name\":\"n\",\"data\":\"https://www.douyin.test/user/Z\"}]", 200, 1, 1},
      {"only known", "[{\"name\":\"n\",\"data\":\"https://www.douyin.test/user/Z\"}]", 200, 1, 1},
  };
  SetAccount("nick", "S", "U");
  for (const Case& c : cases) {
    loopStarts_ = 0;
    maker_.SetAnswer(MakerRequest::kAllianceList, HttpReply::Text(c.status, Wire(c.answer)));
    RunOffWindowThread(RequestAllianceRefresh);
    EXPECT_EQ(loopStarts_, c.starts) << c.name;
    EXPECT_EQ(window_->RowCount(kAllianceList), c.rowsAfter) << c.name;
    EXPECT_TRUE(window_->IsEnabled(kRefreshListButton)) << c.name;
    EXPECT_EQ(testsupport::ReadWholeFile(folder_.Sub("nick/LData/2026-12-15/LData.txt")), c.answer)
        << c.name;
  }
}

TEST_F(AllianceRefresh, TheButtonStartsARefreshOnAThreadOfItsOwn) {
  SetAccount("nick", "S", "U");
  OnRefreshListClicked();
  EXPECT_TRUE(apptest::PumpUntil(
      [&] { return maker_.RequestsOf(MakerRequest::kAllianceList).size() == 1; }, 20000));
  EXPECT_TRUE(apptest::PumpUntil([&] { return window_->IsEnabled(kRefreshListButton); }, 20000));
}

// --- Reading the answers

// Every kind of member reads as the script engine's text of it, the same as
// one read per path gives.
TEST(AllianceAnswer, MembersReadAsTheirTextsAsOneReadPerPathGivesThem) {
  const std::string answer =
      "[{\"name\":\"作者甲\",\"data\":\"https://v.test/a?x=1&y=2\",\"update_time\":12.50,"
      "\"uid\":true},"
      "{\"name\":null,\"data\":\"3:abc;4:\",\"uid\":[1,\"b\"],\"update_time\":{\"k\":1}},"
      "{\"name\":\"\",\"data\":\"\\u2603 \\ud83d\\ude00\",\"toString\":\"x\"},"
      "7, null, \"text\", [\"a\"]]";
  const std::vector<std::vector<std::string>> read = ArrayMembers(answer, maker::kAllianceMembers);

  foundation::ScriptJson tree;
  ASSERT_TRUE(foundation::InitScriptJson(tree));
  ASSERT_TRUE(tree.Parse(answer));
  ASSERT_EQ(read.size(), 7u);
  for (size_t i = 0; i < read.size(); ++i) {
    ASSERT_EQ(read[i].size(), std::size(maker::kAllianceMembers));
    for (size_t m = 0; m < read[i].size(); ++m) {
      const std::string path = std::string("[")
                                   .append(std::to_string(i))
                                   .append("]['")
                                   .append(maker::kAllianceMembers[m])
                                   .append("']");
      EXPECT_EQ(read[i][m], tree.GetText(path)) << path;
    }
  }
  EXPECT_EQ(read[0],
            (std::vector<std::string>{"作者甲", "https://v.test/a?x=1&y=2", "12.5", "true"}));
  EXPECT_EQ(read[1], (std::vector<std::string>{"", "3:abc;4:", "[object Object]", "1,b"}));
  EXPECT_EQ(read[2][1], "? ?");  // what code page 936 cannot hold
  EXPECT_EQ(read[3], (std::vector<std::string>{"", "", "", ""}));

  for (const char* notAList : {"", "{\"name\":\"x\"}", "\"[]\"", "[", "<html>busy</html>", "[]"})
    EXPECT_TRUE(ArrayMembers(notAList, maker::kAllianceMembers).empty()) << notAList;
}

// A list of the length that once held the window for half a minute: each
// element's members, in order (the time per size is bench/alliance_list_bench).
TEST(AllianceAnswer, AListOfFortyThousandEntriesIsReadWhole) {
  constexpr int kEntries = 40000;
  std::string answer = "[";
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    answer += (i ? ",{" : "{") + std::string("\"name\":\"作者") + n + "\",\"data\":\"u/" + n +
              "\",\"uid\":" + n + "}";
  }
  answer += "]";
  const auto read = ArrayMembers(answer, maker::kAllianceMembers);
  ASSERT_EQ(read.size(), static_cast<size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(read[i], (std::vector<std::string>{"作者" + n, "u/" + n, "", n})) << i;
  }
}

}  // namespace
}  // namespace app
