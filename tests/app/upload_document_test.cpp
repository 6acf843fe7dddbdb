/*
 * Checks BuildUploadBatch, which turns record rows into a JSON document and a list of ids. Each
 * row whose column-9 flag is "1" becomes a null, so that every later element keeps its row index.
 * Each other row becomes an object and adds its id cell to videoIds.
 */
#include <gtest/gtest.h>

#include "app/record_upload.h"

namespace app {
namespace {

// Cells from column 0; column 9 is the flag.
std::vector<std::string> RecordRow(const std::string& n, const std::string& flag) {
  // Cell 3 serves as both the url and the id. Cells 1, 2 and 4 to 8 map to name, title, comment,
  // dz, sc, pl and t, as Element shows. Column 0 does not appear in the element.
  return {n, "author" + n, "title" + n, "id" + n, "comment" + n, "1", "", "1", "500" + n, flag};
}

std::string Element(const std::string& n) {
  return R"({"name":"author)" + n + R"(","title":"title)" + n + R"(","url":"id)" + n +
         R"(","comment":"comment)" + n + R"(","dz":"1","sc":"","pl":"1","t":"500)" + n + R"("})";
}

TEST(UploadDocument, RowsNotYetUploadedKeepTheirIndexBehindNulls) {
  std::vector<std::vector<std::string>> rows;
  // Rows 0 to 2 are flagged "1" and rows 3 and 4 are not, so three nulls come before the two
  // elements.
  for (int r = 0; r < 5; ++r) rows.push_back(RecordRow(std::to_string(r), r < 3 ? "1" : "0"));
  const UploadBatch batch = BuildUploadBatch(rows);
  EXPECT_EQ(batch.documentText,
            R"({"data":[null,null,null,)" + Element("3") + "," + Element("4") + "]}");
  EXPECT_EQ(batch.videoIds, (std::vector<std::string>{"id3", "id4"}));
}

TEST(UploadDocument, GapsBetweenNewRowsAreNullToo) {
  const UploadBatch batch =
      BuildUploadBatch({RecordRow("0", "0"), RecordRow("1", "1"), RecordRow("2", "0")});
  EXPECT_EQ(batch.documentText, R"({"data":[)" + Element("0") + ",null," + Element("2") + "]}");
  EXPECT_EQ(batch.videoIds, (std::vector<std::string>{"id0", "id2"}));
}

TEST(UploadDocument, NothingToSendIsTheEmptyObject) {
  // When no row is left to send, the document is "{}" rather than an empty data array, and the
  // same holds for no rows at all.
  EXPECT_EQ(BuildUploadBatch({RecordRow("0", "1"), RecordRow("1", "1")}).documentText, "{}");
  EXPECT_EQ(BuildUploadBatch({}).documentText, "{}");
  EXPECT_TRUE(BuildUploadBatch({}).videoIds.empty());
}

TEST(UploadDocument, TextsAreEscapedAsJson) {
  std::vector<std::string> row = RecordRow("0", "0");
  row[4] = "say \"hi\"\\ & 好";
  const std::string text = BuildUploadBatch({row}).documentText;
  EXPECT_NE(text.find(R"("comment":"say \"hi\"\\ & 好")"), std::string::npos) << text;
}

}  // namespace
}  // namespace app
