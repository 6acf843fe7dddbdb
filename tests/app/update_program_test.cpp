#include "app/update_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/program_folder.h"
#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testsupport::SigningKey;

TEST(UpdateSignature, VerifiesOnlyTheMakersSignatureOverTheExactBytes) {
  SigningKey maker, other;
  ASSERT_FALSE(maker.PublicKeyBase64().empty());
  const std::string bytes = "update program bytes";
  const std::string signature = maker.Sign(bytes);
  EXPECT_TRUE(VerifyUpdateSignature(bytes, signature, maker.PublicKeyBase64()));
  EXPECT_TRUE(VerifyUpdateSignature(bytes, signature, maker.PublicKeyDerBase64()));

  std::string flipped = signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(VerifyUpdateSignature(bytes, flipped, maker.PublicKeyBase64()));
  EXPECT_FALSE(VerifyUpdateSignature(bytes + "x", signature, maker.PublicKeyBase64()));
  EXPECT_FALSE(VerifyUpdateSignature(bytes, signature, other.PublicKeyBase64()));
  EXPECT_FALSE(VerifyUpdateSignature(bytes, signature.substr(1), maker.PublicKeyBase64()));
  EXPECT_FALSE(VerifyUpdateSignature(bytes, "", maker.PublicKeyBase64()));
  EXPECT_FALSE(VerifyUpdateSignature(bytes, signature, ""));
  EXPECT_FALSE(VerifyUpdateSignature(bytes, signature, "not base64 at all!"));
}

class UpdateStart : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(folder_.Path().string());
    setenv("QVK_ARGV_RECORD", record_.c_str(), 1);
    program_ = testsupport::ReadWholeFile(QVK_ARGV_RECORDER);
    ASSERT_FALSE(program_.empty());
  }
  void TearDown() override {
    unsetenv("QVK_ARGV_RECORD");
    SetProgramFolder({});
  }

  void PlaceUpdate(std::string_view bytes, std::string_view signature) {
    ASSERT_TRUE(folder_.WriteFile("update.exe", bytes));
    ASSERT_TRUE(folder_.WriteFile("update.exe.sig", signature));
  }

  std::string WaitForRecord() {
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < due) {
      const std::string text = testsupport::ReadWholeFile(record_);
      if (!text.empty() && text.back() == '\n' && text.find("\n") != text.rfind("\n")) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return testsupport::ReadWholeFile(record_);
  }

  testsupport::TempDir folder_{"qvk-update"};
  testsupport::TempDir records_{"qvk-update-record"};
  std::string record_ = records_.Sub("argv");
  std::string program_;
  SigningKey maker_;
};

TEST_F(UpdateStart, StartsAPrivateCopyOfTheVerifiedBytesWithTheProductName) {
  PlaceUpdate(program_, maker_.Sign(program_));
  const std::string path = folder_.Sub("update.exe");
  ASSERT_TRUE(StartVerifiedUpdate(path, maker_.PublicKeyBase64(), "Quorvik"));

  const std::string record = WaitForRecord();
  const size_t lineEnd = record.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << record;
  const fs::path copy = record.substr(0, lineEnd);
  EXPECT_EQ(record.substr(lineEnd + 1), "Quorvik\n");
  EXPECT_EQ(copy.filename(), "update.exe");
  EXPECT_EQ(copy.parent_path().parent_path(), folder_.Path());
  EXPECT_NE(copy, fs::path(path));
  EXPECT_EQ(testsupport::ReadWholeFile(copy), program_);
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UpdateStart, StartsNothingWithoutAGoodSignature) {
  SigningKey stranger;
  struct Case {
    const char* name;
    std::string bytes;
    std::string signature;
  };
  const Case cases[] = {
      {"ByAnotherKey", program_, stranger.Sign(program_)},
      {"OverOtherBytes", program_, maker_.Sign(program_ + "tail")},
      {"ErrorPageSavedAsTheProgram", "<html>404 Not Found</html>", "<html>404 Not Found</html>"},
      {"NoSignature", program_, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceUpdate(c.bytes, c.signature);
    EXPECT_FALSE(
        StartVerifiedUpdate(folder_.Sub("update.exe"), maker_.PublicKeyBase64(), "Quorvik"));
  }
  fs::remove(folder_.Path() / "update.exe.sig");
  EXPECT_FALSE(StartVerifiedUpdate(folder_.Sub("update.exe"), maker_.PublicKeyBase64(), "Quorvik"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace app
