#include "page/char_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace page {
namespace {

using Chars = std::vector<std::string>;

TEST(InputSplitCharsLocal, CutsDoubleByteCharactersAndLineEnds) {
  struct Case {
    std::string text;
    Chars characters;
  };
  const Case cases[] = {
      {"", {}},
      {"ab", {"a", "b"}},
      {"\xD6\xD0\xCE\xC4"
       "a",
       {"\xD6\xD0", "\xCE\xC4", "a"}},  // GBK lead bytes
      {"\x81"
       "a",
       {"\x81"
        "a"}},  // a lead byte takes any next byte
      {"\x80"
       "a",
       {"\x80", "a"}},  // 0x80 leads nothing
      {"a\r\nb", {"a", "\r\n", "b"}},
      {"\r\r\n\n\r", {"\r", "\r\n", "\n", "\r"}},
      {"a\xD6", {"a", "\xD6"}},               // a lone last lead byte
      {std::string("ab\0c", 4), {"a", "b"}},  // a text ends at its first NUL
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCharsLocal(c.text), c.characters) << c.text;
}

TEST(InputSplitCharsUtf8, TakesTheLengthTheLeadByteGives) {
  // Each lead byte followed by seven continuation bytes and a final "z".
  struct Case {
    unsigned char lead;
    size_t length;
  };
  for (Case c : {Case{0x41, 1}, Case{0x80, 1}, Case{0xBF, 1}, Case{0xC3, 2}, Case{0xDF, 2},
                 Case{0xE4, 3}, Case{0xF0, 4}, Case{0xF7, 4}, Case{0xF8, 5}, Case{0xFB, 5},
                 Case{0xFC, 6}, Case{0xFD, 6}, Case{0xFE, 7}, Case{0xFF, 8}}) {
    std::string bytes = std::string(1, static_cast<char>(c.lead)) + std::string(7, '\x80') + "z";
    Chars characters = SplitCharsUtf8(bytes);
    ASSERT_FALSE(characters.empty());
    EXPECT_EQ(characters.front(), bytes.substr(0, c.length)) << int(c.lead);
    EXPECT_EQ(characters.size(), 1 + (8 - c.length) + 1) << int(c.lead);
    EXPECT_EQ(characters.back(), "z");
  }
}

TEST(InputSplitCharsUtf8, SkipsTheSignatureAndCutsAtTheEnd) {
  struct Case {
    std::string bytes;
    Chars characters;
  };
  const Case cases[] = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF"
       "a\xE4\xB8\xAD",
       {"a", "\xE4\xB8\xAD"}},
      {"a\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},  // only a leading signature is skipped
      {"\xE4\xB8", {"\xE4\xB8"}},                // cut at the end
      {"ab\xFF"
       "c",
       {"a", "b",
        "\xFF"
        "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCharsUtf8(c.bytes), c.characters);
}

}  // namespace
}  // namespace page
