#include "app/record_upload.h"

#include <string_view>

#include "app/account_folder.h"
#include "app/control_names.h"
#include "app/maker_server.h"
#include "app/public_ip.h"
#include "app/server_post.h"
#include "foundation/jsontree/json_tree.h"
#include "foundation/waits.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {
namespace {

constexpr std::string_view kUploadMembers[] = {"name", "title", "url", "comment",
                                               "dz",   "sc",    "pl",  "t"};

}  // namespace

UploadBatch BuildUploadBatch(const std::vector<std::vector<std::string>>& rows) {
  auto cell = [](const std::vector<std::string>& row, size_t column) {
    return column < row.size() ? std::string_view(row[column]) : std::string_view();
  };
  foundation::JsonTree tree;
  tree.CreateOrParse();
  UploadBatch batch;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (cell(rows[r], kUploadFlagColumn) == kUploadedFlag) continue;
    const std::string element = "data[" + std::to_string(r) + "].";
    for (size_t m = 0; m < std::size(kUploadMembers); ++m)
      tree.SetString(element + std::string(kUploadMembers[m]), cell(rows[r], m + 1));
    batch.videoIds.emplace_back(cell(rows[r], kRecordIdColumn));
  }
  batch.documentText = tree.ToText();
  return batch;
}

std::string UploadForm(std::string_view document, std::string_view ip, std::string_view nickname,
                       std::string_view uid) {
  return "type=" + std::string(maker::kUploadType) + "&order=" + maker::FormValue(document) +
         "&ip=" + maker::FormValue(ip) + "&name=" + maker::FormValue(nickname) +
         "&uid=" + maker::FormValue(uid);
}

void OnSyncTimer() {
  platform::ui::Window* window = platform::ui::CurrentWindow();
  if (!window) return;
  const int count = window->RowCount(kRecordList);
  if (count == 0) return;
  std::vector<std::vector<std::string>> rows(count);
  for (int r = 0; r < count; ++r)
    for (int c = 0; c <= kUploadFlagColumn; ++c) rows[r].push_back(window->Cell(kRecordList, r, c));

  const UploadBatch batch = BuildUploadBatch(rows);
  const AccountTexts account = CopyAccountTexts();
  const ServerAnswer answer = PostFormToServer(
      UploadForm(batch.documentText, GetPublicIp(), account.nickname, account.uid));
  // Unsent rows stay "0" and go out with the next tick.
  if (!answer.Succeeded()) return;
  window = platform::ui::CurrentWindow();
  if (!window) return;
  // All the rows sent are flagged before the window's queued work runs: a
  // record of a video listed while the post ran then finds its row gone up
  // and gets a row of its own for the next tick, instead of adding to a row
  // whose flag would say it went.
  for (const std::string& videoId : batch.videoIds) FlagRecordRowUploaded(*window, videoId);
  foundation::PumpMessagesIfInput();
}

}  // namespace app
