#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/program_folder.h"
#include "app/settings.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class AiSettings : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolder(folder_.Path().string()); }
  void TearDown() override { SetProgramFolder({}); }

  std::string Write(std::string_view content) {
    EXPECT_TRUE(folder_.WriteFile("settings.ini", content));
    const std::string path = folder_.Sub("settings.ini");
    chmod(path.c_str(), 0644);
    return path;
  }

  testsupport::TempDir folder_{"qvk-settings"};
};

TEST_F(AiSettings, AFileHoldingTheClientSecretIsMadeOwnerOnly) {
  const std::string path = Write("[Ai]\r\nClientId=abc\r\nClientSecret=def\r\n");
  const Settings settings = LoadSettings();
  EXPECT_EQ(settings.aiClientId, "abc");
  EXPECT_EQ(settings.aiClientSecret, "def");
  EXPECT_EQ(ModeOf(path), 0600u);
}

TEST_F(AiSettings, AFileWithoutCredentialsKeepsItsModeAndTheDefaults) {
  const std::string path = Write("[Server]\r\nHost=example.com\r\n");
  const Settings settings = LoadSettings();
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(settings.aiHost, "aip.baidubce.com");
  EXPECT_EQ(settings.publicIpPort, 6666);
  EXPECT_EQ(settings.publicIpHost, "");
  EXPECT_EQ(settings.updatePublicKey, "");
}

TEST_F(AiSettings, ServiceAddressesAndUpdateKeysAreRead) {
  Write(
      "[Ai]\r\nHost=ai.test\r\n[PublicIp]\r\nHost=ip.test\r\nPort=7000\r\n[Update]\r\n"
      "DownloadUrl=https://files.test/update.exe\r\nPublicKey=KEY\r\nStopKey=stopkeyletters\r\n"
      "DefaultKey=defkey\r\nStopSignal=SIG\r\nStopNotice=NOTE\r\n");
  const Settings s = LoadSettings();
  EXPECT_EQ(s.aiHost, "ai.test");
  EXPECT_EQ(s.publicIpHost, "ip.test");
  EXPECT_EQ(s.publicIpPort, 7000);
  EXPECT_EQ(s.updateDownloadUrl, "https://files.test/update.exe");
  EXPECT_EQ(s.updatePublicKey, "KEY");
  EXPECT_EQ(s.tokenStopKey, "stopkeyletters");
  EXPECT_EQ(s.tokenDefaultKey, "defkey");
  EXPECT_EQ(s.stopSignalToken, "SIG");
  EXPECT_EQ(s.stopNoticeToken, "NOTE");
}

}  // namespace
}  // namespace app
