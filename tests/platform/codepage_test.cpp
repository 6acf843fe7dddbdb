/*
 * Checks the code page conversions (code page 936, UTF-8 and wide strings) and the UTF-8 validity
 * test against fixed byte sequences, so each expectation fixes one exact byte-level result.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodePage, GbkUtf8RoundTrip) {
  EXPECT_EQ(GbkToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD"), "\xD6\xD0");
  // Empty input gives empty output rather than failing.
  EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(CodePage, EuroAtByte80AsWindowsMapsIt) {
  EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(CodePage, UnmappableCharactersAreReplacedOneByOne) {
  // "a", an emoji (a surrogate pair), "中": only the emoji is lost.
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80\xE4\xB8\xAD"), "a?\xD6\xD0");
  // A stray byte in UTF-8 input costs only itself.
  EXPECT_EQ(ToWide("a\xFF"
                   "b",
                   kCodePageUtf8),
            u"a\uFFFDb");
}

TEST(CodePage, WideForms) {
  EXPECT_EQ(ToWide("\xD6\xD0", kCodePageGbk), u"\u4E2D");
  EXPECT_EQ(FromWide(u"\u4E2D", kCodePageUtf8), "\xE4\xB8\xAD");
  // The ANSI code page is expected to give the same bytes as code page 936 here.
  EXPECT_EQ(FromWide(u"\u4E2D", kCodePageAnsi), "\xD6\xD0");
}

TEST(CodePage, ValidUtf8IsTold) {
  struct Case {
    const char* name;
    std::string_view bytes;
    bool valid;
  };
  // Each case carries a name that the loop streams into the failure message, so a failing row
  // names itself.
  const Case cases[] = {
      {"ASCII", "port=9222", true},
      {"two, three and four bytes", "\xC2\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true},
      {"the highest code point", "\xF4\x8F\xBF\xBF", true},
      {"code page 936 text", "\xB6\xCB\xBF\xDA", false},
      {"a stray continuation byte", "a\x80", false},
      {"a sequence cut short", "\xE4\xB8", false},
      {"an overlong form", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lead byte no form has", "\xF8\x88\x80\x80\x80", false},
  };
  // IsValidUtf8 must reject each malformed form outright, not just the cut-short one, so every
  // invalid row is a separate rule.
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace platform
