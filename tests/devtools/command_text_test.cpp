#include "devtools/command_text.h"

#include <gtest/gtest.h>

namespace devtools {
namespace {

struct EscapeCase {
  const char* name;
  std::string_view ansi;  // code page 936
  std::string_view wire;
};

TEST(CommandText, EscapesEveryCharacterBeyondAscii) {
  const EscapeCase cases[] = {
      {"ascii", "{\"a\":1}", "{\"a\":1}"},
      {"controls and DEL stay", "a\tb\x7F", "a\tb\x7F"},
      {"chinese", "\xD6\xD0\xCE\xC4", "\\u4e2d\\u6587"},
      {"e acute from code page 936", "\xA8\xA6", "\\u00e9"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToEscapedAscii(c.ansi), c.wire) << c.name;
  }
}

TEST(CommandText, CharactersBeyondTheBmpBecomeTwoLowerCaseEscapes) {
  // U+1F600 in UTF-8.
  EXPECT_EQ(Utf8ToEscapedAscii("x\xF0\x9F\x98\x80y"), "x\\ud83d\\ude00y");
  EXPECT_EQ(Utf8ToEscapedAscii("\xE4\xB8\xAD"), "\\u4e2d");
}

TEST(CommandText, Utf8InputStopsAtItsFirstNul) {
  // The view holds five bytes, but conversion ends at the embedded NUL, so only "ab" remains.
  EXPECT_EQ(Utf8ToEscapedAscii(std::string_view("ab\0cd", 5)), "ab");
}

TEST(CommandText, TrailingNulUnitIsDropped) {
  // Only the final NUL unit is removed. U+00FF is still escaped because it lies beyond ASCII.
  EXPECT_EQ(EscapeNonAscii(std::u16string_view(u"a\u00ff\0", 3)), "a\\u00ff");
}

TEST(CommandText, RawFormPutsTheIdFirst) {
  struct Case {
    std::string_view command;
    int64_t id;
    std::string_view wire;
  } cases[] = {
      {"{\"method\":\"Page.enable\"}", 12, "{\"id\":12,\"method\":\"Page.enable\"}"},
      {"{\"method\":\"X\",\"params\":{\"a\":{}}}", 5,
       "{\"id\":5,\"method\":\"X\",\"params\":{\"a\":{}}}"},
      {"  {\"method\":\"X\"}", 7, "  {\"id\":7,\"method\":\"X\"}"},
      {"no brace", 9, "no brace"},
      {"{\"expression\":\"'\xD6\xD0'\"}", 3000000000LL,
       "{\"id\":3000000000,\"expression\":\"'\\u4e2d'\"}"},
  };
  // Leading spaces before the brace are kept. Text with no brace comes back unchanged. An id above
  // 32 bits is written in full, and the rest of the command is still escaped.
  for (const auto& c : cases) {
    EXPECT_EQ(RawCommandText(c.command, c.id), c.wire) << c.command;
  }
}

}  // namespace
}  // namespace devtools
