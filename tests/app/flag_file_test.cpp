/*
 * Checks the flag files kept for videos. Only an id made wholly of ASCII digits names a file, and
 * that file is "log/<id>.kuq" under the program folder. A write creates "log" if needed and stores
 * the single byte "1". A directory standing at that path counts as no file and makes the write
 * fail.
 */
#include "app/flag_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_folder.h"
#include "platform/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

class FlagFile : public ::testing::Test {
 protected:
  // Each test points the program folder at a fresh temporary directory and clears it afterwards,
  // so flag files land only there.
  void SetUp() override { SetProgramFolder(folder_.Path().string()); }
  void TearDown() override { SetProgramFolder({}); }
  testsupport::TempDir folder_{"qvk-flag"};
};

// Each rejected id gives an empty path and a failed write, so only the accepted ids can leave a
// file behind.
TEST_F(FlagFile, OnlyAnIdOfAsciiDigitsNamesAFile) {
  const struct {
    const char* id;
    bool named;
  } cases[] = {
      {"7301234567890123456", true},
      {"0", true},
      {"", false},
      {"../7301", false},
      {"12/34", false},
      {"..", false},
      {"12a", false},
      {" 12", false},
      {"12\n", false},
      {"*", false},
      {"１２", false},  // full-width digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsFlagFileId(c.id), c.named) << c.id;
    EXPECT_EQ(FlagFilePath(c.id).empty(), !c.named) << c.id;
    EXPECT_EQ(WriteFlagFile(c.id), c.named) << c.id;
  }
  // Nothing but the named files was written, and all of them inside "log".
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(entry.path().parent_path(), folder_.Path() / "log") << entry.path();
  }
  // Two files, from "7301234567890123456" and "0", the only accepted ids.
  EXPECT_EQ(files, 2);
}

TEST_F(FlagFile, WrittenFileHoldsOneByteAndMarksTheVideo) {
  EXPECT_EQ(FlagFilePath("42"), folder_.Sub("log/42.kuq"));
  EXPECT_FALSE(HasFlagFile("42"));
  ASSERT_TRUE(WriteFlagFile("42"));  // makes "log" on the way
  EXPECT_TRUE(HasFlagFile("42"));
  // "4" is looked up as its own name and is not matched as a prefix of "42".
  EXPECT_FALSE(HasFlagFile("4"));
  EXPECT_EQ(platform::ReadFileBytes(folder_.Path() / "log" / "42.kuq"), std::string("1"));
}

// A directory at the file's path makes HasFlagFile false and WriteFlagFile fail.
TEST_F(FlagFile, AFolderInThePlaceOfTheFileDoesNotCount) {
  std::filesystem::create_directories(folder_.Path() / "log" / "43.kuq");
  EXPECT_FALSE(HasFlagFile("43"));
  EXPECT_FALSE(WriteFlagFile("43"));
}

}  // namespace
}  // namespace app
