/*
 * Drives the path resolver over a JSON node tree: ResolvePathCreating builds the objects, arrays
 * and null padding a path needs, ResolvePath only looks up, and SplitPath exposes the parsed
 * segments. Each result is checked by writing the tree back with WriteToWide as compact, escaped
 * text, so a case shows the tree shape its paths produce. Roots are freed with ReleaseNode after
 * their checks.
 */
#include "foundation/jsontree/json_path.h"

#include <gtest/gtest.h>

#include "foundation/jsontree/json_writer.h"

namespace foundation {
namespace {

// Paths set one after another on an empty object root, each to the text "v".
struct CreateCase {
  std::vector<std::u16string> paths;
  std::u16string written;
};

TEST(JsonTreePath, CreatingTable) {
  // Worked cases: "data[3].name" pads three nulls before the new object, and "[2]" on the object
  // root turns the root into an array. A key segment meeting an array, or an index meeting an
  // object or scalar, replaces that node, so "a[0]" then "a.b" ends as an object. "[-1]" and "[]"
  // append each time. A backslash escapes a following dot, bracket or backslash and is kept before
  // any other character or at the end. Empty segments from repeated dots are skipped.
  const CreateCase cases[] = {
      {{u"messages[0].role", u"messages[0].content"},
       uR"({"messages":[{"role":"v","content":"v"}]})"},
      {{u"data[3].name"}, uR"({"data":[null,null,null,{"name":"v"}]})"},
      {{u"a.b[2]"}, uR"({"a":{"b":[null,null,"v"]}})"},
      {{u"a\\.b"}, uR"({"a.b":"v"})"},
      {{u"a.b"}, uR"({"a":{"b":"v"}})"},
      {{u"a\\[0\\]"}, uR"({"a[0]":"v"})"},
      {{u"a\\\\b"}, uR"({"a\\b":"v"})"},
      {{u"a\\"}, uR"({"a\\":"v"})"},
      {{u"a\\q"}, uR"({"a\\q":"v"})"},
      {{u"[2]"}, uR"([null,null,"v"])"},
      {{u"a[-1]", u"a[-1]"}, uR"({"a":["v","v"]})"},
      {{u"a[]", u"a[]"}, uR"({"a":["v","v"]})"},
      {{u"a[x]"}, uR"({"a":["v"]})"},
      {{u"a[0][1]"}, uR"({"a":[[null,"v"]]})"},
      {{u"a[0]b"}, uR"({"a":[{"b":"v"}]})"},
      {{u"..a..b."}, uR"({"a":{"b":"v"}})"},
      {{u"a", u"a.b"}, uR"({"a":{"b":"v"}})"},
      {{u"a[0]", u"a.b"}, uR"({"a":{"b":"v"}})"},
      {{u"a.b", u"a[0]"}, uR"({"a":["v"]})"},
      // Malformed paths: "]" outside brackets is a key unit; an open bracket's
      // text ends as a key; dots inside brackets are index text.
      {{u"a]b"}, uR"({"a]b":"v"})"},
      {{u"a[1"}, uR"({"a":{"1":"v"}})"},
      {{u"a[1.5]"}, uR"({"a":[null,"v"]})"},
  };
  for (const CreateCase& c : cases) {
    JsonNode* root = NewObjectNode();
    for (const std::u16string& path : c.paths) {
      JsonNode* node = ResolvePathCreating(root, path);
      ASSERT_NE(node, nullptr);
      SetNodeStringSpan(node, u"v", 1);
    }
    // A u16string has no stream output, so the last path's length marks which case failed.
    EXPECT_EQ(WriteToWide(root, false, true), c.written) << c.paths.back().size();
    ReleaseNode(root);
  }
}

TEST(JsonTreePath, ReadsDoNotCreate) {
  JsonNode* root = NewObjectNode();
  ResolvePathCreating(root, u"a.b");
  ResolvePathCreating(root, u"c[1]");
  const std::u16string before = WriteToWide(root, false, true);
  ASSERT_EQ(before, uR"({"a":{"b":null},"c":[null,null]})");

  // An empty path, or one made only of dots, names the root itself.
  EXPECT_EQ(ResolvePath(root, u""), root);
  EXPECT_EQ(ResolvePath(root, u"..."), root);
  // An index on an object picks a member by position: [1] is the second member, c.
  EXPECT_EQ(ResolvePath(root, u"[1]"), ObjectMember(root, u"c"));
  EXPECT_EQ(ResolvePath(root, u"c[1]"), ChildAt(ObjectMember(root, u"c"), 1));
  // Reads never append: "[-1]" and "[]" find nothing, as do an index past the end and a step below
  // a scalar.
  for (std::u16string_view missing :
       {u"x", u"a.x", u"c[2]", u"c[-1]", u"c[]", u"a.b.c", u"[5]", u"a[1]"}) {
    EXPECT_EQ(ResolvePath(root, missing), nullptr) << missing.size();
  }
  EXPECT_EQ(WriteToWide(root, false, true), before);
  EXPECT_EQ(ResolvePath(nullptr, u"a"), nullptr);
  EXPECT_EQ(ResolvePathCreating(nullptr, u"a"), nullptr);
  ReleaseNode(root);
}

TEST(JsonTreePath, Segments) {
  // Six segments come out: x, y, index 3, index -2, the key "z.w" from the escaped dot, and index
  // -1 for the empty brackets.
  std::vector<PathSegment> segments = SplitPath(u"x.y[3][-2].z\\.w[]");
  ASSERT_EQ(segments.size(), 6u);
  EXPECT_EQ(segments[0].key, u"x");
  EXPECT_EQ(segments[1].key, u"y");
  EXPECT_EQ(segments[2].flags, PathSegment::kIndex);
  EXPECT_EQ(segments[2].index, 3);
  EXPECT_EQ(segments[3].index, -2);
  EXPECT_EQ(segments[4].key, u"z.w");
  EXPECT_EQ(segments[5].index, -1);
  EXPECT_TRUE(SplitPath(u"").empty());
  EXPECT_TRUE(SplitPath(u"..").empty());
}

}  // namespace
}  // namespace foundation
