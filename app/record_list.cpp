#include "app/record_list.h"

#include <iterator>
#include <mutex>

#include "app/control_names.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// The row of `videoId` not yet uploaded; -1 when none. There is one at most.
int FindUnsentRow(const platform::ui::Window& window, std::string_view videoId) {
  const int rows = window.RowCount(kRecordList);
  for (int row = 0; row < rows; ++row) {
    if (window.Cell(kRecordList, row, kRecordIdColumn) == videoId &&
        window.Cell(kRecordList, row, kUploadFlagColumn) != kUploadedFlag)
      return row;
  }
  return -1;
}

// Columns 1 to 8 of a row hold fields 0 to 7 of a record.
constexpr int kFirstRecordColumn = 1;
constexpr int kLastRecordColumn = 8;

std::string WorkRecord::*const kRowFields[] = {
    &WorkRecord::author, &WorkRecord::title,     &WorkRecord::videoId,   &WorkRecord::comment,
    &WorkRecord::liked,  &WorkRecord::collected, &WorkRecord::commented, &WorkRecord::watchMs};
static_assert(std::size(kRowFields) == kLastRecordColumn - kFirstRecordColumn + 1);

WorkRecord RowRecord(const platform::ui::Window& window, int row) {
  WorkRecord record;
  for (int column = kFirstRecordColumn; column <= kLastRecordColumn; ++column)
    record.*kRowFields[column - kFirstRecordColumn] = window.Cell(kRecordList, row, column);
  return record;
}

void SetRowRecord(platform::ui::Window& window, int row, const WorkRecord& record) {
  for (int column = kFirstRecordColumn; column <= kLastRecordColumn; ++column)
    window.SetCell(kRecordList, row, column, record.*kRowFields[column - kFirstRecordColumn]);
}

// A row still to go stands for all the work on its video since the last
// upload: an action either work did stays done, the comment is the one that
// went out (the later one when both did), the rest is the later work's.
WorkRecord CombinedWork(const WorkRecord& earlier, const WorkRecord& later) {
  const auto done = [](const std::string& a, const std::string& b) {
    return a == kDoneFlag || b == kDoneFlag ? std::string(kDoneFlag) : b;
  };
  WorkRecord combined = later;
  combined.liked = done(earlier.liked, later.liked);
  combined.collected = done(earlier.collected, later.collected);
  combined.commented = done(earlier.commented, later.commented);
  if (later.commented != kDoneFlag && earlier.commented == kDoneFlag)
    combined.comment = earlier.comment;
  return combined;
}

}  // namespace

int32_t AddWorkRecord(const WorkRecord& record) {
  std::lock_guard lock(gRecordLock);
  gWorkRecords.push_back(record);
  return static_cast<int32_t>(gWorkRecords.size());
}

void NotifyRecordAdded(int32_t count) {
  if (count < 0) return;
  platform::ui::UiSend([count](platform::ui::Window& window) {
    OnRecordAddedEvent(window, kRecordAddedEvent, count);
  });
}

void OnRecordAddedEvent(platform::ui::Window& window, int32_t code, int32_t n) {
  if (code != kRecordAddedEvent || n < 1) return;
  WorkRecord record;
  {
    std::lock_guard lock(gRecordLock);
    if (gWorkRecords.size() < static_cast<size_t>(n)) return;
    record = gWorkRecords[static_cast<size_t>(n) - 1];
  }
  if (record.videoId.empty()) return;
  // A row that has gone to the maker's server does not stand for this work
  // of the video: only one that is still to go does, and takes it in, so
  // that a video cut short and worked again later goes up with what was done.
  if (const int row = FindUnsentRow(window, record.videoId); row >= 0) {
    SetRowRecord(window, row, CombinedWork(RowRecord(window, row), record));
    return;
  }
  const int rows = window.RowCount(kRecordList);
  // On the window thread nothing else adds rows in between: the new row's
  // index is the count just read.
  window.AddRow(kRecordList, RecordRowCells(rows, record));
}

std::vector<std::string> RecordRowCells(int index, const WorkRecord& record) {
  std::vector<std::string> cells{std::to_string(index)};
  for (std::string WorkRecord::*field : kRowFields) cells.push_back(record.*field);
  cells.emplace_back("0");
  return cells;
}

void DropUploadedRecordRows(platform::ui::Window& window) {
  const int rows = window.RowCount(kRecordList);
  std::vector<std::vector<std::string>> kept;
  for (int row = 0; row < rows; ++row) {
    if (window.Cell(kRecordList, row, kUploadFlagColumn) == kUploadedFlag) continue;
    std::vector<std::string> cells;
    for (int column = 0; column <= kUploadFlagColumn; ++column)
      cells.push_back(window.Cell(kRecordList, row, column));
    kept.push_back(std::move(cells));
  }
  window.ClearRows(kRecordList);
  for (std::vector<std::string>& cells : kept) {
    cells[0] = std::to_string(window.RowCount(kRecordList));
    window.AddRow(kRecordList, cells);
  }
}

bool FlagRecordRowUploaded(platform::ui::Window& window, std::string_view videoId) {
  const int row = FindUnsentRow(window, videoId);
  if (row < 0) return false;
  window.SetCell(kRecordList, row, kUploadFlagColumn, kUploadedFlag);
  return true;
}

}  // namespace app
