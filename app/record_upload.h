// Upload of the work records to the maker's server: every 30 minutes the rows
// of the record list not yet uploaded go out in one form post, and are
// flagged uploaded once the server has taken them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/record_list.h"

namespace app {

struct UploadBatch {
  std::string documentText;           // {"data":[...]}, or "{}" with nothing to send
  std::vector<std::string> videoIds;  // the video ids of the rows it holds
};

// The upload document of the record list's rows (each its cells from column
// 0): row r not yet flagged becomes element r of "data" with the members
// "name", "title", "url", "comment", "dz", "sc", "pl" and "t" from columns 1
// to 8; the elements of rows left out are null.
UploadBatch BuildUploadBatch(const std::vector<std::vector<std::string>>& rows);

// "type=tongbudata&order=" document "&ip=" ip "&name=" nickname "&uid=" uid,
// every value's "&" escaped.
std::string UploadForm(std::string_view document, std::string_view ip, std::string_view nickname,
                       std::string_view uid);

// Timer "时钟3", on the window thread: posts the rows not yet uploaded and
// flags them when the post succeeded; a failed post leaves them for the next
// tick, and so does a restart of the statistics meanwhile (rows not yet
// uploaded stay listed). Work listed while the post runs goes at the next
// tick. Nothing with an empty list.
void OnSyncTimer();

}  // namespace app
