/*
 * Checks the built-in key table text and the functions that read it: splitting kKeyTable into
 * CRLF-separated lines, parsing one line into a KeyTableLine, looking a character or key name up
 * to its first line, and ordering the typing pause bounds. TableLines is the helper the table
 * tests share to get the raw lines in order, so every count and line number below is tied to the
 * exact text of kKeyTable.
 */
#include "page/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace page {
namespace {

// Splits at each CRLF and keeps the text after the last one as the final line, so a table ending
// in CRLF would give a trailing empty line and an empty table gives one empty line.
std::vector<std::string> TableLines() {
  std::vector<std::string> lines;
  std::string_view rest = kKeyTable;
  for (;;) {
    size_t at = rest.find("\r\n");
    lines.emplace_back(rest.substr(0, at));
    if (at == std::string_view::npos) return lines;
    // Skips both separator bytes so the next search starts on the following line.
    rest.remove_prefix(at + 2);
  }
}

TEST(InputKeyTable, HasItsLinesInOrder) {
  std::vector<std::string> lines = TableLines();
  // Line numbers in quoted are one-based positions in this list, hence the number - 1 below.
  ASSERT_EQ(lines.size(), 134u);
  EXPECT_FALSE(kKeyTable.ends_with("\r\n"));
  // Only the first LF is checked: it must sit right after the first CR.
  EXPECT_EQ(kKeyTable.find('\n'), kKeyTable.find("\r\n") + 1);  // no bare LF
  const std::map<size_t, std::string> quoted = {
      {1, "27,Escape,0,0,27"},   {13, "123,F12,0,0,123"}, {17, "96,`,1,0,192"},
      {30, "8,Backspace,0,0,8"}, {35, "9,Tab,0,0,9"},     {36, "113,q,1,0,81"},
      {48, "92,\\,1,0,220"},     {64, "13,Enter,1,0,13"}, {73, "44,,,1,0,188"},
      {81, "32, ,1,0,32"},       {89, "33,!,1,1,49"},     {101, "81,Q,1,0,81"},
      {114, "65,A,1,0,65"},      {124, "34,\",1,1,222"},  {134, "63,?,1,1,191"}};
  for (const auto& [number, line] : quoted) EXPECT_EQ(lines[number - 1], line) << number;
}

// Every line but the comma's has five fields; a key that types text carries
// its own character code (13 for Enter), any other key its virtual-key code.
TEST(InputKeyTable, FieldsAgreeWithEachOther) {
  // Each key name is counted so names on more than one line can be listed afterwards.
  std::map<std::string, int> names;
  for (const std::string& text : TableLines()) {
    SCOPED_TRACE(text);
    std::optional<KeyTableLine> line = ReadKeyTableLine(text);
    ASSERT_TRUE(line);
    ++names[line->keyName];
    ASSERT_TRUE(line->producesText == "1" || line->producesText == "0");
    ASSERT_TRUE(line->shift == "1" || line->shift == "0");
    // A key without text, such as Tab, carries its virtual-key code as its char code and never
    // needs Shift.
    if (line->producesText == "0") {
      EXPECT_EQ(line->charCode, std::to_string(line->virtualKeyCode));
      EXPECT_EQ(line->shift, "0");
    } else if (line->keyName == "Enter") {
      EXPECT_EQ(line->charCode, "13");
    } else {
      // A text key other than Enter names one byte, and its char code is that byte read as
      // unsigned, so a byte above 127 does not turn negative.
      ASSERT_EQ(line->keyName.size(), 1u);
      EXPECT_EQ(line->charCode, std::to_string(static_cast<unsigned char>(line->keyName[0])));
    }
  }
  std::vector<std::string> doubled;
  for (const auto& [name, count] : names)
    if (count > 1) doubled.push_back(name);
  // 134 lines with 131 distinct names leaves three extra lines, so each of the three doubled names
  // appears exactly twice.
  EXPECT_EQ(doubled, (std::vector<std::string>{"Alt", "Control", "Shift"}));
  EXPECT_EQ(names.size(), 131u);
}

TEST(InputKeyTable, ReadsLinesOfFiveFieldsAndTheCommaLine) {
  // The six pieces are read as the comma line: the key name is the comma and the virtual-key code,
  // 188, comes from the last field.
  std::optional<KeyTableLine> comma = ReadKeyTableLine("44,,,1,0,188");
  ASSERT_TRUE(comma);
  EXPECT_EQ(comma->charCode, "44");
  EXPECT_EQ(comma->keyName, ",");
  EXPECT_EQ(comma->producesText, "1");
  EXPECT_EQ(comma->shift, "0");
  EXPECT_EQ(comma->virtualKeyCode, 188);

  std::optional<KeyTableLine> tab = ReadKeyTableLine("9,Tab,0,0,9");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->keyName, "Tab");
  EXPECT_EQ(tab->virtualKeyCode, 9);
  // A virtual-key field that is not a number is still accepted and reads as 0.
  ASSERT_TRUE(ReadKeyTableLine("65,A,1,0,x"));
  EXPECT_EQ(ReadKeyTableLine("65,A,1,0,x")->virtualKeyCode, 0);

  // Six pieces are accepted only as the exact comma line, so the same shape ending in 189 is
  // refused, as are empty text, three, four and six plain fields.
  for (std::string_view rejected : {"", "1,2,3", "44,,,1,0,189", "1,2,3,4,5,6", "13,Enter,1,0"})
    EXPECT_FALSE(ReadKeyTableLine(rejected)) << rejected;
}

TEST(InputLookupKeyTableLine, FindsTheFirstLineOfTheName) {
  struct Case {
    std::string character;
    std::string line;
  };
  // A lower-case letter shares the virtual-key code of its capital (97,a maps to 65); CRLF finds
  // the Enter line, while a lone CR, LF or tab, a two-byte character and empty input all give an
  // empty result.
  const Case cases[] = {
      {",", "44,,,1,0,188"},
      {"\r\n", "13,Enter,1,0,13"},
      {"Enter", "13,Enter,1,0,13"},
      {"A", "65,A,1,0,65"},
      {"a", "97,a,1,0,65"},
      {"b", "98,b,1,0,66"},
      {"!", "33,!,1,1,49"},
      {" ", "32, ,1,0,32"},
      {"\"", "34,\",1,1,222"},
      {"\\", "92,\\,1,0,220"},
      {"0", "48,0,1,0,48"},
      {"Tab", "9,Tab,0,0,9"},
      {"Shift", "16,Shift,0,0,16"},
      {"\r", ""},
      {"\n", ""},
      {"\t", ""},
      {"\xD6\xD0", ""},  // a double-byte character
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupKeyTableLine(c.character), c.line) << c.character;
}

TEST(InputTypingPause, DefaultsThenPutsTheBoundsInOrder) {
  struct Case {
    int32_t shortest, longest, low, high;
  };
  // Each bound of zero or less is replaced by its default, 60 for the shortest and 90 for the
  // longest, and the two are then put in order: {100, 0} becomes 100 and 90, hence 90..100; {0,
  // 50} becomes 60 and 50, hence 50..60.
  for (Case c : {Case{0, 0, 60, 90}, Case{-5, -1, 60, 90}, Case{100, 0, 90, 100},
                 Case{0, 50, 50, 60}, Case{30, 20, 20, 30}, Case{10, 200, 10, 200}}) {
    PauseBounds bounds = TypingPauseBounds(c.shortest, c.longest);
    EXPECT_EQ(bounds.shortestMs, c.low) << c.shortest << " " << c.longest;
    EXPECT_EQ(bounds.longestMs, c.high) << c.shortest << " " << c.longest;
  }
}

}  // namespace
}  // namespace page
