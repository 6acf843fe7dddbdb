#include <gtest/gtest.h>

#include "app/account_folder.h"
#include "app/program_folder.h"

namespace app {
namespace {

struct NameCase {
  const char* name;
  std::string nickname;  // code page 936 (the tests compile as it)
  std::string expected;
};

// Test names carry the case name, not the bytes of the case.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class SanitizeNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeNameTable, KeepsAsciiLettersDigitsAndCommonIdeographs) {
  EXPECT_EQ(SanitizeName(GetParam().nickname), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    SanitizeName, SanitizeNameTable,
    ::testing::Values(NameCase{"Ascii", "Abc_123-xyz!", "Abc123xyz"},
                      NameCase{"Ideographs", "小明abc", "小明abc"},
                      NameCase{"FirstAndLastOfTheRange", "一龥", "一龥"},  // U+4E00, U+9FA5
                      // Code page 936 holds compatibility ideographs above U+9FA5 (FD 9C is
                      // U+F92C) and ideograph-like signs below U+4E00 (A9 96 is U+3007).
                      NameCase{"AboveTheRange",
                               "a\xFD\x9C"
                               "b",
                               "ab"},
                      NameCase{"BelowTheRange", "\xA9\x96", ""},
                      NameCase{"FullWidthSymbolsAndLetters", "ＡＢ，。！（小）", "小"},
                      NameCase{"Ampersand", "Tom&Jerry", "TomJerry"},
                      NameCase{"OnlyPunctuation", "~!@#$%^&*()", ""}, NameCase{"Empty", "", ""},
                      NameCase{"LoneLeadByte", std::string("ab\x81"), "ab"},
                      NameCase{"PathSeparators", "../a/b\\c", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SanitizeNameFolder, AnEmptyNameKeepsTheFilesInTheProgramFolder) {
  SetProgramFolder("/tmp/qvk-folder");
  EXPECT_EQ(AccountPath("!!!", "L.ini"), "/tmp/qvk-folder/L.ini");
  EXPECT_EQ(AccountPath("a&b", "LData/x/LData.txt"), "/tmp/qvk-folder/ab/LData/x/LData.txt");
  SetProgramFolder({});
}

}  // namespace
}  // namespace app
