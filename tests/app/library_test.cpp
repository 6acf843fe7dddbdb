/*
 * Tests the unpacking of embedded library images and the writing of those libraries into the
 * program folder. MakeImage builds an image in the expected layout: a four-byte magic, then a
 * four-byte content length, both least significant byte first, then a zlib stream. The LibraryFile
 * fixture points the program folder at a fresh temporary directory. It swaps the message box and
 * process end for seams that only record their arguments, and registers two library specs, each
 * holding a file name, the MD5 of its content and its image. TearDown undoes all four.
 */
#include "app/library_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/process_end.h"
#include "app/program_folder.h"
#include "platform/md5.h"
#include "platform/ui/message_box.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> MakeImage(std::string_view content, uint32_t magic = kLibraryImageMagic) {
  // compressBound gives the largest size the packed data can reach; compress lowers packedLength
  // to the real size, and the vector is trimmed to that afterwards.
  uLongf packedLength = compressBound(content.size());
  std::vector<uint8_t> image(8 + packedLength);
  for (int i = 0; i < 4; ++i) {
    image[i] = static_cast<uint8_t>(magic >> (8 * i));
    image[4 + i] = static_cast<uint8_t>(content.size() >> (8 * i));
  }
  compress(image.data() + 8, &packedLength, reinterpret_cast<const Bytef*>(content.data()),
           content.size());
  image.resize(8 + packedLength);
  return image;
}

std::string Content(char fill, size_t size = 5000) {
  std::string content(size, fill);
  // Every seventh byte takes the low byte of its index, so the content is not one repeated
  // character: with size 5000, byte 0 is zero, byte 7 is 7, and so on.
  for (size_t i = 0; i < size; i += 7) content[i] = static_cast<char>(i);
  return content;
}

TEST(LibraryImage, InflatesWholeOrNotAtAll) {
  const std::string content = Content('x');
  const std::vector<uint8_t> good = MakeImage(content);
  EXPECT_EQ(InflateLibraryImage(good), content);

  std::vector<uint8_t> broken = good;
  broken[good.size() / 2] ^= 0x5A;
  std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<uint8_t> understated = MakeImage(content);
  // The length field now reads far below the 5000 bytes the stream really inflates to.
  understated[4] = 100, understated[5] = 0;  // room for 200 bytes only
  const std::vector<uint8_t> bad[] = {
      MakeImage(content, 0x033E0F0E),
      std::vector<uint8_t>(good.begin(), good.begin() + 7),
      std::vector<uint8_t>(good.begin(), good.begin() + 8),
      broken,
      truncated,
      understated,
  };
  // Wrong magic, a header cut short, a header with no stream, a corrupted byte, a cut-off stream
  // and an understated length must each give an empty string, never partial content.
  for (const auto& image : bad) EXPECT_EQ(InflateLibraryImage(image), "") << image.size();
}

class LibraryFile : public ::testing::Test {
 protected:
  struct Box {
    std::string text;
    platform::ui::MessageIcon icon;
  };

  void SetUp() override {
    SetProgramFolder(folder_.Path().string());
    platform::ui::SetMessageBoxSeam([this](std::string_view text, platform::ui::MessageIcon icon) {
      boxes_.push_back({std::string(text), icon});
    });
    SetProcessEndSeam([this](int code) { endCodes_.push_back(code); });
    specs_[0] = {"HPSocket4C.so", firstDigest_, firstImage_};
    specs_[1] = {"RapidJSON.so", secondDigest_, secondImage_};
    SetLibraryFiles(specs_);
  }
  void TearDown() override {
    SetLibraryFiles({});
    SetProcessEndSeam({});
    platform::ui::SetMessageBoxSeam({});
    SetProgramFolder({});
  }

  fs::path File(const char* name) const { return folder_.Path() / name; }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The result of stat is ignored, so a missing file yields an all-zero struct.
  static struct stat Stat(const fs::path& file) {
    struct stat st {};
    stat(file.c_str(), &st);
    return st;
  }

  testsupport::TempDir folder_{"qvk-lib"};
  // first_ is 20000 bytes long so that the changed-byte test can reach index 12345.
  const std::string first_ = Content('a', 20000), second_ = Content('b');
  const std::vector<uint8_t> firstImage_ = MakeImage(first_), secondImage_ = MakeImage(second_);
  const std::string firstDigest_ = platform::Md5Hex(first_),
                    secondDigest_ = platform::Md5Hex(second_);
  LibraryFileSpec specs_[2];
  std::vector<Box> boxes_;
  std::vector<int> endCodes_;
};

TEST_F(LibraryFile, MissingFilesAreWrittenAndUnchangedOnesLeftAlone) {
  ASSERT_TRUE(WriteSupportDlls());
  EXPECT_EQ(Read(File("HPSocket4C.so")), first_);
  EXPECT_EQ(Read(File("RapidJSON.so")), second_);

  const struct stat before = Stat(File("HPSocket4C.so"));
  ASSERT_TRUE(WriteSupportDlls());
  const struct stat after = Stat(File("HPSocket4C.so"));
  // An unchanged inode and modification time show that a file whose content matches its digest is
  // not written again.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(endCodes_.empty());
}

TEST_F(LibraryFile, ChangedByteIsRewrittenAsANewFile) {
  ASSERT_TRUE(WriteSupportDlls());
  std::string changed = first_;
  changed[12345] ^= 1;
  {
    std::ofstream out(File("HPSocket4C.so"), std::ios::binary | std::ios::trunc);
    out << changed;
  }
  // A running copy that has the old file open or mapped keeps it whole.
  std::ifstream held(File("HPSocket4C.so"), std::ios::binary);
  // The stream opened before the repair still reads the changed bytes afterwards, so the repair
  // puts a new file in place rather than writing into the old one. The entry count of 2 shows no
  // extra file is left behind.
  ASSERT_TRUE(WriteSupportDlls());
  EXPECT_EQ(Read(File("HPSocket4C.so")), first_);
  std::ostringstream old;
  old << held.rdbuf();
  EXPECT_EQ(old.str(), changed);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 2);
}

TEST_F(LibraryFile, FolderInItsPlaceThatCannotGoEndsWithBox) {
  fs::create_directories(File("HPSocket4C.so") / "inside");
  EXPECT_FALSE(WriteSupportDlls());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "本目录无法运行程序,请新建目录后运行");
  EXPECT_EQ(boxes_[0].icon, platform::ui::MessageIcon::kNone);
  EXPECT_EQ(endCodes_, std::vector<int>{1});
  // The second library is never written, because the first failure ends the run.
  EXPECT_FALSE(fs::exists(File("RapidJSON.so")));
}

TEST_F(LibraryFile, EmptyFolderInItsPlaceIsReplaced) {
  fs::create_directory(File("HPSocket4C.so"));
  ASSERT_TRUE(WriteSupportDlls());
  EXPECT_EQ(Read(File("HPSocket4C.so")), first_);
}

TEST_F(LibraryFile, UncreatableFileEndsWithErrorBoxBeforeTheSecond) {
  // No file can be created under /proc/self, so writing the first library fails.
  SetProgramFolder("/proc/self");
  EXPECT_FALSE(WriteSupportDlls());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "请以管理员身份重新运行本程序");
  EXPECT_EQ(boxes_[0].icon, platform::ui::MessageIcon::kError);
  EXPECT_EQ(endCodes_, std::vector<int>{1});
}

}  // namespace
}  // namespace app
