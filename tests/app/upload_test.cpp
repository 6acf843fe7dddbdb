/*
 * Drives OnSyncTimer against the fixture's server, using a main window whose record list holds the
 * rows. Each test fills the list, runs one or more ticks, then checks the posts captured by maker_
 * and the rows' flag column. The tests show that a tick posts the batch form-encoded and flags
 * only the rows it sent, and only after the post succeeds. A failed post leaves rows for the next
 * tick. A restart through ResetStatistics drops flagged rows and keeps unflagged ones.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/control_names.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/record_list.h"
#include "app/record_upload.h"
#include "app/window_layout.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"
#include "tests/app/server_fixture.h"

namespace app {
namespace {

using platform::ui::Window;
using testsupport::FormField;
using testsupport::HttpReply;
using testsupport::MakerRequest;

class UploadTimer : public apptest::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(gSettings));
    // The account set here supplies the name and uid fields that end every post body.
    SetAccount("昵称&x", "sec", "U7");
  }
  void TearDown() override {
    window_.reset();
    ServerFixture::TearDown();
  }

  void AddRecord(const std::string& n, const std::string& comment, const std::string& flag) {
    // Column 3 holds "vid"+n, the row's id, and the last cell is the upload flag, where "1" means
    // already sent.
    window_->AddRow(kRecordList,
                    {n, "作者" + n, "标题" + n, "vid" + n, comment, "1", "", "1", "1500", flag});
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (int r = 0; r < window_->RowCount(kRecordList); ++r)
      ids.push_back(window_->Cell(kRecordList, r, kRecordIdColumn));
    return ids;
  }
  std::vector<std::string> Flags() const {
    std::vector<std::string> flags;
    for (int r = 0; r < window_->RowCount(kRecordList); ++r)
      flags.push_back(window_->Cell(kRecordList, r, kUploadFlagColumn));
    return flags;
  }
  // Builds the JSON object expected for an AddRecord row. The comment is passed as given, so
  // callers supply its expected escaped form.
  static std::string Element(const std::string& n, const std::string& comment) {
    return "{\"name\":\"作者" + n + "\",\"title\":\"标题" + n + "\",\"url\":\"vid" + n +
           "\",\"comment\":\"" + comment +
           "\",\"dz\":\"1\",\"sc\":\"\",\"pl\":\"1\",\"t\":\"1500\"}";
  }

  std::unique_ptr<Window> window_;
};

TEST_F(UploadTimer, SendsTheNewRowsBehindNullsAndFlagsThemOnceTaken) {
  for (int r = 0; r < 3; ++r) AddRecord(std::to_string(r), "old", "1");
  AddRecord("3", "好看&点赞", "0");
  AddRecord("4", "不错", "0");
  OnSyncTimer();

  const auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // In the expected form, the "&" in the comment, like the one in the account name below, appears
  // as the substring shown here.
  const std::string document = "{\"data\":[null,null,null," +
                               Element("3", "好看tolvarenandtolvaren点赞") + "," +
                               Element("4", "不错") + "]}";
  EXPECT_EQ(posts[0].body, Wire("type=tongbudata&order=" + document +
                                "&ip=203.0.113.9&name=昵称tolvarenandtolvarenx&uid=U7"));
  // All five rows end flagged, because the two sent rows are flagged once the post succeeds.
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "1", "1", "1", "1"}));
}

TEST_F(UploadTimer, RowsAllFlaggedSendTheEmptyObject) {
  AddRecord("0", "a", "1");
  AddRecord("1", "b", "1");
  OnSyncTimer();
  const auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 1u);
  // A tick with no unflagged row still posts, and the post carries "{}".
  EXPECT_EQ(FormField(posts[0].body, "order"), "{}");
}

TEST_F(UploadTimer, AFailedPostLeavesTheRowsForTheNextTick) {
  AddRecord("0", "a", "1");
  AddRecord("1", "b", "0");
  // A 500 reply counts as a failure, so row 1 keeps "0" and the next tick resends the identical
  // body.
  maker_.SetAnswer(MakerRequest::kUpload, HttpReply::Text(500, "busy"));
  OnSyncTimer();
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "0"}));

  maker_.SetAnswer(MakerRequest::kUpload, HttpReply::Text(200, "ok"));
  OnSyncTimer();
  const auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].body, posts[0].body);
  EXPECT_EQ(FormField(posts[1].body, "order"), Wire("{\"data\":[null," + Element("1", "b") + "]}"));
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "1"}));

  // No server at all: the same.
  AddRecord("2", "c", "0");
  // Port 1 on loopback leaves no server to answer, so this post fails too and row 2 stays
  // unflagged.
  gSettings.serverHost = "127.0.0.1:1";
  OnSyncTimer();
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "1", "0"}));
}

// A relaunch ("1.启动连接浏览器") and "2.取控制标签页打开网址" restart the
// statistics; what the maker's server has not had yet still reaches it.
TEST_F(UploadTimer, RowsNotYetUploadedOutlastARestartAndGoOnce) {
  AddRecord("0", "sent", "1");
  AddRecord("1", "a", "0");
  AddRecord("2", "b", "0");
  // The restart drops the flagged row 0 and keeps rows 1 and 2 at indexes 0 and 1, so no null
  // comes before them.
  ResetStatistics();
  OnSyncTimer();
  auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(FormField(posts[0].body, "order"),
            Wire("{\"data\":[" + Element("1", "a") + "," + Element("2", "b") + "]}"));
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "1"}));

  // Taken by the server: the next restart drops them and nothing goes twice.
  AddRecord("2", "c", "0");
  // This restart drops the two rows flagged by the last tick, so only the new unflagged row is
  // left.
  ResetStatistics();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"vid2"}));
  OnSyncTimer();
  posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(FormField(posts[1].body, "order"), Wire("{\"data\":[" + Element("2", "c") + "]}"));
}

// The upload lets the window's queued work run once the rows sent are
// flagged; a restart and a new row then must not move a flag onto a row that
// was not sent.
TEST_F(UploadTimer, ARestartDuringTheUploadFlagsOnlyTheRowsSent) {
  AddRecord("0", "a", "0");
  AddRecord("1", "b", "0");
  // The queued work runs while the upload is in progress, after the two sent rows are flagged. The
  // restart then removes both rows, and the new row must keep "0" because it was not in the batch.
  platform::ui::UiPost([this](Window&) {
    ResetStatistics();
    AddRecord("2", "c", "0");
  });
  OnSyncTimer();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"vid2"}));
  EXPECT_EQ(Flags(), (std::vector<std::string>{"0"}));

  OnSyncTimer();
  const auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(FormField(posts[1].body, "order"), Wire("{\"data\":[" + Element("2", "c") + "]}"));
}

// Work on a video listed while its row's upload is under way has not gone
// with it: the row is flagged as sent, and the new work goes at the next tick.
TEST_F(UploadTimer, WorkListedWhileTheUploadIsUnderWayGoesAtTheNextTick) {
  // Feeds a record through the same path a worker uses: AddWorkRecord, then OnRecordAddedEvent on
  // the window.
  const auto list = [this](std::string id, std::string comment, std::string done) {
    WorkRecord record{"作者", "标题", std::move(id), std::move(comment), done, done, done, "5000"};
    OnRecordAddedEvent(*window_, kRecordAddedEvent, AddWorkRecord(record));
  };
  list("vid0", "", "");  // cut off, then worked in full before the tick
  list("vid0", "好看", "1");
  list("vid1", "", "");
  // A worker's record waits for the window thread while the post runs.
  platform::ui::UiPost([&](Window&) { list("vid1", "再看", "1"); });
  OnSyncTimer();
  // Listing vid0 again before the tick left one vid0 row. The vid1 listed during the post got a
  // row of its own, unflagged, instead of changing the row being sent.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"vid0", "vid1", "vid1"}));
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "1", "0"}));

  OnSyncTimer();
  const auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 2u);
  const auto element = [](const std::string& id, const std::string& comment,
                          const std::string& done) {
    return "{\"name\":\"作者\",\"title\":\"标题\",\"url\":\"" + id + "\",\"comment\":\"" + comment +
           "\",\"dz\":\"" + done + "\",\"sc\":\"" + done + "\",\"pl\":\"" + done +
           "\",\"t\":\"5000\"}";
  };
  EXPECT_EQ(FormField(posts[0].body, "order"), Wire("{\"data\":[" + element("vid0", "好看", "1") +
                                                    "," + element("vid1", "", "") + "]}"));
  // The second post carries only the third row, behind two nulls for the rows already flagged.
  EXPECT_EQ(FormField(posts[1].body, "order"),
            Wire("{\"data\":[null,null," + element("vid1", "再看", "1") + "]}"));
}

TEST_F(UploadTimer, OfTwoRowsOfOneVideoOnlyTheOneNotYetUploadedGoesAndIsFlagged) {
  AddRecord("0", "first", "1");
  window_->AddRow(kRecordList,
                  {"1", "作者0", "标题0", "vid0", "second", "1", "", "1", "1500", "0"});
  OnSyncTimer();
  OnSyncTimer();
  const auto posts = maker_.RequestsOf(MakerRequest::kUpload);
  ASSERT_EQ(posts.size(), 2u);
  // Two rows share vid0, and only the unflagged one is sent, placed behind a null for row 0.
  EXPECT_EQ(FormField(posts[0].body, "order"),
            Wire("{\"data\":[null," + Element("0", "second") + "]}"));
  // The second tick finds nothing left to send, which shows that the flag set was on the row
  // actually sent.
  EXPECT_EQ(FormField(posts[1].body, "order"), "{}");
  EXPECT_EQ(Flags(), (std::vector<std::string>{"1", "1"}));
}

TEST_F(UploadTimer, AnEmptyListSendsNothing) {
  OnSyncTimer();
  // With no rows at all, no request is made, unlike the all-flagged case, which posts "{}".
  EXPECT_TRUE(maker_.Requests().empty());
}

}  // namespace
}  // namespace app
