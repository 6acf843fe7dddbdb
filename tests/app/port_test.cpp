/*
 * Tests how the debug port is read from text and how it is kept in port.ini in the program folder.
 * PortFromText takes the leading number of a string. DebugPortFieldText returns the field's text
 * when it is filled. Otherwise it returns the saved port, picking and saving a new one when the
 * file is absent or holds no number above zero. The PortFile fixture points the program folder at
 * a fresh temporary directory for each test.
 */
#include "app/debug_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program_folder.h"
#include "platform/ini_file.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

TEST(PortText, LeadingNumberRule) {
  // Leading blanks and a plus sign are skipped and trailing characters ignored; text without
  // digits and a number too large for int32_t both give 0.
  const struct {
    const char* text;
    int32_t port;
  } cases[] = {{"31234", 31234}, {" 31234x", 31234}, {"\t+7", 7}, {"0", 0},
               {"-5", -5},       {"abc", 0},         {"", 0},     {"99999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(PortFromText(c.text), c.port) << c.text;
}

class PortFile : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolder(folder_.Path().string()); }
  void TearDown() override { SetProgramFolder({}); }

  std::string File() const { return folder_.Sub("port.ini"); }
  std::string Saved() const { return platform::ReadIniText(File(), kPortSection, kPortKey); }
  std::string Bytes() const {
    std::ifstream in(File(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static bool IsPickedPort(const std::string& text) {
    const int32_t port = PortFromText(text);
    // A picked port must be canonical decimal text between 30000 and 40000 inclusive, so " 31234x"
    // would not count.
    return std::to_string(port) == text && port >= 30000 && port <= 40000;
  }

  testsupport::TempDir folder_{"qvk-port"};
};

TEST_F(PortFile, AbsentFileIsPickedSavedAndShownAgainNextStart) {
  const std::string first = DebugPortFieldText("");
  EXPECT_TRUE(IsPickedPort(first)) << first;
  EXPECT_EQ(Saved(), first);
  // The file is written with CRLF line ends, and a second start reads back the same port.
  EXPECT_EQ(Bytes(), "[端口]\r\nport=" + first + "\r\n");
  EXPECT_EQ(DebugPortFieldText(""), first);
}

TEST_F(PortFile, SavedPortThatIsNoNumberAboveZeroIsReplaced) {
  for (const char* saved : {"0", "-5", "abc"}) {
    ASSERT_TRUE(platform::WriteIniText(File(), kPortSection, kPortKey, saved));
    const std::string port = DebugPortFieldText("");
    EXPECT_TRUE(IsPickedPort(port)) << saved << " gave " << port;
    EXPECT_EQ(Saved(), port) << saved;
  }
}

TEST_F(PortFile, SavedPortIsKeptAsWritten) {
  ASSERT_TRUE(platform::WriteIniText(File(), kPortSection, kPortKey, "31234"));
  const std::string before = Bytes();
  EXPECT_EQ(DebugPortFieldText(""), "31234");
  // A valid saved port leaves the file byte for byte as it was.
  EXPECT_EQ(Bytes(), before);
}

TEST_F(PortFile, FilledFieldWinsAndWritesNothing) {
  EXPECT_EQ(DebugPortFieldText("12345"), "12345");
  EXPECT_FALSE(std::filesystem::exists(File()));
}

}  // namespace
}  // namespace app
