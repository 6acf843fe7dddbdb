/*
 * Tests the helpers that keep the shared override table devtools::gOverrideRecords under
 * gOverrideLock: storing one row per page and kind, dropping a page's row of one kind, and
 * init-script rows, both the page rows AppendPageScriptRow writes and the per-session instance
 * rows, found and taken by page and id. Rows and Seed read and replace the whole table under the
 * lock, and the fixture empties it before and after each test so no rows leak between tests.
 */
#include "page/override_records.h"

#include <gtest/gtest.h>

#include <mutex>

#include "devtools/override_kinds.h"

namespace page {
namespace {

using devtools::OverrideRecord;

constexpr int32_t kPage = 7;
constexpr int32_t kOtherPage = 8;

// A bare row of one kind for one page; every other field keeps its default.
OverrideRecord Row(int32_t kind, int32_t pageKey, std::string text1 = {}) {
  OverrideRecord row;
  row.kind = kind;
  row.pageKey = pageKey;
  row.text1 = std::move(text1);
  return row;
}

// An instance row as the core's replay writes it.
OverrideRecord InstanceRow(int32_t pageKey, const std::string& scriptId, std::string session) {
  OverrideRecord row = Row(devtools::kOverrideInitScript, pageKey);
  row.text2 = std::move(session);
  row.text3 = "T-" + row.text2;
  row.text4 = "9";
  // The script id goes in handle, the field the script-row lookups below match on.
  row.handle = scriptId;
  return row;
}

std::vector<OverrideRecord> Rows() {
  std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
  return devtools::gOverrideRecords;
}

void Seed(std::vector<OverrideRecord> rows) {
  std::lock_guard<platform::RecursiveLock> guard(devtools::gOverrideLock);
  devtools::gOverrideRecords = std::move(rows);
}

class OverrideRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { Seed({}); }
  void TearDown() override { Seed({}); }
};

// A second store for the same page and kind leaves one row holding the later text, while rows of
// another page or another kind stay as they were.
TEST_F(OverrideRecordsTest, ReplaceFormKeepsOneRowPerPageAndKind) {
  Seed({Row(devtools::kOverrideUserAgent, kOtherPage, "other"),
        Row(devtools::kOverrideMobileFlag, kPage)});
  StoreOverrideRecord(Row(devtools::kOverrideUserAgent, kPage, "first"));
  StoreOverrideRecord(Row(devtools::kOverrideUserAgent, kPage, "second"));
  // Both metrics forms share kind 7; the mobile flag is a kind of its own.
  OverrideRecord full = Row(devtools::kOverrideDeviceMetrics, kPage, "portraitPrimary");
  StoreOverrideRecord(full);
  StoreOverrideRecord(
      Row(devtools::kOverrideDeviceMetrics, kPage, std::string(devtools::kDeviceMetricsLabel)));

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text1, "other");
  EXPECT_EQ(rows[1].kind, devtools::kOverrideMobileFlag);
  EXPECT_EQ(rows[2].kind, devtools::kOverrideUserAgent);
  EXPECT_EQ(rows[2].text1, "second");
  EXPECT_EQ(rows[3].kind, devtools::kOverrideDeviceMetrics);
  EXPECT_EQ(rows[3].text1, devtools::kDeviceMetricsLabel);
}

TEST_F(OverrideRecordsTest, DropRemovesOnlyThePagesRowOfTheKind) {
  Seed({Row(devtools::kOverrideDeviceMetrics, kOtherPage),
        Row(devtools::kOverrideMobileFlag, kPage), Row(devtools::kOverrideDeviceMetrics, kPage)});
  // Dropping returns true only when a row was removed: the repeat finds nothing left, and a kind
  // the page never had finds nothing either.
  EXPECT_TRUE(DropOverrideRecord(kPage, devtools::kOverrideDeviceMetrics));
  EXPECT_FALSE(DropOverrideRecord(kPage, devtools::kOverrideDeviceMetrics));
  EXPECT_FALSE(DropOverrideRecord(kPage, devtools::kOverrideGeolocation));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].pageKey, kOtherPage);
  EXPECT_EQ(rows[1].kind, devtools::kOverrideMobileFlag);
}

TEST_F(OverrideRecordsTest, ScriptIdJoinsIdentifierAndPageKey) {
  EXPECT_EQ(NewDocumentScriptId("3", 7), "3+-*/7");
  // The last argument becomes flag1 (1 for true), the page key is stored in both pageKey and int8,
  // and text2 stays empty on these page rows.
  AppendPageScriptRow(kPage, "3+-*/7", "window.a=1", true);
  AppendPageScriptRow(kPage, "4+-*/7", "window.a=1", false);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kind, devtools::kOverrideInitScript);
  EXPECT_EQ(rows[0].flag1, 1);
  EXPECT_EQ(rows[0].text1, "window.a=1");
  EXPECT_TRUE(rows[0].text2.empty());
  EXPECT_EQ(rows[0].int8, kPage);
  EXPECT_EQ(rows[0].handle, "3+-*/7");
  EXPECT_EQ(rows[0].pageKey, kPage);
  EXPECT_EQ(rows[1].flag1, 0);
  EXPECT_EQ(rows[1].handle, "4+-*/7");
}

TEST_F(OverrideRecordsTest, ScriptRowsAreFoundAndTakenByPageAndId) {
  AppendPageScriptRow(kPage, "1+-*/7", "a", false);
  Seed([] {
    auto rows = Rows();
    rows.push_back(InstanceRow(kPage, "1+-*/7", "S1"));
    rows.push_back(Row(devtools::kOverrideUserAgent, kPage));
    rows.push_back(InstanceRow(kPage, "1+-*/7", "S2"));
    // The same id on another page, and an instance whose page row is gone.
    rows.push_back(InstanceRow(kOtherPage, "1+-*/7", "S3"));
    rows.push_back(InstanceRow(kPage, "5+-*/7", "S4"));
    return rows;
  }());
  AppendPageScriptRow(kPage, "2+-*/7", "b", false);

  EXPECT_TRUE(HasPageScriptRow(kPage, "1+-*/7"));
  EXPECT_FALSE(HasPageScriptRow(kOtherPage, "1+-*/7"));
  EXPECT_FALSE(HasPageScriptRow(kPage, "5+-*/7"));
  EXPECT_EQ(PageScriptIds(kPage), (std::vector<std::string>{"2+-*/7", "1+-*/7"}));
  EXPECT_TRUE(PageScriptIds(kOtherPage).empty());

  // Taking removes and returns every row of the page with that id, instance rows and the page row
  // alike, from last to first; the other page's row and the instance without a page row stay.
  const auto taken = TakeScriptRows(kPage, "1+-*/7");
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].text2, "S2");  // last to first
  EXPECT_EQ(taken[1].text2, "S1");
  EXPECT_TRUE(taken[2].text2.empty());
  const auto left = Rows();
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0].kind, devtools::kOverrideUserAgent);
  EXPECT_EQ(left[1].text2, "S3");
  EXPECT_EQ(left[2].text2, "S4");
  EXPECT_EQ(left[3].handle, "2+-*/7");
}

}  // namespace
}  // namespace page
