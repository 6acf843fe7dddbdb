#include "app/record_upload.h"

#include <string_view>

#include "foundation/jsontree/json_tree.h"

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
    if (cell(rows[r], kUploadFlagColumn) == "1") continue;
    const std::string element = "data[" + std::to_string(r) + "].";
    for (size_t m = 0; m < std::size(kUploadMembers); ++m)
      tree.SetString(element + std::string(kUploadMembers[m]), cell(rows[r], m + 1));
    batch.rows.push_back(static_cast<int>(r));
  }
  batch.documentText = tree.ToText();
  return batch;
}

}  // namespace app
