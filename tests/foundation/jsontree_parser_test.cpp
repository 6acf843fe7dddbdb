#include "foundation/jsontree/json_parser.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/jsontree/json_writer.h"
#include "platform/codepage.h"

namespace foundation {
namespace {

struct ParseCase {
  std::u16string text;
  bool decode;
  bool containersOnly;
  int32_t code;
  int32_t position;
  std::u16string written;  // the root written back; a failed parse leaves it empty
};

// gtest prints a parameter through this overload in failure messages; the UTF-16 text goes to the
// stream as UTF-8.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << platform::FromWide(c.text, platform::kCodePageUtf8);
}

class JsonTreeParserTable : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonTreeParserTable, ParsesAndWritesBack) {
  const ParseCase& c = GetParam();
  JsonNode* root = NewObjectNode();
  // Seeded with -99 so each case also shows that ParseText writes the position on success, as 0.
  int32_t position = -99;
  EXPECT_EQ(ParseText(root, c.text, c.decode, c.containersOnly, &position), c.code);
  EXPECT_EQ(position, c.position);
  // A failed case shows the empty container kind the parse left behind.
  EXPECT_EQ(WriteToWide(root, false, true), c.written);
  EXPECT_EQ(ReleaseNode(root), 0);
}

// The table uses these codes: -2 for empty text, -4 for a key where none may stand, -5 for an
// unclosed container, -6 for a value that is not a token or stands out of place, and -7 for an
// unclosed string or escape. A repeated key keeps its last value. Empty array elements are
// skipped, but an object takes only one trailing comma. A refused scalar root fails at position 0.
const ParseCase kParseCases[] = {
    {uR"({"a":1,"b":[true,null,"x"]})", false, false, 0, 0, uR"({"a":1,"b":[true,null,"x"]})"},
    // Quotes and keys.
    {u"{a:1}", false, false, 0, 0, uR"({"a":1})"},
    {u"{'a':'b'}", false, false, 0, 0, uR"({"a":"b"})"},
    {uR"({"a":"it's"})", false, false, 0, 0, uR"({"a":"it's"})"},
    {u" { \"a\" : 1 , \"b\" :\t2 } ", false, false, 0, 0, uR"({"a":1,"b":2})"},
    {uR"({"a":1,"a":2})", false, false, 0, 0, uR"({"a":2})"},
    // Empty elements and trailing commas.
    {u"[1,,2]", false, false, 0, 0, u"[1,2]"},
    {u"[1,]", false, false, 0, 0, u"[1]"},
    {u"[,]", false, false, 0, 0, u"[]"},
    {u"[]", false, false, 0, 0, u"[]"},
    {uR"({"a":1,})", false, false, 0, 0, uR"({"a":1})"},
    {uR"({"a":1,,"b":2})", false, false, -6, 7, u"{}"},
    {u"{,}", false, false, -6, 1, u"{}"},
    // Keys out of place.
    {uR"({"":1})", false, false, -4, 3, u"{}"},
    {uR"({"a""b":1})", false, false, -4, 5, u"{}"},
    {uR"({"a" "b":1})", false, false, -4, 6, u"{}"},
    {uR"({"a"x:1})", false, false, -4, 4, u"{}"},
    {uR"({"a"})", false, false, -6, 0, u"{}"},
    {uR"({"a":})", false, false, -6, 5, u"{}"},
    {u"{:1}", false, false, -4, 1, u"{}"},
    {u"{{}}", false, false, -4, 1, u"{}"},
    // A comma may be missing after a nested container, but not before one.
    {u"[[1],[2]]", false, false, 0, 0, u"[[1],[2]]"},
    {u"[[1] 2]", false, false, 0, 0, u"[[1],2]"},
    {u"[[1][2]]", false, false, -4, 4, u"[]"},
    {uR"({"a":{"b":1} "c":2})", false, false, 0, 0, uR"({"a":{"b":1},"c":2})"},
    {uR"({"a":[1,{"b":[]}]})", false, false, 0, 0, uR"({"a":[1,{"b":[]}]})"},
    // Unclosed containers and strings.
    {u"[1", false, false, -5, 3, u"[]"},
    {uR"({"a":[1,2])", false, false, -5, 11, u"{}"},
    {uR"({"a":"x)", false, false, -7, 2, u"{}"},
    {uR"(["a)", false, false, -7, 1, u"[]"},
    // Two top-level containers.
    {uR"({"a":1}{"b":2})", false, false, 0, 0, uR"({"a":1,"b":2})"},
    {uR"({"a":1}[2])", false, false, 0, 0, u"[2]"},
    // Scalar roots: the whole text is the token.
    {uR"("abc")", false, false, 0, 0, uR"("abc")"},
    {u"'abc'", false, false, 0, 0, uR"("abc")"},
    {u"true", false, false, 0, 0, u"true"},
    {u" true", false, false, -6, 0, u"{}"},
    {u"null", false, false, 0, 0, u"null"},
    {u"123", false, false, 0, 0, u"123"},
    {u"1.5e3", false, false, 0, 0, u"1.5e3"},
    {u"-5", false, false, 0, 0, u"-5"},
    {u"+5", false, false, 0, 0, u"+5"},
    {u"[1E+2,.5,1.50]", false, false, 0, 0, u"[1E+2,.5,1.50]"},
    {u"1.2.3", false, false, -6, 0, u"{}"},
    {u"0x10", false, false, -6, 0, u"{}"},
    {u"e5", false, false, -6, 0, u"{}"},
    {u"True", false, false, -6, 0, u"{}"},
    {uR"({"a":1} x)", false, false, -6, 0, u"{}"},
    {u"[abc]", false, false, -6, 1, u"[]"},
    {u"{a:b}", false, false, -6, 3, u"{}"},
    // White space inside an unquoted token or key is no value.
    {u"[1 2]", false, false, -6, 1, u"[]"},
    {u"{a b:1}", false, false, -4, 1, u"{}"},
    {u"{\"a\":1 2}", false, false, -6, 5, u"{}"},
    // Options: containers only, byte-order mark.
    {uR"(xyz{"a":1})", false, true, 0, 0, uR"({"a":1})"},
    {uR"(xyz{"a":1})", false, false, -6, 0, u"{}"},
    {u"123", false, true, 0, 0, u"{}"},
    {u"\uFEFF{\"a\":1}", false, false, -6, 0, u"{}"},
    {u"\uFEFF{\"a\":1}", false, true, 0, 0, uR"({"a":1})"},
    {u"", false, false, -2, 0, u"{}"},
    // Escapes, "\u" on and off, bad "\u" left as written.
    {uR"(["\u0041"])", true, false, 0, 0, uR"(["A"])"},
    {uR"(["\u0041"])", false, false, 0, 0, uR"(["\\u0041"])"},
    {uR"(["a\u0000b"])", true, false, 0, 0, uR"(["ab"])"},
    {uR"({"\u0041":1})", true, false, 0, 0, uR"({"A":1})"},
    {uR"(["\u4e2D"])", true, false, 0, 0, u"[\"\u4E2D\"]"},
    {uR"(["\u12"])", true, false, 0, 0, uR"(["\\u12"])"},
    {uR"(["\uZZZZx"])", true, false, 0, 0, uR"(["\\uZZZZx"])"},
    {uR"(["\u00)", true, false, -7, 1, u"[]"},
    {uR"(["\)", true, false, -7, 1, u"[]"},
    {uR"(["a\nb","\nc","\r\n"])", false, false, 0, 0, uR"(["a\r\nb","\r\nc","\r\n"])"},
    {uR"(["a\/b","a\'b","\"\\\t"])", false, false, 0, 0, uR"(["a/b","a\\'b","\"\\\t"])"},
    {uR"(["a,]b",'x"y'])", false, false, 0, 0, uR"(["a,]b","x\"y"])"},
};

INSTANTIATE_TEST_SUITE_P(JsonTreeParser, JsonTreeParserTable, testing::ValuesIn(kParseCases));

TEST(JsonTreeParser, KindsAndValuesOfTokens) {
  JsonNode* root = NewObjectNode();
  // A leading + or . still reads as a number: +5 is an int64 and .5 a double. true and false read
  // back through Int64Value as 1 and 0.
  ASSERT_EQ(ParseText(root, u"[1.5e3,-5,+5,.5,true,false,null,\"s\"]", false, false), 0);
  struct Expected {
    JsonKind kind;
    double value;
  };
  const Expected expected[] = {{JsonKind::kDouble, 1500}, {JsonKind::kInt64, -5},
                               {JsonKind::kInt64, 5},     {JsonKind::kDouble, 0.5},
                               {JsonKind::kBool, 1},      {JsonKind::kBool, 0},
                               {JsonKind::kNull, 0},      {JsonKind::kString, 0}};
  for (int i = 0; i < 8; ++i) {
    JsonNode* item = ChildAt(root, i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, expected[i].kind) << i;
    if (item->kind == JsonKind::kDouble) {
      EXPECT_DOUBLE_EQ(item->DoubleValue(), expected[i].value);
    }
    if (item->kind == JsonKind::kInt64 || item->kind == JsonKind::kBool) {
      EXPECT_EQ(item->Int64Value(), static_cast<int64_t>(expected[i].value)) << i;
    }
  }
  ReleaseNode(root);
}

TEST(JsonTreeParser, Int64BeyondRangeSaturatesAndKeepsItsLiteral) {
  JsonNode* root = NewObjectNode();
  // Twenty digits exceed int64, so each value clamps to the nearer limit, while the node keeps its
  // literal and the text writes back unchanged.
  ASSERT_EQ(ParseText(root, u"[99999999999999999999,-99999999999999999999]", false, false), 0);
  EXPECT_EQ(ChildAt(root, 0)->Int64Value(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ChildAt(root, 1)->Int64Value(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(WriteToWide(root, false, true), u"[99999999999999999999,-99999999999999999999]");
  ReleaseNode(root);
}

TEST(JsonTreeParser, AFailedParseLeavesAnEmptyRootOfItsLastKind) {
  JsonNode* root = NewObjectNode();
  ASSERT_EQ(ParseText(root, u"{\"a\":1}", false, false), 0);
  // The refused parse still resets the root to an empty container of the text's kind, so the
  // object becomes an empty array.
  EXPECT_EQ(ParseText(root, u"[1,2", false, false), -5);
  EXPECT_EQ(root->kind, JsonKind::kArray);
  EXPECT_EQ(ChildCount(root), 0);
  // A null root is refused with -2, the same code as empty text.
  EXPECT_EQ(ParseText(nullptr, u"{}", false, false), -2);
  ReleaseNode(root);
}

TEST(JsonTreeParser, NumberTextRules) {
  struct Case {
    std::u16string token;
    int32_t kind;
  };
  // Kinds are 2 int64, 1 double, 3 bool and -1 none. In these cases, a trailing dot or one sign
  // after the first character makes a double (1., 1-2, +-1), while a second sign, a second e or a
  // second dot rejects the token; a leading space is passed over.
  const Case cases[] = {{u"12", 2},    {u"-1", 2},    {u"1.", 1},    {u"1e5", 1},    {u"1-2", 1},
                        {u"1e5e", -1}, {u"1..2", -1}, {u"+-1", 1},   {u"1+2-3", -1}, {u"a", -1},
                        {u"", -1},     {u"nul", -1},  {u"false", 3}, {u" 7", 2}};
  for (const Case& c : cases) EXPECT_EQ(ClassifyToken(c.token), c.kind) << c.token.size();
}

TEST(JsonTreeParser, DeepNestingParsesWritesAndReleasesWithoutRecursion) {
  constexpr int kDepth = 100000;
  // The array text is 200000 brackets, and the object text is 6 × 100000 + 1 = 600001 characters.
  std::u16string arrays = std::u16string(kDepth, u'[').append(kDepth, u']');
  std::u16string objects;
  for (int i = 0; i < kDepth; ++i) objects += u"{\"a\":";
  objects += u"1";
  objects += std::u16string(kDepth, u'}');
  for (const std::u16string& text : {arrays, objects}) {
    JsonNode* root = NewObjectNode();
    ASSERT_EQ(ParseText(root, text, false, false), 0);
    // The write must reproduce the input exactly, and ReleaseNode returning 0 shows that no
    // reference is left.
    EXPECT_EQ(WriteToWide(root, false, true), text);
    EXPECT_EQ(ReleaseNode(root), 0);
  }
}

}  // namespace
}  // namespace foundation
