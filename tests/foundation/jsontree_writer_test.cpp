/*
 * Checks WriteToWide and WriteToAnsi on trees built by ParseText or by hand: compact and pretty
 * layout, escaping on and off, code page output, number literals kept as parsed, and what
 * EmptyNode leaves behind. It ends with how WideTextBuilder's buffer grows.
 */
#include "foundation/jsontree/json_writer.h"

#include <gtest/gtest.h>

#include "foundation/jsontree/json_parser.h"

namespace foundation {
namespace {

JsonNode* Parsed(std::u16string_view text) {
  JsonNode* root = NewObjectNode();
  // ParseText returns 0 on success. The caller owns the returned root and frees it with
  // ReleaseNode.
  EXPECT_EQ(ParseText(root, text, false, false), 0);
  return root;
}

TEST(JsonTreeWriter, CompactAndPretty) {
  struct Case {
    std::u16string text;
    std::u16string compact;
    std::u16string pretty;
  };
  // Pretty output puts object members on CRLF lines with one tab per level but keeps arrays on one
  // line. An object inside an array is indented one level deeper, as "b" at three tabs shows, and
  // an empty object becomes "{", CRLF, "}". Whitespace in the source is not kept.
  const Case cases[] = {
      {uR"({"a":[{"b":1}],"c":"x"})", uR"({"a":[{"b":1}],"c":"x"})",
       u"{\r\n\t\"a\":[{\r\n\t\t\t\"b\":1\r\n\t\t}],\r\n\t\"c\":\"x\"\r\n}"},
      {u"{}", u"{}", u"{\r\n}"},
      {uR"({"a":{}})", uR"({"a":{}})", u"{\r\n\t\"a\":{\r\n\t}\r\n}"},
      {u"[[],[1,2]]", u"[[],[1,2]]", u"[[],[1,2]]"},
      {u"{ \"a\" : [ 1 , true , null ] }", uR"({"a":[1,true,null]})",
       u"{\r\n\t\"a\":[1,true,null]\r\n}"},
  };
  for (const Case& c : cases) {
    JsonNode* root = Parsed(c.text);
    EXPECT_EQ(WriteToWide(root, false, true), c.compact);
    EXPECT_EQ(WriteToWide(root, true, true), c.pretty);
    ReleaseNode(root);
  }
}

TEST(JsonTreeWriter, EscapesValuesAndKeysApart) {
  JsonNode* root = NewObjectNode();
  // With escaping on, both key and value escape the quote, backslash and tab, but only the key
  // writes "/" as "\/". The value also escapes backspace, form feed, CR and LF, while U+0001 and
  // the CJK character pass through unescaped.
  ObjectSetMember(root, u"a/b\"\\\t", NewStringNode(u"a/b\"\\\t\b\f\r\n\u0001\u4E2D"));
  EXPECT_EQ(WriteToWide(root, false, true),
            u"{\"a\\/b\\\"\\\\\\t\":\"a/b\\\"\\\\\\t\\b\\f\\r\\n\u0001\u4E2D\"}");
  // Escaping off: written as stored, no longer valid JSON.
  EXPECT_EQ(WriteToWide(root, false, false), u"{\"a/b\"\\\t\":\"a/b\"\\\t\b\f\r\n\u0001\u4E2D\"}");
  ReleaseNode(root);
}

TEST(JsonTreeWriter, CodePageFormAndNone) {
  JsonNode* text = NewStringNode(u"\u4E2D\U0001F600");
  // A character the code page lacks becomes one "?", including the emoji stored as a surrogate
  // pair. A null node writes empty text in both forms.
  EXPECT_EQ(WriteToAnsi(text, false, true), "\"\xD6\xD0?\"");
  ReleaseNode(text);
  EXPECT_EQ(WriteToWide(nullptr, false, true), u"");
  EXPECT_EQ(WriteToAnsi(nullptr, false, true), "");
}

TEST(JsonTreeWriter, LiteralsComeBackUnchangedAndEmptiedScalarsStayValid) {
  JsonNode* root = Parsed(u"[1.50,1E+2,-0,1e400,\"\",true]");
  EXPECT_EQ(WriteToWide(root, false, true), u"[1.50,1E+2,-0,1e400,\"\",true]");
  // Before this step, literals such as 1.50, 1E+2 and -0 write back exactly as parsed. EmptyNode
  // then resets numbers to 0, strings to empty and booleans to false.
  for (int i = 0; i < ChildCount(root); ++i) EmptyNode(ChildAt(root, i));
  EXPECT_EQ(WriteToWide(root, false, true), u"[0,0,0,0,\"\",false]");
  ReleaseNode(root);

  JsonNode* empty = NewStringNode(u"");
  EXPECT_EQ(WriteToWide(empty, false, true), u"\"\"");
  ReleaseNode(empty);
}

TEST(JsonTreeWriter, BuilderGrowsAsDocumented) {
  // New(0) starts at 1024 bytes, and one Append of 511 characters still fits. A negative size also
  // starts at 1024, yet adding characters one at a time grows the buffer at the 511th. Clear
  // empties the text and leaves the builder usable.
  auto builder = WideTextBuilder::New(0);
  EXPECT_EQ(builder->CapacityBytes(), 1024);
  EXPECT_TRUE(builder->Append(std::u16string(511, u'x')));
  EXPECT_EQ(builder->CapacityBytes(), 1024);

  auto bigger = WideTextBuilder::New(1024);
  EXPECT_TRUE(bigger->Append(std::u16string(512, u'x')));
  EXPECT_EQ(bigger->CapacityBytes(), 3074);

  auto single = WideTextBuilder::New(-5);
  for (int i = 0; i < 510; ++i) single->AppendChar(u'x');
  EXPECT_EQ(single->CapacityBytes(), 1024);
  single->AppendChar(u'x');
  EXPECT_EQ(single->CapacityBytes(), 2054);
  EXPECT_EQ(single->Text(), std::u16string(511, u'x'));

  single->Clear();
  EXPECT_EQ(single->Text(), u"");
  EXPECT_TRUE(single->Append(u"ab"));
  EXPECT_EQ(single->Text(), u"ab");
}

}  // namespace
}  // namespace foundation
