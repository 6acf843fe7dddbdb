/*
 * Exercises the JsonTree operations that combine or reorder documents: merging parsed text at a
 * path, sorting object members by name or any container with a comparator, cloning, assigning
 * members, appending every item, and inserting a member at a position. Most cases build a fresh
 * tree with Parsed, make one call, and check both the returned bool and the text ToText writes
 * afterwards, so a refused call must leave the tree as it was. Two tests use 50000 nesting levels
 * or 100000 equal elements, sizes at which one nested call per level or per partition step would
 * go that many calls deep. ReferenceSort restates the two-sided partition so that QuickSortNodes
 * can be checked for the very same permutation.
 */
#include <gtest/gtest.h>

#include <random>

#include "foundation/jsontree/json_copy.h"
#include "foundation/jsontree/json_tree.h"
#include "tests/foundation/jsontree_test_util.h"

namespace foundation {
namespace {

TEST(JsonTreeMerge, Table) {
  struct Case {
    std::string target;
    std::string path;
    std::string text;
    // When false, members the target lacks are skipped rather than added; members already present
    // still take the new value.
    bool addMissing;
    bool result;
    std::string written;
  };
  // With addMissing false, b becomes 3 but y is not added. A merge at a path still builds that
  // path (p.q in an empty tree), a scalar can become a container (c becomes {"d":2}), and an empty
  // source object leaves the target's members alone. Refused cases (array text into an object
  // root, an object into the scalar a[0], the malformed {bad) return false with the target
  // untouched. A value put at the path keeps its literal 1.50, while a member added inside an
  // object is written anew as 1.5.
  const Case cases[] = {
      {R"({"a":{"x":1},"b":true})", "", R"({"a":{"y":2},"b":3})", true, true,
       R"({"a":{"x":1,"y":2},"b":3})"},
      {R"({"a":{"x":1},"b":true})", "", R"({"a":{"y":2},"b":3})", false, true,
       R"({"a":{"x":1},"b":3})"},
      {R"({"a":{"x":1},"c":1})", "", R"({"a":{}})", false, true, R"({"a":{"x":1},"c":1})"},
      {R"({"a":1})", "", "[1,2]", true, false, R"({"a":1})"},
      {R"({"a":1,"b":2})", "a", "[1.50,2]", false, true, R"({"a":[1.50,2],"b":2})"},
      {R"({"a":{"x":1}})", "", R"({"a":{"y":1.50,"x":[1]}})", true, true,
       R"({"a":{"x":[1],"y":1.5}})"},
      {R"({"a":[{"x":1}]})", "a[0]", R"({"y":2})", true, true, R"({"a":[{"x":1,"y":2}]})"},
      {R"({"a":[1]})", "a[0]", R"({"y":2})", true, false, R"({"a":[1]})"},
      {R"({"a":1})", "", "{bad", true, false, R"({"a":1})"},
      {R"({})", "p.q", "{z:1}", false, true, R"({"p":{"q":{"z":1}}})"},
      {R"({"a":{"b":{"c":1}}})", "", R"({"a":{"b":{"c":{"d":2}}}})", false, true,
       R"({"a":{"b":{"c":{"d":2}}}})"},
  };
  for (const Case& c : cases) {
    JsonTree tree = Parsed(c.target);
    EXPECT_EQ(tree.MergeText(c.path, c.text, false, c.addMissing), c.result) << c.text;
    EXPECT_EQ(tree.ToText(), c.written) << c.text;
  }
  JsonTree wide = Parsed(R"({"a":{"x":1}})");
  EXPECT_TRUE(wide.MergeTextW(u"a", u"{\"u\":\"\\u0041\"}", true, true));
  EXPECT_EQ(wide.ToText(), R"({"a":{"x":1,"u":"A"}})");
}

TEST(JsonTreeMerge, DeepTextMergesAndCopiesWithoutRecursion) {
  // Each level is the five characters {"a": plus one closing brace, so the text is 6 × 50000 + 1 =
  // 300001 characters long.
  constexpr int kDepth = 50000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "{\"a\":";
  text += "1" + std::string(kDepth, '}');
  JsonTree tree;
  tree.CreateOrParse(text);
  // Merging a document into an identical one changes nothing, so the merge and the Clone must both
  // pass all 50000 levels and still reproduce the input exactly.
  EXPECT_TRUE(tree.MergeText("", text, false, true));
  JsonTree copy = tree.Clone();
  EXPECT_EQ(copy.ToText(), text);
}

TEST(JsonTreeSort, MembersByName) {
  struct Case {
    std::string text;
    bool descending;
    bool ignoreCase;
    std::string written;
  };
  // Names compare letter by letter, with a lowercase letter ahead of its uppercase form (a, A, B)
  // and M after b; descending is the exact reverse. With ignoreCase, ab and Ab tie and keep their
  // input order. Digits compare as characters, so k10 sorts before k9.
  const Case cases[] = {
      {R"({"b":1,"a":2,"M":3})", false, false, R"({"a":2,"b":1,"M":3})"},
      {R"({"b":1,"a":2,"M":3})", true, false, R"({"M":3,"b":1,"a":2})"},
      {R"({"A":1,"a":2,"B":3})", false, false, R"({"a":2,"A":1,"B":3})"},
      {R"({"A":1,"a":2,"B":3})", true, false, R"({"B":3,"A":1,"a":2})"},
      {R"({"ab":1,"a":2,"Ab":3,"b":4})", false, true, R"({"a":2,"ab":1,"Ab":3,"b":4})"},
      {R"({"k10":1,"k9":2,"k1":3})", false, false, R"({"k1":3,"k10":1,"k9":2})"},
  };
  for (const Case& c : cases) {
    JsonTree tree = Parsed(c.text);
    EXPECT_TRUE(tree.SortMembers("", c.descending, c.ignoreCase));
    EXPECT_EQ(tree.ToText(), c.written) << c.text;
    // The map still finds every member after its order changed.
    std::vector<std::string> names;
    tree.GetMemberNames("", names);
    for (const std::string& name : names) EXPECT_TRUE(tree.Exists(name)) << name;
  }
  // SortMembers accepts only an object: an array root and a path that does not exist both return
  // false.
  JsonTree array = Parsed("[3,1]");
  EXPECT_FALSE(array.SortMembers());
  EXPECT_FALSE(array.SortMembersW(u"missing"));
}

// Orders nodes by Int64Value and returns -1, 0 or 1; a nonzero user value flips the sign, so the
// same comparator sorts in descending order.
int32_t ByInt(const JsonNode* first, const JsonNode* second, int32_t user) {
  int64_t a = first->Int64Value();
  int64_t b = second->Int64Value();
  int32_t order = a < b ? -1 : (a > b ? 1 : 0);
  return user ? -order : order;
}

TEST(JsonTreeSort, WithComparator) {
  JsonTree tree = Parsed(R"({"a":[3,1,2,5,4],"o":{"x":2,"y":1},"s":"text"})");
  tree.SortWith("a", ByInt);
  EXPECT_EQ(tree.ToText("a"), "[1,2,3,4,5]");
  tree.SortWithW(u"a", ByInt, 1);
  EXPECT_EQ(tree.ToText("a"), "[5,4,3,2,1]");
  // On an object the comparator sees the member values, so y (1) moves ahead of x (2) and keeps
  // its name.
  tree.SortWith("o", ByInt);
  EXPECT_EQ(tree.ToText("o"), R"({"y":1,"x":2})");
  // A string target and a missing path have no checked result, and unlike Clone, SortWith does not
  // build the missing path.
  tree.SortWith("s", ByInt);
  tree.SortWith("missing", ByInt);
  EXPECT_FALSE(tree.Exists("missing"));
}

TEST(JsonTreeSort, AllEqualOverManyElementsKeepsTheOrder) {
  constexpr int kCount = 100000;
  JsonTree tree;
  tree.CreateOrParse("[]");
  JsonNode* root = tree.GetRootNode();
  for (int i = 0; i < kCount; ++i) ArrayAppendChild(root, NewInt64Node(i));
  // Every comparison ties. In the partition scheme ReferenceSort spells out, each step then moves
  // nothing and splits off only the pivot, so the items must stay in place, and a sort that
  // recursed on both sides would go about 100000 calls deep.
  tree.SortWith("", [](const JsonNode*, const JsonNode*, int32_t) { return 0; });
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(ChildAt(root, i)->Int64Value(), i);
}

// The partition scheme as the tree has always sorted, recursing on both sides.
void ReferenceSort(std::vector<JsonNode*>& e, int low, int high) {
  if (low >= high) return;
  // Median of three: after these swaps e[high] holds the largest of the three, e[mid] the smallest
  // and e[low] the median, which becomes the pivot. For 3, 1, 2 at low, mid, high, the first swap
  // gives 2, 1, 3, and the pivot is 2.
  int mid = low + (high - low) / 2;
  if (ByInt(e[low], e[high], 0) > 0) std::swap(e[low], e[high]);
  if (ByInt(e[mid], e[high], 0) > 0) std::swap(e[mid], e[high]);
  if (ByInt(e[mid], e[low], 0) > 0) std::swap(e[mid], e[low]);
  JsonNode* pivot = e[low];
  // Hole-filling partition: the pivot's slot is the first hole, filled from the right by an
  // element below the pivot; that element's slot then becomes the hole filled from the left by one
  // above it. Elements equal to the pivot are skipped from both sides, so they stay where they
  // are.
  int i = low, j = high;
  while (i < j) {
    while (i < j && ByInt(e[j], pivot, 0) >= 0) --j;
    if (i < j) e[i++] = e[j];
    while (i < j && ByInt(e[i], pivot, 0) <= 0) ++i;
    if (i < j) e[j--] = e[i];
  }
  // The last hole is the pivot's final place. Both sides then recurse, so the call depth can reach
  // the element count.
  e[i] = pivot;
  ReferenceSort(e, low, i - 1);
  ReferenceSort(e, i + 1, high);
}

TEST(JsonTreeSort, SameOrderAsTheTwoSidedRecursion) {
  // A fixed seed keeps the rounds repeatable. Values lie in 0..round, so in round 0 every value is
  // equal, and later rounds still have many duplicates among up to 400 elements.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<JsonNode*> nodes;
    int count = 1 + static_cast<int>(random() % 400);
    for (int i = 0; i < count; ++i) nodes.push_back(NewInt64Node(random() % (1 + round)));
    std::vector<JsonNode*> expected = nodes;
    ReferenceSort(expected, 0, count - 1);
    // Sorts the inclusive range 0..count-1, the same bounds given to ReferenceSort.
    QuickSortNodes(nodes.data(), ByInt, 0, 0, count - 1);
    EXPECT_EQ(nodes, expected) << round;  // the very same permutation, equal entries included
    // Each node came from NewInt64Node and holds only its creator's reference, which is released
    // here.
    for (JsonNode* node : nodes) ReleaseNode(node);
  }
}

// Clone writes numbers from their values, so the literal 1.50 becomes 1.5. The copy has its own
// root with one reference, and changing it leaves the source alone.
TEST(JsonTreeCopy, CloneIsIndependentAndFormatsNumbersAnew) {
  JsonTree tree = Parsed(R"({"a":[1.50,{"b":"x"}],"n":null,"t":true})");
  JsonTree copy = tree.Clone();
  EXPECT_EQ(copy.ToText(), R"({"a":[1.5,{"b":"x"}],"n":null,"t":true})");
  copy.SetString("a[1].b", "changed");
  EXPECT_EQ(tree.GetString("a[1].b"), "x");
  EXPECT_EQ(copy.GetRootNode()->RefCount(), 1);
  EXPECT_EQ(tree.CloneW(u"a[1]").ToText(), R"({"b":"x"})");
  // Cloning a missing path builds it and copies the null it made.
  EXPECT_EQ(tree.Clone("m.q").ToText(), "null");
  EXPECT_EQ(tree.ToText("m"), R"({"q":null})");
  // A tree with no root clones to a handle with no root.
  EXPECT_EQ(JsonTree().Clone().GetRootNode(), nullptr);
}

TEST(JsonTreeCopy, AssignMembersAndAppendAll) {
  JsonTree tree = Parsed(R"({"o":{"a":1,"b":2},"l":[1]})");
  JsonTree members = Parsed(R"({"b":20,"c":30})");
  // Source members replace same-named ones where they stand (b), the others are added after them
  // (c), and a is kept.
  EXPECT_TRUE(tree.AssignMembers("o", members));
  EXPECT_EQ(tree.ToText("o"), R"({"a":1,"b":20,"c":30})");
  JsonTree array = Parsed("[7,8]");
  EXPECT_FALSE(tree.AssignMembers("l", array));
  EXPECT_EQ(tree.KindOf("l"), 5);  // not made an object
  // A source with no root is refused, while an empty object succeeds and changes nothing.
  EXPECT_FALSE(tree.AssignMembers("o", JsonTree()));
  EXPECT_TRUE(tree.AssignMembers("o", Parsed("{}")));

  // AppendAll copies an array source's items to the end; an object source is refused.
  EXPECT_TRUE(tree.AppendAll("l", array));
  EXPECT_EQ(tree.ToText("l"), "[1,7,8]");
  EXPECT_FALSE(tree.AppendAll("l", members));
  EXPECT_TRUE(tree.AppendAll("l", Parsed("[]")));

  // Into itself: each source member or item once.
  JsonTree self = Parsed("[1,[2]]");
  EXPECT_TRUE(self.AppendAll("", self));
  EXPECT_EQ(self.ToText(), "[1,[2],1,[2]]");
  JsonTree selfObject = Parsed(R"({"a":{"k":1}})");
  // Assigning into a member of the same tree copies a as it was before the call, so the nested a
  // holds only k.
  EXPECT_TRUE(selfObject.AssignMembers("a", selfObject));
  EXPECT_EQ(selfObject.ToText(), R"({"a":{"k":1,"a":{"k":1}}})");
}

TEST(JsonTreeCopy, InsertMemberAt) {
  JsonTree value = Parsed("9");
  struct Case {
    int32_t position;
    const char* name;
    bool result;
    std::string written;
  };
  // Positions run from 0 to the member count, where 2 appends at the end; 3 and -1 are refused and
  // change nothing. Inserting the existing name b replaces its value where it stands instead of
  // adding a second b.
  const Case cases[] = {
      {0, "z", true, R"({"z":9,"a":1,"b":2})"}, {1, "z", true, R"({"a":1,"z":9,"b":2})"},
      {2, "z", true, R"({"a":1,"b":2,"z":9})"}, {3, "z", false, R"({"a":1,"b":2})"},
      {-1, "z", false, R"({"a":1,"b":2})"},     {0, "b", true, R"({"a":1,"b":9})"},
  };
  for (const Case& c : cases) {
    JsonTree tree = Parsed(R"({"a":1,"b":2})");
    EXPECT_EQ(tree.InsertMemberAt("", c.position, c.name, value), c.result) << c.written;
    EXPECT_EQ(tree.ToText(), c.written);
    if (c.result) {
      EXPECT_EQ(tree.GetInt(c.name), 9);
    }
  }
  JsonTree many;
  many.CreateOrParse();
  for (int i = 0; i < 20; ++i) {
    // Each insert at position 0 goes before the earlier ones, so the last key, k plus 'a' + 19,
    // which is kt, ends up first while ka is still found by name.
    EXPECT_TRUE(many.InsertMemberAtW(u"", 0, std::u16string(u"k").append(1, u'a' + i), value));
  }
  EXPECT_EQ(many.Count(), 20);
  EXPECT_EQ(many.KeyOf("[0]"), "kt");
  EXPECT_EQ(many.GetInt("ka"), 9);
}

}  // namespace
}  // namespace foundation
