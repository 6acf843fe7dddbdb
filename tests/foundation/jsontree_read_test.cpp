/*
 * Exercises the JsonTree handle's reads over parsed documents: typed getters, Exists, child access
 * by position and by key, keys, and copying member names and child handles into caller vectors.
 * Trees come from the shared Parsed helper, which fails the test when CreateOrParse rejects the
 * text. Narrow paths and their W forms are read side by side and resolve the same way. Child
 * handles share the tree's nodes, so a write through one shows in the tree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/jsontree/json_tree.h"
#include "tests/foundation/jsontree_test_util.h"

namespace foundation {
namespace {

TEST(JsonTreeRead, ValuesByKind) {
  JsonTree tree = Parsed(R"({"d":-2.7,"big":4294967297,"small":5e-8,"b":true,"s":" 42abc",
      "abc":"abc","n":null,"f":1.50,"o":{"x":1},"a":[1,2],"neg":"-12xyz","t":"true",
      "i2":4294967296,"e":"","ex":1e400})");
  struct Row {
    const char* path;
    const char* literal;
    const char* text;
    bool truth;
    double number;
    int64_t integer;
    int32_t small;
  };
  // GetLiteral gives source text only for numbers, booleans and null, and GetString gives it for
  // numbers and booleans but "" for null and containers. A string converts to a number from its
  // leading digits, so " 42abc" reads 42 and "abc" reads 0. Only the true literal or a number with
  // a nonzero integer part reads true: 5e-8 is false, and so is the string "true".
  const Row rows[] = {
      {"d", "-2.7", "-2.7", true, -2.7, -2, -2},
      {"big", "4294967297", "4294967297", true, 4294967297.0, 4294967297, 1},
      {"small", "5e-8", "5e-8", false, 5e-8, 0, 0},
      {"b", "true", "true", true, 1, 1, 1},
      {"s", "", " 42abc", false, 42, 42, 0},
      {"abc", "", "abc", false, 0, 0, 0},
      {"n", "null", "", false, 0, 0, 0},
      {"f", "1.50", "1.50", true, 1.5, 1, 1},
      {"o", "", "", false, 0, 0, 0},
      {"a", "", "", false, 0, 0, 0},
      {"neg", "", "-12xyz", false, -12, -12, -12},
      {"t", "", "true", false, 0, 0, 0},
      {"i2", "4294967296", "4294967296", true, 4294967296.0, 4294967296, 0},
      {"e", "", "", false, 0, 0, 0},
      {"ex", "1e400", "1e400", true, HUGE_VAL, INT64_MAX, -1},
      {"missing", "", "", false, 0, 0, 0},
      {"a[5]", "", "", false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(tree.GetLiteral(row.path), row.literal);
    EXPECT_EQ(tree.GetString(row.path), row.text);
    EXPECT_EQ(tree.GetBool(row.path), row.truth);
    EXPECT_DOUBLE_EQ(tree.GetDouble(row.path), row.number);
    EXPECT_EQ(tree.GetInt64(row.path), row.integer);
    // Integers truncate toward zero (-2.7 gives -2) and 1e400 saturates at INT64_MAX. The 32-bit
    // form keeps the low 32 bits, so 4294967297 gives 1, 4294967296 gives 0 and INT64_MAX gives
    // -1. It also reads " 42abc" as 0 where the 64-bit form reads 42.
    EXPECT_EQ(tree.GetInt(row.path), row.small);
    // The W forms read the same values.
    std::u16string widePath(row.path, row.path + std::char_traits<char>::length(row.path));
    EXPECT_EQ(tree.GetStringW(widePath),
              std::u16string(row.text, row.text + std::char_traits<char>::length(row.text)));
    EXPECT_EQ(tree.GetInt64W(widePath), row.integer);
    EXPECT_EQ(tree.GetBoolW(widePath), row.truth);
  }
  EXPECT_FALSE(tree.Exists("missing"));  // reading created nothing
}

TEST(JsonTreeRead, ExistsAndTheEmptyPath) {
  JsonTree scalar = Parsed(R"("hello")");
  // Exists is false for the empty path even when the root holds a value, yet GetString with an
  // empty path reads that root.
  EXPECT_FALSE(scalar.Exists(""));
  EXPECT_EQ(scalar.GetString(""), "hello");
  EXPECT_EQ(scalar.GetStringW(), u"hello");

  JsonTree tree = Parsed(R"({"o":{"x":1},"a":[1],"z":null})");
  struct Case {
    const char* path;
    bool exists;
  };
  // An index on an object picks a member by position, so "[2]" is the third root member, z. A null
  // member exists but nothing below it does, and "[-1]" never matches.
  const Case cases[] = {{"o.x", true},  {"o[0]", true}, {"[2]", true},   {"z", true},
                        {"a[0]", true}, {"o.y", false}, {"a[1]", false}, {"a[-1]", false},
                        {"[3]", false}, {"...", false}, {"z.q", false}};
  for (const Case& c : cases) EXPECT_EQ(tree.Exists(c.path), c.exists) << c.path;
  EXPECT_TRUE(tree.ExistsW(u"o.x"));
  EXPECT_FALSE(JsonTree().Exists("a"));
}

TEST(JsonTreeRead, MembersElementsAndKeys) {
  JsonTree tree = Parsed("{\"o\":{\"x\":1,\"\xD6\xD0\":2},\"a\":[10,20],\"s\":\"t\"}");
  EXPECT_EQ(tree.GetAt("o", 0).ToText(), "1");
  EXPECT_EQ(tree.GetAt("o", 1).KeyOf(), "\xD6\xD0");
  EXPECT_EQ(tree.GetAtW(u"a", 1).ToText(), "20");
  // An index outside the array, or any index into a string, yields a handle with no node.
  for (int32_t bad : {-1, 2}) EXPECT_EQ(tree.GetAt("a", bad).GetRootNode(), nullptr);
  EXPECT_EQ(tree.GetAt("s", 0).GetRootNode(), nullptr);
  EXPECT_EQ(tree.GetMember("o", "x").GetInt(), 1);
  EXPECT_EQ(tree.GetMemberW(u"o", u"\u4E2D").GetInt(), 2);
  EXPECT_EQ(tree.GetMember("a", "x").GetRootNode(), nullptr);
  EXPECT_EQ(tree.KeyOf("o.x"), "x");
  EXPECT_EQ(tree.KeyOfW(u"o[1]"), u"\u4E2D");
  // Array elements and the root have no key, and a missing path gives an empty key.
  EXPECT_EQ(tree.KeyOf("a[0]"), "");
  EXPECT_EQ(tree.KeyOf(), "");
  EXPECT_EQ(tree.KeyOfW(u"missing"), u"");

  // A member handle outlives the member's removal and still reads it.
  JsonTree member = tree.GetMember("", "o");
  EXPECT_TRUE(tree.RemoveMember("", "o"));
  EXPECT_EQ(member.ToText(), "{\"x\":1,\"\xD6\xD0\":2}");
  // The handle now holds a detached node, so it has no key and no parent.
  EXPECT_EQ(member.KeyOf(), "");
  EXPECT_EQ(member.Parent().GetRootNode(), nullptr);
}

TEST(JsonTreeRead, NamesAndChildrenOnlyReplaceOnSuccess) {
  JsonTree tree = Parsed(R"({"o":{"b":1,"a":2},"e":{},"a":[1,"x"],"ea":[]})");
  std::vector<std::string> names{"keep"};
  // Member names come in document order and replace the vector's contents. An empty object clears
  // the vector; a non-object or a missing path leaves it unchanged.
  EXPECT_EQ(tree.GetMemberNames("o", names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(tree.GetMemberNames("e", names), 0);
  EXPECT_TRUE(names.empty());
  names = {"keep"};
  EXPECT_EQ(tree.GetMemberNames("a", names), 0);
  EXPECT_EQ(tree.GetMemberNames("missing", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"keep"});
  std::vector<std::u16string> wideNames;
  EXPECT_EQ(tree.GetMemberNamesW(u"", wideNames), 4);
  EXPECT_EQ(wideNames.back(), u"ea");

  std::vector<JsonTree> children(3);
  // On success the vector is resized to the child count, which drops the three default handles.
  EXPECT_EQ(tree.GetChildren("a", children), 2);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1].GetString(), "x");
  EXPECT_EQ(tree.GetChildrenW(u"o", children), 2);
  EXPECT_EQ(children[0].KeyOf(), "b");
  // The children share the tree's values.
  children[0].SetInt("", 9);
  EXPECT_EQ(tree.GetInt("o.b"), 9);
  // Empty containers and scalars return 0 and leave the two previous handles in place, unlike
  // GetMemberNames, which clears the vector for an empty object.
  EXPECT_EQ(tree.GetChildren("ea", children), 0);
  EXPECT_EQ(tree.GetChildren("e", children), 0);
  EXPECT_EQ(tree.GetChildren("a[0]", children), 0);
  EXPECT_EQ(children.size(), 2u);
}

}  // namespace
}  // namespace foundation
