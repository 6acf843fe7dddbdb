// The record list "超级列表框log": one row per processed video, keyed by its
// video id. Workers hand a new record's number to the window thread and wait
// until it has been listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"

namespace platform::ui {
class Window;
}

namespace app {

// The code of the record-added event.
inline constexpr int32_t kRecordAddedEvent = 1001;

// Column 3 holds the video id, the key of the list; column 9 the upload
// flag, "0" when added and kUploadedFlag once the maker's server took it.
inline constexpr int kRecordIdColumn = 3;
inline constexpr int kUploadFlagColumn = 9;
inline constexpr std::string_view kUploadedFlag = "1";
// A record's liked, collected and commented fields: this, or empty.
inline constexpr std::string_view kDoneFlag = "1";

// Appends `record` to gWorkRecords and gives the new number of records.
int32_t AddWorkRecord(const WorkRecord& record);

// Hands the number of records (0 or more) to the window thread and returns
// once OnRecordAddedEvent has run there; on the window thread it runs at
// once. A negative number does nothing. Call it holding no lock that the
// window thread takes.
void NotifyRecordAdded(int32_t count);

// On the window thread: lists record n (from 1) of gWorkRecords unless the
// code is not kRecordAddedEvent, there is no such record or its video id is
// empty. A row of the video not yet uploaded takes the record in: liked,
// collected and commented are "1" where either work did it, the comment is
// the one sent (the record's where both sent one), the other cells are the
// record's, and the row keeps its place, number and flag. A video worked
// again after its row was uploaded gets a row of its own.
void OnRecordAddedEvent(platform::ui::Window& window, int32_t code, int32_t n);

// The cells of a new row `index` for `record`: the index, fields 0 to 7 and
// the upload flag "0".
std::vector<std::string> RecordRowCells(int index, const WorkRecord& record);

// On the window thread, when the statistics start again: removes the rows
// already uploaded and numbers the rows left from 0 in their order. A row not
// yet uploaded stays listed until an upload has taken it, whatever restarts
// in between.
void DropUploadedRecordRows(platform::ui::Window& window);

// On the window thread: flags the row of `videoId` not yet uploaded as
// uploaded; false when there is none.
bool FlagRecordRowUploaded(platform::ui::Window& window, std::string_view videoId);

}  // namespace app
