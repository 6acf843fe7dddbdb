/*
 * Tests the utility helpers: the version code, RandomDistinct and the FileExists pair.
 * RandomDistinct replaces the vector with distinct values from an inclusive range, and leaves it
 * untouched when the count is 0 or the range is inverted. The file tests build a temporary folder
 * per test holding a UTF-8-named file and a subfolder. They address both through code page 936
 * paths written with backslashes, and remove the folder afterwards.
 */
#include "foundation/utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include "foundation/text.h"

namespace foundation {
namespace {

TEST(Utilities, WindowsVersionCodeIsTheNewestKnown) {
  EXPECT_EQ(WindowsVersionCode(), 0x0A00);
  // Two calls must give the same code.
  EXPECT_EQ(WindowsVersionCode(), WindowsVersionCode());
}

TEST(Utilities, RandomDistinctGivesAPermutationOfTheRange) {
  for (int round = 0; round < 50; ++round) {
    std::vector<int32_t> values{9, 9};
    // The two stale 9s show the vector is replaced, not appended to: 4 values drawn from 1..4 must
    // be each of them once.
    RandomDistinct(values, 4, 1, 4);
    std::vector<int32_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4}));
  }
}

TEST(Utilities, RandomDistinctDrawsDistinctValuesWithinTheRange) {
  std::vector<int32_t> values;
  RandomDistinct(values, 10, -5, 100);
  ASSERT_EQ(values.size(), 10u);
  EXPECT_EQ(std::set<int32_t>(values.begin(), values.end()).size(), 10u);
  for (int32_t v : values) {
    EXPECT_GE(v, -5);
    EXPECT_LE(v, 100);
  }
  // The widest range needs no room of its own.
  RandomDistinct(values, 3, INT32_MIN, INT32_MAX);
  EXPECT_EQ(std::set<int32_t>(values.begin(), values.end()).size(), 3u);
}

TEST(Utilities, RandomDistinctReseedsOnEveryCall) {
  std::set<std::vector<int32_t>> seen;
  for (int round = 0; round < 20; ++round) {
    std::vector<int32_t> values;
    RandomDistinct(values, 6, 1, 6);
    seen.insert(values);
  }
  // Six values from 1..6 have 720 orderings, so twenty equal results would mean every call drew
  // the same sequence.
  EXPECT_GT(seen.size(), 1u) << "calls within one tick still differ";
}

TEST(Utilities, RandomDistinctEdges) {
  std::vector<int32_t> values{7, 8};
  RandomDistinct(values, 4, 5, 4);  // high below low
  // High below low leaves the vector as it was, and so does a count of 0.
  EXPECT_EQ(values, (std::vector<int32_t>{7, 8}));
  RandomDistinct(values, 0, 1, 4);
  EXPECT_EQ(values, (std::vector<int32_t>{7, 8}));
  RandomDistinct(values, 9, 1, 3);  // more than the range holds: the whole range
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3}));
}

class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder by process id and test name keeps concurrent runs and separate tests
    // apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("file-exists-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "sub.d");
    std::ofstream(folder_ / "\xE4\xB8\xAD.txt") << "x";  // 中.txt
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The folder as a code page 936 text, written with "\".
  std::string Gbk(const std::string& utf8Name) const {
    // Converts the UTF-8 path to 936 bytes, then swaps each '/' for '\'.
    std::string path = Utf8ToAnsi((folder_ / utf8Name).string());
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(FileExistsTest, FilesYesFoldersAndMissingNo) {
  EXPECT_TRUE(FileExists(Gbk("\xE4\xB8\xAD.txt")));
  // A directory does not count as a file, and neither does an empty path.
  EXPECT_FALSE(FileExists(Gbk("sub.d")));
  EXPECT_FALSE(FileExists(Gbk("missing.txt")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExistsWide(AnsiToWide(Gbk("\xE4\xB8\xAD.txt"))));
  EXPECT_FALSE(FileExistsWide(AnsiToWide(Gbk("sub.d"))));
  EXPECT_FALSE(FileExistsWide(""));
}

TEST_F(FileExistsTest, AWildcardIsJudgedByItsFirstMatch) {
  EXPECT_TRUE(FileExists(Gbk("*.txt")));
  // sub.? matches only the folder sub.d, so the answer is false.
  EXPECT_FALSE(FileExists(Gbk("sub.?")));
  EXPECT_FALSE(FileExists(Gbk("*.none")));
  std::ofstream(folder_ / "a.d") << "x";  // now a file comes first
  // The test expects a.d to be met before sub.d, so the answer turns true.
  EXPECT_TRUE(FileExists(Gbk("*.d")));
}

}  // namespace
}  // namespace foundation
