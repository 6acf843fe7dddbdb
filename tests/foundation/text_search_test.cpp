/*
 * Tests the byte-string search helpers, which take 1-based positions and give -1 or an empty
 * string when nothing is found. FindText and the byte mode of TextBetween can match at any byte,
 * even inside a two-byte character. ExtractBetween, ReplacePairs and TextAfter step over code page
 * 936 characters whole, so the trail byte 0x40 never matches "@".
 */
#include "foundation/text_search.h"

#include <gtest/gtest.h>

#include <climits>

namespace foundation {
namespace {

// "啊啊" in code page 936: the bytes A1 B0 straddle the two characters.
constexpr const char* kTwoChars = "\xB0\xA1\xB0\xA1";
// "丂" has the trail byte 0x40 ("@").
constexpr const char* kTrailAt = "\x81\x40x@y";

TEST(TextSearch, FindText) {
  struct Case {
    const char* text;
    const char* sought;
    int start;
    bool ignoreCase;
    int want;
  } cases[] = {
      {"abcabc", "bc", 1, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 0, false, 2},
      {"abcabc", "bc", -4, false, 2},
      {"abcabc", "bc", 6, false, -1},
      {"abcabc", "bc", 99, false, -1},
      {"ABC", "b", 1, true, 2},
      {"ABC", "b", 1, false, -1},
      {"", "b", 1, false, -1},
      {"abc", "", 1, false, -1},
      {kTwoChars, "\xA1\xB0", 1, false, 2},  // byte search: inside characters too
  };
  // A start of 1 or below searches from the first byte. Empty text, an empty sought string, or a
  // start past the last possible match gives -1. From start 3, the bc at 2 is passed over and the
  // one at 5 is found.
  for (const Case& c : cases)
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.want)
        << c.text << " / " << c.sought << " from " << c.start;
  EXPECT_EQ(FindTextFrom("abc", "", 1), -1);
  EXPECT_EQ(FindTextFrom("", "a", 1), -1);
  // INT_MIN is clamped like any other low start, so c is found at 3.
  EXPECT_EQ(FindTextFrom("abc", "c", INT_MIN), 3);
}

TEST(TextSearch, ExtractBetween) {
  // Both delimiters end in a marker, # plus four bytes, which the function matches as a double
  // quote; that is how id="42" yields 42.
  EXPECT_EQ(ExtractBetween("id=\"42\"", "id=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5"), "42");
  EXPECT_EQ(ExtractBetween("a[b]c", "[", ")"), "");
  EXPECT_EQ(ExtractBetween("a[b]c", "(", "]"), "");
  // Start 4 passes the bracket at 2, so the pair around d is taken.
  EXPECT_EQ(ExtractBetween("a[b]c[d]", "[", "]", 4), "d");
  EXPECT_EQ(ExtractBetween("<A>x</a>", "<a>", "</A>", 1, true), "x");
  EXPECT_EQ(ExtractBetween("<A>x</a>", "<a>", "</A>"), "");
  EXPECT_EQ(ExtractBetween("a[]c", "[", "]"), "");
  // No match is tried inside a two-byte character.
  EXPECT_EQ(ExtractBetween(kTrailAt, "@", "y"), "");
  // Here x at byte 3 and y at byte 5 enclose the standalone @. In the case above, the @ search
  // lands on that same byte, with nothing between it and y.
  EXPECT_EQ(ExtractBetween(kTrailAt, "x", "y"), "@");
}

TEST(TextSearch, ReplacePairs) {
  using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
  EXPECT_EQ(ReplacePairs("Hello.hello", {{"HELLO", "bye"}}), "bye.bye");
  // The fifth argument makes the match case-sensitive, so HELLO matches neither word.
  EXPECT_EQ(ReplacePairs("Hello.hello", {{"HELLO", "bye"}}, kReplaceAll, 1, true), "Hello.hello");
  EXPECT_EQ(ReplacePairs("Hello.hello", {{"HELLO", "bye"}}, 1), "bye.hello");
  EXPECT_EQ(ReplacePairs("Hello.hello", {{"HELLO", "bye"}}, 0), "Hello.hello");
  // The fourth argument is a 1-based start: text before it is kept but not searched. A start of 12
  // lies past all 11 bytes.
  EXPECT_EQ(ReplacePairs("Hello.hello", {{"HELLO", "bye"}}, kReplaceAll, 2), "Hello.bye");
  EXPECT_EQ(ReplacePairs("Hello.hello", {{"HELLO", "bye"}}, kReplaceAll, 12), "Hello.hello");
  // Pairs apply in turn; a replacement is not searched again within its pass.
  EXPECT_EQ(ReplacePairs("aaa", Pairs{{"a", "aa"}, {"aa", "b"}, {"", "x"}}), "bbb");
  // Matches do not overlap: aaaa holds two aa, giving aa. In the case above, aaa became aaaaaa,
  // then bbb, and the empty pair changed nothing.
  EXPECT_EQ(ReplacePairs("aaaa", {{"aa", "a"}}), "aa");
  EXPECT_EQ(ReplacePairs("", {{"a", "b"}}), "");
  // A two-byte character is copied whole, never matched at its second byte.
  EXPECT_EQ(ReplacePairs(kTwoChars, {{"\xA1\xB0", "-"}}), kTwoChars);
  EXPECT_EQ(ReplacePairs(kTrailAt, {{"@", "#"}}), "\x81\x40x#y");
  EXPECT_EQ(ReplacePairs("ab\xB0", {{"b", "c"}}), "ac\xB0");  // a cut-off lead byte stays
}

TEST(TextSearch, TextBetween) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    std::optional<int> start;
    bool textMode, backward, outermost;
    const char* want;
  } cases[] = {
      {"x=1;y=2;", "=", ";", {}, false, false, false, "1"},
      {"x=1;y=2;", "=", ";", {}, false, true, false, "2"},
      {"x=1;y=2;", "=", ";", {}, false, false, true, "1;y=2"},
      {"x=1;y=2;", "=", ";", 4, false, false, false, "2"},
      {"x=1;y=2;", "=", ";", 4, false, true, false, "1"},
      {"x=1;y=2;", "=", ";", 0, false, true, false, ""},
      {"x=1;y=2;", "=", ";", 3, false, false, true, "1;y=2"},  // outermost ignores the start
      {"aBcXdEf", "bC", "De", {}, true, false, false, "X"},
      {"aBcXdEf", "bC", "De", {}, false, false, false, ""},
      {"[a]", "[", "]", {}, true, false, true, ""},  // the last character is out of reach
      {"[a]", "[", "]", {}, false, false, true, "a"},
      {"]a[", "[", "]", {}, false, false, true, ""},  // right before left
      {"x=1", "=", ";", {}, false, false, false, ""},
      {"x=1", "", "1", {}, false, false, false, ""},  // empty delimiter: not found bytewise
      {kTrailAt, "@", "y", {}, false, false, false, "x@"},
      {kTrailAt, "@", "y", {}, true, false, false, ""},
      {"a=1;", "=", ";", 99, false, true, false, "1"},
  };
  // With no start, forward takes the first pair and backward the last. Start 4 searches from the
  // first semicolon, start 99 is clamped, and textMode ignores case. In byte mode, @ matches the
  // trail byte at 2, giving x@. textMode finds the real @ at 4, with nothing before y.
  for (const Case& c : cases)
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.textMode, c.backward, c.outermost),
              c.want)
        << c.text << " " << c.left << " " << c.right << " text=" << c.textMode
        << " back=" << c.backward << " outer=" << c.outermost;
}

TEST(TextSearch, TextAfter) {
  struct Case {
    const char* text;
    const char* delimiter;
    std::optional<int> start;
    bool ignoreCase, forward;
    const char* want;
  } cases[] = {
      {"a/b/c", "/", {}, false, false, "c"},     {"a/b/c", "/", {}, false, true, "b/c"},
      {"a/b/", "/", {}, false, false, "b/"},     {"a/b/c", "/", 4, false, false, "b/c"},
      {"a/b/c", "/", 3, false, true, "c"},       {"a/b/c", "-", {}, false, false, ""},
      {"a/b/c", "/", INT_MIN, false, false, ""}, {"aXbxc", "x", {}, true, false, "c"},
      {"aXbxc", "x", 4, true, false, "bxc"},     {"aXbxc", "x", 4, false, false, ""},
      {kTrailAt, "@", {}, false, true, "y"},     {"abc", "", {}, false, false, "abc"},
  };
  // Backward is the default and never takes a delimiter at the start position itself, which by
  // default is the text's end. So a/b/ yields b/, and a/b/c from 4 yields b/c. An empty delimiter
  // returns the whole text.
  for (const Case& c : cases)
    EXPECT_EQ(TextAfter(c.text, c.delimiter, c.start, c.ignoreCase, c.forward), c.want)
        << c.text << " " << c.delimiter << " forward=" << c.forward;
}

}  // namespace
}  // namespace foundation
