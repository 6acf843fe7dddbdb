/*
 * Exercises the JsonNode layer beneath JsonTree: the key hash, the member map that buckets object
 * members by hash while keeping their insertion order, the growable PointerList, and the reference
 * counts that tie a child's life to its container. New*Node gives the creator one reference.
 * ObjectSetMember and ArrayAppendChild take that reference over, AddRefNode adds one, and
 * ReleaseNode drops one and returns the count left. Several tests hold an extra reference on a
 * member and check that each way a container lets it go leaves the member with no parent, no key
 * and just the holder's reference.
 */
#include "foundation/jsontree/json_node.h"

#include <gtest/gtest.h>

#include "foundation/jsontree/json_writer.h"

namespace foundation {
namespace {

// Releases the creator's reference at the end of a test.
struct Owned {
  explicit Owned(JsonNode* node) : node(node) {}
  ~Owned() { ReleaseNode(node); }
  JsonNode* node;
};

std::u16string Text(const JsonNode* node) {
  // Writes the node on one line, the form every expected string here uses.
  return WriteToWide(node, false, true);
}

TEST(JsonTreeNode, HashAndBuckets) {
  // An empty key hashes to 0, and a one-character key to its code unit, a being 97.
  EXPECT_EQ(HashKey(u"a"), 97u);
  EXPECT_EQ(HashKey(u"ab"), 94275u);
  EXPECT_EQ(HashKey(u""), 0u);
}

TEST(JsonTreeNode, MemberMapRehashesAtThresholdAndKeepsOrder) {
  Owned object(NewObjectNode());
  JsonMemberMap& map = *object.node->members;
  // A new object's map starts with 11 buckets and grows once its member count passes 8.
  EXPECT_EQ(map.BucketCount(), 11);
  EXPECT_EQ(map.Threshold(), 8);
  struct Step {
    int members;
    int buckets;
  };
  // The map grows at 9, 18 and 36 members, each time to twice its buckets plus one (11, 23, 47,
  // 95), so the limits after growing are 17 and 35 members.
  const Step steps[] = {{8, 11}, {9, 23}, {17, 23}, {18, 47}, {35, 47}, {36, 95}};
  int added = 0;
  for (const Step& step : steps) {
    for (; added < step.members; ++added) {
      // Suffixes run from A up to 'A' + 35, past Z into punctuation and lowercase letters, which
      // still gives 36 distinct keys.
      std::u16string key = std::u16string(u"k").append(1, static_cast<char16_t>(u'A' + added));
      ASSERT_TRUE(ObjectSetMember(object.node, key, NewInt64Node(added)));
    }
    EXPECT_EQ(map.BucketCount(), step.buckets) << step.members << " members";
  }
  // Every member is still found by key and in insertion order.
  for (int i = 0; i < added; ++i) {
    std::u16string key = std::u16string(u"k").append(1, static_cast<char16_t>(u'A' + i));
    JsonNode* member = ObjectMember(object.node, key);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->Int64Value(), i);
    // Growing must not disturb the order list, so ChildAt(i) is still the i-th member added.
    EXPECT_EQ(ChildAt(object.node, i), member);
  }
}

TEST(JsonTreeNode, PointerListGrowsToTwiceItsCapacityPlusOne) {
  auto list = PointerList::New();
  // Capacity grows from 8 to 2 × 8 + 1 = 17 on the ninth append, then to 2 × 17 + 1 = 35 on the
  // eighteenth.
  EXPECT_EQ(list->Capacity(), 8);
  for (int i = 0; i < 9; ++i) list->Append(nullptr);
  EXPECT_EQ(list->Capacity(), 17);
  for (int i = 9; i < 18; ++i) list->Append(nullptr);
  EXPECT_EQ(list->Capacity(), 35);
  // The factories return null for a negative capacity, for zero buckets and for 0.0 as the map's
  // second argument.
  EXPECT_EQ(PointerList::New(-1), nullptr);
  EXPECT_EQ(JsonMemberMap::New(0), nullptr);
  EXPECT_EQ(JsonMemberMap::New(11, 0.0f), nullptr);
}

TEST(JsonTreeNode, ChildAtBounds) {
  Owned object(NewObjectNode());
  ObjectSetMember(object.node, u"first", NewInt64Node(1));
  ObjectSetMember(object.node, u"second", NewInt64Node(2));
  EXPECT_EQ(ChildAt(object.node, 1), ObjectMember(object.node, u"second"));
  EXPECT_EQ(ChildAt(object.node, -1), nullptr);
  EXPECT_EQ(ChildAt(object.node, 2), nullptr);
  // The map's order list also answers an index past its end with null.
  EXPECT_EQ(object.node->members->Order().ItemAt(2), nullptr);
}

TEST(JsonTreeNode, ReplacingAMemberKeepsItsPlaceAndLetsTheOldOneGo) {
  Owned object(NewObjectNode());
  ObjectSetMember(object.node, u"a", NewInt64Node(1));
  ObjectSetMember(object.node, u"b", NewInt64Node(2));
  JsonNode* old = ObjectMember(object.node, u"a");
  AddRefNode(old);  // someone else still holds the old member
  // The new value takes a's first place; the old node is detached and keeps only the extra
  // reference.
  ObjectSetMember(object.node, u"a", NewStringNode(u"x"));
  EXPECT_EQ(Text(object.node), u"{\"a\":\"x\",\"b\":2}");
  EXPECT_EQ(old->parent, nullptr);
  EXPECT_TRUE(old->key.empty());
  EXPECT_EQ(old->RefCount(), 1);
  // Releasing that last reference returns 0, and the container still counts two members.
  EXPECT_EQ(ReleaseNode(old), 0);
  EXPECT_EQ(object.node->members->Count(), 2);
}

TEST(JsonTreeNode, ReleasingTheLastReferenceOfAMemberRemovesIt) {
  Owned object(NewObjectNode());
  ObjectSetMember(object.node, u"a", NewInt64Node(1));
  ObjectSetMember(object.node, u"b", NewInt64Node(2));
  // The container held the member's only reference, so releasing it also removes the member from
  // the map.
  EXPECT_EQ(ReleaseNode(ObjectMember(object.node, u"a")), 0);
  EXPECT_EQ(object.node->members->Count(), 1);
  EXPECT_EQ(Text(object.node), u"{\"b\":2}");

  Owned array(NewArrayNode());
  ArrayAppendChild(array.node, NewInt64Node(1));
  ArrayAppendChild(array.node, NewInt64Node(2));
  // Detaching the first item leaves only the later one in the array.
  DetachFromParent(ChildAt(array.node, 0));
  EXPECT_EQ(Text(array.node), u"[2]");
}

TEST(JsonTreeNode, ConvertingAContainerReleasesItsChildren) {
  Owned node(NewArrayNode());
  ArrayAppendChild(node.node, NewInt64Node(1));
  JsonNode* item = ChildAt(node.node, 0);
  AddRefNode(item);
  // Converting the array to an object drops its items; the held item loses its parent and keeps
  // just the extra reference.
  ASSERT_TRUE(MakeObject(node.node));
  EXPECT_EQ(node.node->kind, JsonKind::kObject);
  EXPECT_EQ(item->parent, nullptr);
  EXPECT_EQ(item->RefCount(), 1);
  ReleaseNode(item);

  ObjectSetMember(node.node, u"m", NewInt64Node(1));
  // Converting the other way likewise empties the object's members.
  ASSERT_TRUE(MakeArray(node.node));
  EXPECT_EQ(Text(node.node), u"[]");
}

TEST(JsonTreeNode, Truthiness) {
  struct Case {
    JsonNode* node;
    bool truthy;
  };
  // Doubles count as true only away from zero: 1e-8 is false, but 2e-7 and -2e-7 are true. 2^32
  // has all its low 32 bits zero and is still true. The string true, null and an empty object are
  // false.
  const Case cases[] = {
      {NewDoubleNode(1e-8), false},     {NewDoubleNode(2e-7), true}, {NewDoubleNode(-2e-7), true},
      {NewInt64Node(4294967296), true}, {NewInt64Node(0), false},    {NewBoolNode(true), true},
      {NewStringNode(u"true"), false},  {NewNullNode(), false},      {NewObjectNode(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTruthy(c.node), c.truthy) << NodeKind(c.node);
    ReleaseNode(c.node);
  }
  // A null node is never truthy.
  EXPECT_FALSE(IsTruthy(nullptr));
}

TEST(JsonTreeNode, LiteralsOfNewNumbers) {
  struct Case {
    JsonNode* node;
    std::u16string literal;
  };
  // Doubles are written with up to 13 significant digits (a third gives thirteen 3s). 1e20 is
  // written as 1e+20 and 1500 without a fraction, and a literal passed to NewDoubleNode is kept as
  // given. INT64_MIN is written in full.
  const Case cases[] = {
      {NewDoubleNode(0.1), u"0.1"},
      {NewDoubleNode(1e20), u"1e+20"},
      {NewDoubleNode(1.0 / 3), u"0.3333333333333"},
      {NewDoubleNode(1500), u"1500"},
      {NewDoubleNode(2.5, u"2.50"), u"2.50"},
      {NewInt64Node(-5), u"-5"},
      {NewInt64Node(INT64_MIN), u"-9223372036854775808"},
      {NewBoolNode(false), u"false"},
      {NewNullNode(), u"null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NodeLiteral(c.node), c.literal);
    ReleaseNode(c.node);
  }
}

TEST(JsonTreeNode, NullArgumentsAreHarmless) {
  // Every call accepts null. Queries answer -1, 0, false or null, and the calls with no result do
  // nothing.
  EXPECT_EQ(NodeKind(nullptr), -1);
  EXPECT_EQ(AddRefNode(nullptr), 0);
  EXPECT_EQ(ReleaseNode(nullptr), 0);
  EXPECT_FALSE(MakeObject(nullptr));
  EXPECT_FALSE(SetNodeNull(nullptr));
  EXPECT_FALSE(ObjectSetMember(nullptr, u"a", nullptr));
  EXPECT_EQ(ChildAt(nullptr, 0), nullptr);
  ClearNodeContents(nullptr);
  EmptyNode(nullptr);
  DetachFromParent(nullptr);
}

// A member that a holder keeps while its container lets go of it (cleared,
// emptied, replaced, freed) must end up unattached, and releasing it later
// must not touch the container.
TEST(JsonTreeNode, HeldMemberOutlivesEveryWayItsContainerGivesItUp) {
  enum Way { kClear, kEmpty, kReplace, kFreeParent, kConvert };
  // Each pass builds a fresh root holding inner and a second member, then takes an extra reference
  // on inner for the holder.
  for (Way way : {kClear, kEmpty, kReplace, kFreeParent, kConvert}) {
    JsonNode* root = NewObjectNode();
    JsonNode* inner = NewObjectNode();
    ObjectSetMember(inner, u"deep", NewStringNode(u"kept"));
    ObjectSetMember(root, u"held", inner);
    ObjectSetMember(root, u"other", NewInt64Node(1));
    AddRefNode(inner);
    switch (way) {
      case kClear:
        ClearNodeContents(root);
        break;
      case kEmpty:
        EmptyNode(root);
        break;
      case kReplace:
        ObjectSetMember(root, u"held", NewNullNode());
        break;
      case kFreeParent:
        break;
      case kConvert:
        MakeArray(root);
        break;
    }
    if (way == kFreeParent) {
      // root's only reference is the creator's, so releasing it frees root and lets go of its
      // members.
      ReleaseNode(root);
      root = nullptr;
    }
    EXPECT_EQ(inner->parent, nullptr) << way;
    EXPECT_TRUE(inner->key.empty()) << way;
    EXPECT_EQ(inner->RefCount(), 1) << way;
    // inner's own children survive their holder's container letting inner go.
    EXPECT_EQ(NodeString(ObjectMember(inner, u"deep")), u"kept") << way;
    if (root) {
      // The container is re-set while the old member lives on.
      ObjectSetMember(root, u"held", NewInt64Node(7));
      EXPECT_EQ(ObjectMember(root, u"held")->Int64Value(), 7) << way;
    }
    EXPECT_EQ(ReleaseNode(inner), 0) << way;
    // In the kFreeParent pass root is null here, which ReleaseNode accepts.
    ReleaseNode(root);
  }
}

}  // namespace
}  // namespace foundation
