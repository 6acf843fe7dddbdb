/*
 * Tests how records added to the global work records become rows of the window's record list.
 * SetUp gives each test fresh globals and a new main window. Each test stores records with
 * AddWorkRecord and then hands their numbers to OnRecordAddedEvent, or to NotifyRecordAdded, which
 * picks how to reach the window thread. Cells are then read back row by row. The cases cover which
 * numbers get listed, how a later record of a video whose row is still to go merges into that row,
 * how ResetStatistics drops uploaded rows, and that a worker thread's hand-over waits until its
 * record is listed.
 */
#include "app/record_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/control_names.h"
#include "app/globals.h"
#include "app/launch_chain.h"
#include "app/record_upload.h"
#include "app/window_layout.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"

namespace app {
namespace {

using platform::ui::Window;

// Every cell but the id and title is fixed, so rows compare against one literal; collected stays
// empty to show an empty field reaches its cell as "".
WorkRecord Record(std::string id, std::string title = "标题") {
  WorkRecord r;
  r.author = "作者";
  r.title = std::move(title);
  r.videoId = std::move(id);
  r.comment = "评论";
  r.liked = "1";
  r.collected = "";
  r.commented = "1";
  r.watchMs = "6000";
  return r;
}

class RecordList : public ::testing::Test {
 protected:
  // ConstructGlobals runs before the window is made so each test starts with no records, and
  // TearDown runs it again after the window is gone so the next test inherits none.
  void SetUp() override {
    ConstructGlobals();
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(Settings{}));
  }
  void TearDown() override {
    window_.reset();
    ConstructGlobals();
  }
  int Rows() const { return window_->RowCount(kRecordList); }
  // Reads the ten columns of a row: column 0 is the row's number, 1 to 8 the record's fields and 9
  // the upload flag, "0" until a row is marked uploaded.
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> cells;
    for (int column = 0; column < 10; ++column)
      cells.push_back(window_->Cell(kRecordList, row, column));
    return cells;
  }

  std::unique_ptr<Window> window_;
};

// The four records are only stored; rows come from the event steps alone, and each step's
// rowsAfter counts the rows left by it and every step before. The final title 标题 comes from record
// 1 applied again after record 3 ("again") had merged into the same row.
TEST_F(RecordList, EventListsOnlyANewRecordWithAnId) {
  AddWorkRecord(Record("101"));
  AddWorkRecord(Record(""));
  AddWorkRecord(Record("101", "again"));
  AddWorkRecord(Record("102"));
  const struct {
    int32_t code;
    int32_t n;
    int rowsAfter;
    const char* why;
  } steps[] = {
      {1000, 1, 0, "another event code"},
      {kRecordAddedEvent, 0, 0, "no record 0"},
      {kRecordAddedEvent, -1, 0, "negative"},
      {kRecordAddedEvent, 5, 0, "beyond the records"},
      {kRecordAddedEvent, 1, 1, "the first record"},
      {kRecordAddedEvent, 2, 1, "an empty id"},
      {kRecordAddedEvent, 3, 1, "an id already listed: its row takes the record in"},
      {kRecordAddedEvent, 1, 1, "the same record again"},
      {kRecordAddedEvent, 4, 2, "a second id"},
  };
  for (const auto& step : steps) {
    OnRecordAddedEvent(*window_, step.code, step.n);
    EXPECT_EQ(Rows(), step.rowsAfter) << step.why;
  }
  EXPECT_EQ(Row(0), (std::vector<std::string>{"0", "作者", "标题", "101", "评论", "1", "", "1",
                                              "6000", "0"}));
  EXPECT_EQ(Row(1)[0], "1");
  EXPECT_EQ(Row(1)[3], "102");
}

// A row still to go stands for all that was done to its video since its last
// upload, whatever order a cut-off and a full work of it come in.
TEST_F(RecordList, ALaterRecordOfAVideoStillToGoAddsToItsRow) {
  // A record with neither comment nor liked or commented flag, and a shorter watch time.
  WorkRecord cutOff;  // the browser died during the watch
  cutOff.author = "作者";
  cutOff.title = "旧标题";
  cutOff.videoId = "7002";
  cutOff.watchMs = "3600";
  WorkRecord full = Record("7002", "新标题");
  full.collected = "1";
  full.comment = "很好看";
  full.watchMs = "6000";
  WorkRecord typedNotSent = cutOff;  // the comment written, its send cut off
  typedNotSent.comment = "未发出";
  WorkRecord otherComment = full;
  otherComment.comment = "再看一遍";
  otherComment.liked.clear();
  otherComment.watchMs = "7000";

  using Cells = std::vector<std::string>;
  // From the expected cells: the later record's title and watch time win, but empty fields of it
  // never clear the earlier ones. The case "worked in full, then cut off" keeps 很好看 and the flags
  // yet takes 旧标题 and 3600. A later comment without a commented flag (未发出) does not replace a sent
  // one.
  const struct {
    const char* why;
    WorkRecord earlier, later;
    Cells cells;  // columns 1 to 8 of the row
  } cases[] = {
      {"cut off, then worked in full",
       cutOff,
       full,
       {"作者", "新标题", "7002", "很好看", "1", "1", "1", "6000"}},
      {"worked in full, then cut off",
       full,
       cutOff,
       {"作者", "旧标题", "7002", "很好看", "1", "1", "1", "3600"}},
      {"a comment written but not sent later",
       full,
       typedNotSent,
       {"作者", "旧标题", "7002", "很好看", "1", "1", "1", "3600"}},
      {"two comments sent: the later one",
       full,
       otherComment,
       {"作者", "新标题", "7002", "再看一遍", "1", "1", "1", "7000"}},
  };
  for (const auto& c : cases) {
    window_->ClearRows(kRecordList);
    {
      // The records are cleared too so numbering restarts at 1 for each case, and c.earlier always
      // lands in row 1, between 7001 and 7003.
      std::lock_guard lock(gRecordLock);
      gWorkRecords.clear();
    }
    OnRecordAddedEvent(*window_, kRecordAddedEvent, AddWorkRecord(Record("7001")));
    OnRecordAddedEvent(*window_, kRecordAddedEvent, AddWorkRecord(c.earlier));
    OnRecordAddedEvent(*window_, kRecordAddedEvent, AddWorkRecord(Record("7003")));
    OnRecordAddedEvent(*window_, kRecordAddedEvent, AddWorkRecord(c.later));
    // Three rows, not four: c.later merged into row 1 because that row was not yet uploaded.
    ASSERT_EQ(Rows(), 3) << c.why;
    Cells expected{"1"};
    expected.insert(expected.end(), c.cells.begin(), c.cells.end());
    expected.push_back("0");
    EXPECT_EQ(Row(1), expected) << c.why;
  }
  // What goes up is the row as it now stands.
  std::vector<std::vector<std::string>> rows;
  // After the loop the list holds the last case's rows, so the batch must carry its merged row:
  // 再看一遍, 7000, and the liked flag kept from the earlier record.
  for (int row = 0; row < Rows(); ++row) rows.push_back(Row(row));
  const std::string document = BuildUploadBatch(rows).documentText;
  EXPECT_NE(document.find(R"({"name":"作者","title":"新标题","url":"7002","comment":"再看一遍",)"
                          R"("dz":"1","sc":"1","pl":"1","t":"7000"})"),
            std::string::npos)
      << document;
}

TEST_F(RecordList, RestartDropsTheUploadedRowsAndKeepsTheOthersNumberedFromZero) {
  for (const char* id : {"101", "102", "103", "104"})
    OnRecordAddedEvent(*window_, kRecordAddedEvent, AddWorkRecord(Record(id)));
  ASSERT_EQ(Rows(), 4);
  // Marks the rows of ids 101 and 103 as uploaded; the rows of 102 and 104 stay to go.
  window_->SetCell(kRecordList, 0, kUploadFlagColumn, "1");
  window_->SetCell(kRecordList, 2, kUploadFlagColumn, "1");
  ResetStatistics();  // on the window thread: the view is renewed at once

  // The rows the maker's server has not had yet stay, numbered from 0.
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"0", "作者", "标题", "102", "评论", "1", "", "1",
                                              "6000", "0"}));
  EXPECT_EQ(Row(1)[0], "1");
  EXPECT_EQ(Row(1)[3], "104");
  // An uploaded row's id may be listed again, behind them; a kept one may not.
  OnRecordAddedEvent(*window_, kRecordAddedEvent, 1);
  // Record 1 (id 101) had its row dropped as uploaded, so it lists again as row 2 numbered "2".
  // Record 2 (id 102) still has a kept row and adds none.
  OnRecordAddedEvent(*window_, kRecordAddedEvent, 2);
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(Row(2)[0], "2");
  EXPECT_EQ(Row(2)[3], "101");
  // The records themselves stay.
  std::lock_guard lock(gRecordLock);
  // ResetStatistics changes only the listed rows; all four stored records remain.
  EXPECT_EQ(gWorkRecords.size(), 4u);
}

TEST_F(RecordList, AVideoWorkedAgainAfterItsRowWentUpIsListedAgain) {
  AddWorkRecord(Record("101"));
  AddWorkRecord(Record("101", "again"));
  AddWorkRecord(Record("101", "third"));
  OnRecordAddedEvent(*window_, kRecordAddedEvent, 1);
  // With the row of 101 marked uploaded, record 2 of the same id opens a new row rather than
  // merging into the sent one.
  window_->SetCell(kRecordList, 0, kUploadFlagColumn, "1");
  OnRecordAddedEvent(*window_, kRecordAddedEvent, 2);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "作者", "again", "101", "评论", "1", "", "1",
                                              "6000", "0"}));
  // The row still to go stands for the video: no third one.
  OnRecordAddedEvent(*window_, kRecordAddedEvent, 3);
  EXPECT_EQ(Rows(), 2);
}

// NotifyRecordAdded from a worker must block until the window thread lists the record, so the test
// pumps the window's events until the worker is done.
TEST_F(RecordList, WorkerWaitsUntilItsRecordIsListed) {
  AddWorkRecord(Record("201"));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    NotifyRecordAdded(1);
    // Had the record been handed over without waiting, the window would
    // list what the worker changes next.
    {
      std::lock_guard lock(gRecordLock);
      // Changed after NotifyRecordAdded returned: a row showing 999 would mean the record was read
      // after the hand-over instead of before.
      gWorkRecords[0].videoId = "999";
    }
    done = true;
  });
  ASSERT_TRUE(apptest::PumpUntil([&] { return done.load(); }));
  worker.join();
  // A further 100 ms of events lets any listing still queued run before the rows are counted.
  apptest::PumpUntil([] { return false; }, 100);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Row(0)[3], "201");
}

TEST_F(RecordList, OnTheWindowThreadTheRecordIsListedAtOnce) {
  // On the window thread the record is listed with no pumping; the numbers -1 and 0 name no record
  // and add no row.
  NotifyRecordAdded(AddWorkRecord(Record("301")));
  EXPECT_EQ(Rows(), 1);
  NotifyRecordAdded(-1);
  NotifyRecordAdded(0);
  EXPECT_EQ(Rows(), 1);
}

}  // namespace
}  // namespace app
