#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CodePage, GbkUtf8RoundTrip) {
  EXPECT_EQ(GbkToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD"), "\xD6\xD0");
  EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(CodePage, EuroAtByte80AsWindowsMapsIt) {
  EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(CodePage, UnmappableCharactersAreReplacedOneByOne) {
  // "a", an emoji (a surrogate pair), "中": only the emoji is lost.
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80\xE4\xB8\xAD"), "a?\xD6\xD0");
  // A stray byte in UTF-8 input costs only itself.
  EXPECT_EQ(ToWide("a\xFF" "b", kCodePageUtf8), u"a\uFFFDb");
}

TEST(CodePage, WideForms) {
  EXPECT_EQ(ToWide("\xD6\xD0", kCodePageGbk), u"\u4E2D");
  EXPECT_EQ(FromWide(u"\u4E2D", kCodePageUtf8), "\xE4\xB8\xAD");
  EXPECT_EQ(FromWide(u"\u4E2D", kCodePageAnsi), "\xD6\xD0");
}

}  // namespace
}  // namespace platform
