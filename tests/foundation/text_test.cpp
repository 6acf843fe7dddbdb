#include "foundation/text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace foundation {
namespace {

// "41 00 42" -> the three bytes.
std::string B(std::string_view hex) {
  std::string out;
  std::istringstream in{std::string(hex)};
  std::string byte;
  while (in >> byte) out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
  return out;
}

struct CodePageGuard {
  explicit CodePageGuard(unsigned cp) : saved(gCodePage.exchange(cp)) {}
  ~CodePageGuard() { gCodePage = saved; }
  unsigned saved;
};

TEST(Text, AnsiToWideEndsWithOneNulUnitUnlessCut) {
  EXPECT_EQ(AnsiToWide("A"), B("41 00 00 00"));
  EXPECT_EQ(AnsiToWide("A", true), B("41 00"));
  EXPECT_EQ(AnsiToWide(""), "");
  EXPECT_EQ(AnsiToWide("", true), "");
  EXPECT_EQ(AnsiToWide(B("D6 D0")), B("2D 4E 00 00"));  // 中 = U+4E2D
  // A text ends at its first NUL.
  EXPECT_EQ(AnsiToWide(B("41 00 42")), B("41 00 00 00"));
}

TEST(Text, AnsiToWideUsesTheProcessCodePage) {
  CodePageGuard utf8(kCodePageUtf8);
  EXPECT_EQ(AnsiToWide(B("E4 B8 AD"), true), B("2D 4E"));
}

TEST(Text, CodePageToWideStopsAtTheFirstZeroByte) {
  EXPECT_EQ(CodePageToWide(B("E4 B8 AD 00 41"), kCodePageUtf8), B("2D 4E 00 00"));
  EXPECT_EQ(CodePageToWide(B("00 41"), kCodePageGbk), "");
  EXPECT_EQ(CodePageToWide("", kCodePageGbk), "");
  // 0x80 is the euro sign in Windows' 936.
  EXPECT_EQ(CodePageToWide(B("80"), kCodePageGbk), B("AC 20 00 00"));
}

TEST(Text, TrimWideAtNul) {
  struct Case {
    const char* in;
    bool keep;
    const char* want;
  } cases[] = {
      {"41 00 00 00 42 00", false, "41 00"},
      {"41 00 00 00 42 00", true, "41 00 00 00"},
      {"00 00 41 00", false, ""},
      {"00 00 41 00", true, ""},
      {"41 00 42", false, "41 00"},  // odd length, no NUL: the odd byte goes
      {"41 00 42", true, "41 00 00 00"},
      {"41", true, ""},
      {"", true, ""},
      {"41 00 42 00", false, "41 00 42 00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrimWideAtNul(B(c.in), c.keep), B(c.want)) << c.in << " keep=" << c.keep;
}

TEST(Text, WideToCodePage) {
  EXPECT_EQ(WideToCodePage(B("2D 4E 00 00"), kCodePageGbk), B("D6 D0"));
  EXPECT_EQ(WideToCodePage(B("2D 4E"), kCodePageUtf8), B("E4 B8 AD"));
  EXPECT_EQ(WideToCodePage(B("2D 4E 00 00 41 00"), kCodePageUtf8), B("E4 B8 AD"));
  EXPECT_EQ(WideToCodePage(B("00 00 41 00"), kCodePageUtf8), "");
  EXPECT_EQ(WideToCodePage("", kCodePageUtf8), "");
  // An odd trailing byte meets the appended NUL unit and reads as a character.
  EXPECT_EQ(WideToCodePage(B("41 00 42"), kCodePageGbk), "AB");
  // An emoji has no place in 936: one "?" for the whole surrogate pair.
  EXPECT_EQ(WideToCodePage(B("41 00 3D D8 00 DE 42 00"), kCodePageGbk), "A?B");
}

TEST(Text, WideToTextAndWideToAnsi) {
  EXPECT_EQ(WideToText(B("2D 4E 00 00")), B("D6 D0"));  // the ANSI page is 936
  EXPECT_EQ(WideToText(B("2D 4E"), kCodePageUtf8), B("E4 B8 AD"));
  EXPECT_EQ(WideToAnsi(B("2D 4E 41 00 00 00")), B("D6 D0 41"));
  CodePageGuard utf8(kCodePageUtf8);
  EXPECT_EQ(WideToAnsi(B("2D 4E")), B("E4 B8 AD"));
}

TEST(Text, AnsiToUtf8WithCount) {
  struct Case {
    const char* gbk;
    const char* utf8;
  } cases[] = {
      {"D6 D0", "E4 B8 AD"}, {"", ""}, {"41 D6 D0 42", "41 E4 B8 AD 42"}, {"80", "E2 82 AC"},
      {"A1 A1", "E3 80 80"},  // ideographic space
  };
  for (const Case& c : cases) {
    int32_t count = -7;
    EXPECT_EQ(AnsiToUtf8(B(c.gbk), count), B(c.utf8)) << c.gbk;
    EXPECT_EQ(count, static_cast<int32_t>(B(c.utf8).size())) << c.gbk;
    EXPECT_EQ(AnsiToUtf8(B(c.gbk)), B(c.utf8)) << c.gbk;
  }
}

TEST(Text, AnsiToUtf8IgnoresTheProcessCodePage) {
  CodePageGuard utf8(kCodePageUtf8);
  EXPECT_EQ(AnsiToUtf8(B("D6 D0")), B("E4 B8 AD"));
}

TEST(Text, Utf8ToAnsiWithCount) {
  struct Case {
    const char* utf8;
    const char* gbk;
  } cases[] = {
      {"E4 B8 AD 00 41", "D6 D0"},  // stops at the zero byte
      {"E4 B8 AD", "D6 D0"},       {"", ""}, {"00 41", ""},
      {"F0 9F 98 80 41", "3F 41"},  // no emoji in 936
      {"FF 41", "3F 41"},           // invalid UTF-8 becomes U+FFFD, then "?"
  };
  for (const Case& c : cases) {
    int32_t count = -7;
    EXPECT_EQ(Utf8ToAnsi(B(c.utf8), count), B(c.gbk)) << c.utf8;
    EXPECT_EQ(count, static_cast<int32_t>(B(c.gbk).size())) << c.utf8;
    EXPECT_EQ(Utf8ToAnsi(B(c.utf8)), B(c.gbk)) << c.utf8;
  }
}

TEST(Text, RoundTripOfEveryTwoByteCharacterOfARow) {
  // One row of 936 through UTF-8 and back, byte for byte.
  std::string row;
  for (int trail = 0xA1; trail <= 0xFE; ++trail) row += {'\xB0', static_cast<char>(trail)};
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(row)), row);
  EXPECT_EQ(WideToAnsi(AnsiToWide(row)), row);
}

TEST(Text, CopyCString) {
  EXPECT_EQ(CopyCString(nullptr), "");
  EXPECT_EQ(CopyCString(""), "");
  EXPECT_EQ(CopyCString("ab\0c"), "ab");
}

}  // namespace
}  // namespace foundation
