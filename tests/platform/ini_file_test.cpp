/*
 * Tests the INI rules twice over: first on text in memory through FindIniText and SetIniText, then
 * on real files through ReadIniText and WriteIniText in a fresh temporary folder per test. The
 * text cases fix matching, trimming, quoting, insertion points and line breaks. The file cases add
 * the on-disk side: default on a missing file, byte-exact output, refusal without change, and how
 * each encoding is detected and written back in its own form.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One lookup: the content to search, the section and key asked for, and the text FindIniText must
// give.
struct ReadCase {
  const char* content;
  const char* section;
  const char* key;
  const char* expected;  // the default is "dflt"
};

// The rows fix these rules: names match without regard to ASCII case; spaces around brackets, keys
// and values are trimmed; a matching pair of quotes is stripped, a lone one kept; the value runs
// from the first "=" on; the first matching section or key wins; ";" starts a comment; lines
// before any section belong to none; code page 936 trail bytes are compared exactly, not
// case-folded.
TEST(IniRules, Read) {
  const ReadCase cases[] = {
      ReadCase{"[Sec]\r\nKey=Value\r\n", "sEC", "kEY", "Value"},
      ReadCase{"  [ Sec ]  \r\n  key  =  v a  \r\n", "Sec", "key", "v a"},
      ReadCase{"[s]\nk=\" quoted \"\n", "s", "k", " quoted "},
      ReadCase{"[s]\nk='single'\n", "s", "k", "single"},
      ReadCase{"[s]\nk=\"half\n", "s", "k", "\"half"}, ReadCase{"[s]\nk=a=b\n", "s", "k", "a=b"},
      ReadCase{"[s]\nk=\n", "s", "k", ""}, ReadCase{"[s]\nk=1\n", "t", "k", "dflt"},
      ReadCase{"[s]\nk=1\n", "s", "j", "dflt"}, ReadCase{"[a]\nk=1\n[b]\nx=2\n", "b", "k", "dflt"},
      ReadCase{"[a]\nk=1\n[A]\nk=2\n", "a", "k", "1"}, ReadCase{"[a]\nk=1\nK=2\n", "a", "k", "1"},
      ReadCase{"[a]\n;k=1\n", "a", "k", "dflt"}, ReadCase{"k=0\n[a]\nk=1", "a", "k", "1"},
      // Two code page 936 characters whose trail bytes are "A" and "a" differ.
      ReadCase{"[\x81\x41]\nk=1\n", "\x81\x61", "k", "dflt"},
      ReadCase{"[\x81\x41]\nk=1\n", "\x81\x41", "k", "1"}, ReadCase{"", "s", "k", "dflt"}};
  // Each lookup passes "dflt" as the default, so a row expecting "dflt" means nothing was found.
  for (const ReadCase& c : cases) {
    EXPECT_EQ(FindIniText(c.content, c.section, c.key, "dflt"), c.expected)
        << c.content << " / " << c.section << " / " << c.key;
  }
}

// One write: content before, the section, key and value set, and the exact content after.
struct WriteCase {
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

// Rows cover an empty file getting a new section, a key rewritten in place, a new key placed after
// the section's last line but before a blank line, a missing section appended after the
// unterminated last line gets CRLF, and a rewritten line ending in CRLF even inside a file of bare
// LF breaks.
TEST(IniRules, Write) {
  const WriteCase cases[] = {
      WriteCase{"", "s", "k", "v", "[s]\r\nk=v\r\n"},
      // The key keeps its spelling; every other line stays as it was.
      WriteCase{"; note\r\n[S]\r\nKey=old\r\nother=1\r\n", "s", "key", "new",
                "; note\r\n[S]\r\nKey=new\r\nother=1\r\n"},
      WriteCase{"[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "A", "k", "v",
                "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
      WriteCase{"[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      WriteCase{"[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
      WriteCase{"[a]\nx=1\n[b]\ny=2\n", "a", "x", "3", "[a]\nx=3\r\n[b]\ny=2\n"},
      WriteCase{"[a]\r\n", "a", "k", "", "[a]\r\nk=\r\n"}};
  for (const WriteCase& c : cases) {
    std::string content = c.before;
    ASSERT_TRUE(SetIniText(content, c.section, c.key, c.value)) << c.before;
    EXPECT_EQ(content, c.after) << c.before;
    // Reading back what was written must give the value again, so every write row is also a round
    // trip.
    EXPECT_EQ(FindIniText(content, c.section, c.key), c.value) << c.before;
  }
}

// A CR or LF in any name or value could inject a new section or key, and an empty or all-space
// name has nothing to match; each must be refused.
TEST(IniRules, LineBreaksAndEmptyNamesAreRefused) {
  const std::string before = "[a]\r\nk=1\r\n";
  const struct {
    const char *section, *key, *value;
  } refused[] = {{"a\r\n[b", "k", "1"}, {"a", "k\nx", "1"}, {"a", "k", "2\r\nport=3"},
                 {"a", "k", "2\rx"},    {"", "k", "1"},     {"a", " ", "1"}};
  for (const auto& r : refused) {
    std::string content = before;
    EXPECT_FALSE(SetIniText(content, r.section, r.key, r.value)) << r.section << r.key << r.value;
    // A refused write must leave the content byte for byte as it was.
    EXPECT_EQ(content, before);
  }
}

// Gives each test its own temporary folder, made in SetUp and removed with all its contents in
// TearDown.
class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qvk-ini-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why the string's own data is
    // passed; a failed ASSERT here stops the test before it runs.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Reads the file as raw bytes, so line breaks and encodings are compared exactly as stored.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  fs::path folder_;
};

// A read of a missing file gives the default; the first write creates the file with CRLF breaks,
// later reads match the key in any case, and a second write replaces the value in place.
TEST_F(IniFile, MissingFileGivesDefaultAndWriteCreatesIt) {
  const std::string file = Path("port.ini");
  const std::string section = Utf8ToGbk("端口");
  EXPECT_EQ(ReadIniText(file, section, "port", "none"), "none");
  ASSERT_TRUE(WriteIniText(file, section, "port", "31234"));
  EXPECT_EQ(Bytes(file), "[\xB6\xCB\xBF\xDA]\r\nport=31234\r\n");
  EXPECT_EQ(ReadIniText(file, section, "PORT"), "31234");
  // After this write the folder must hold only the file, so no temporary or backup copy may
  // remain.
  ASSERT_TRUE(WriteIniText(file, section, "port", "40000"));
  EXPECT_EQ(Bytes(file), "[\xB6\xCB\xBF\xDA]\r\nport=40000\r\n");
  // Nothing is left behind beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A value carrying a line break is refused and the file keeps its earlier bytes.
TEST_F(IniFile, RefusedTextLeavesTheFileAlone) {
  const std::string file = Path("a.ini");
  ASSERT_TRUE(WriteIniText(file, "s", "k", "1"));
  EXPECT_FALSE(WriteIniText(file, "s", "k", "2\r\nk2=3"));
  EXPECT_EQ(Bytes(file), "[s]\r\nk=1\r\n");
}

// With the UTF-8 signature, reads convert to code page 936 and writes convert the code page 936
// value back to UTF-8, keeping the signature and every other line as stored.
TEST_F(IniFile, AFileWithTheUtf8SignatureIsReadAndWrittenAsUtf8) {
  const std::string file = Path("settings.ini");
  // "服务器" in UTF-8; "😀" has no code page 936 form and must survive a write.
  const std::string before =
      "\xEF\xBB\xBF[Server]\r\nHost=example.test\r\nName=\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8"
      "\r\n[Other]\r\nFace=\xF0\x9F\x98\x80\r\n";
  {
    // Written raw so the signature and UTF-8 bytes land unchanged.
    std::ofstream out(file, std::ios::binary);
    out << before;
  }
  EXPECT_EQ(ReadIniText(file, "Server", "Host"), "example.test");
  EXPECT_EQ(ReadIniText(file, "Server", "Name"), Utf8ToGbk("服务器"));
  ASSERT_TRUE(WriteIniText(file, "Server", "Port", Utf8ToGbk("端口")));
  EXPECT_EQ(Bytes(file),
            "\xEF\xBB\xBF[Server]\r\nHost=example.test\r\nName=\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8"
            "\r\nPort=\xE7\xAB\xAF\xE5\x8F\xA3\r\n[Other]\r\nFace=\xF0\x9F\x98\x80\r\n");
  EXPECT_EQ(ReadIniText(file, "Server", "Port"), Utf8ToGbk("端口"));
}

// An editor here saves UTF-8, with or without a signature; the program's own
// files are code page 936, whose bytes may form UTF-8 as well ("通知" does).
// Each is read as meant and keeps its form.
TEST_F(IniFile, EachEncodingIsReadAsMeantAndWrittenBackInItsForm) {
  // Names and values are kept both as UTF-8 and in code page 936 form so each case can state its
  // expected bytes.
  const std::string serverUtf8 = "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8";  // "服务器"
  const std::string portUtf8 = "\xE7\xAB\xAF\xE5\x8F\xA3";                // "端口"
  const std::string server = Utf8ToGbk(serverUtf8), port = Utf8ToGbk(portUtf8);
  const std::string notice = Utf8ToGbk("通知");
  ASSERT_EQ(notice, "\xCD\xA8\xD6\xAA");
  // For files people edit the encoding is detected from the content; for the program's own files
  // code page 936 is assumed even when the bytes are also valid UTF-8.
  constexpr IniFileKind kEdited = IniFileKind::kEditedByPeople;
  constexpr IniFileKind kOwn = IniFileKind::kWrittenByProgram;
  struct Case {
    const char* name;
    IniFileKind kind;
    std::string before;
    std::string nameRead;
    std::string after;  // once Port is set to "端口"
  };
  const Case cases[] = {
      {"UTF-8 with the signature", kEdited, "\xEF\xBB\xBF[Server]\r\nName=" + serverUtf8 + "\r\n",
       server, "\xEF\xBB\xBF[Server]\r\nName=" + serverUtf8 + "\r\nPort=" + portUtf8 + "\r\n"},
      {"plain UTF-8", kEdited, "[Server]\r\nName=" + serverUtf8 + "\r\n", server,
       "[Server]\r\nName=" + serverUtf8 + "\r\nPort=" + portUtf8 + "\r\n"},
      {"code page 936", kEdited, "[Server]\r\nName=" + server + "\r\n", server,
       "[Server]\r\nName=" + server + "\r\nPort=" + port + "\r\n"},
      {"ASCII only", kEdited, "[Server]\r\nName=maker\r\n", "maker",
       "[Server]\r\nName=maker\r\nPort=" + port + "\r\n"},
      {"the program's own code page 936 that forms UTF-8", kOwn,
       "[Server]\r\nName=" + notice + "\r\n", notice,
       "[Server]\r\nName=" + notice + "\r\nPort=" + port + "\r\n"},
  };
  const std::string file = Path("settings.ini");
  // One file is reused; the truncating write gives each case a clean start.
  for (const Case& c : cases) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.before;
    }
    // The empty default means a failed lookup would show as an empty string.
    EXPECT_EQ(ReadIniText(file, "Server", "Name", {}, c.kind), c.nameRead) << c.name;
    ASSERT_TRUE(WriteIniText(file, "Server", "Port", port, c.kind)) << c.name;
    EXPECT_EQ(Bytes(file), c.after) << c.name;
    EXPECT_EQ(ReadIniText(file, "Server", "Port", {}, c.kind), port) << c.name;
  }
}

// A write into a folder that does not exist fails rather than making it, and a folder standing
// where the file should be reads as the default and refuses a write.
TEST_F(IniFile, UnwritablePlacesFail) {
  EXPECT_FALSE(WriteIniText(Path("missing/a.ini"), "s", "k", "1"));
  fs::create_directory(Path("folder.ini"));
  EXPECT_EQ(ReadIniText(Path("folder.ini"), "s", "k", "d"), "d");
  EXPECT_FALSE(WriteIniText(Path("folder.ini"), "s", "k", "1"));
}

}  // namespace
}  // namespace platform
