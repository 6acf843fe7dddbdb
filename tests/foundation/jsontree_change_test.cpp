/*
 * Tests changes made to a JsonTree through paths of dotted member names and [n] indexes. Setters
 * create missing objects, arrays and null padding on the way, and the tests also cover clearing,
 * removal, and copies of another tree stored by member or index. Parsed builds each starting tree,
 * and ToText gives the result that is compared byte for byte. Handles from GetAt, GetMember and
 * GetOrCreate share nodes with the tree while attached. A value that leaves the tree stays alive
 * in its handle with an empty key and no parent, and the handle becomes its only owner.
 */
#include <gtest/gtest.h>

#include "foundation/jsontree/json_tree.h"
#include "tests/foundation/jsontree_test_util.h"

namespace foundation {
namespace {

TEST(JsonTreeChange, ApplicationBodiesComeOutByteExact) {
  JsonTree chat;
  chat.CreateOrParse();
  // messages[0] creates an array holding one object on first use and the next path reuses it;
  // members keep the order in which they were first set.
  EXPECT_TRUE(chat.SetString("messages[0].role", "user"));
  EXPECT_TRUE(chat.SetString("messages[0].content", "hi"));
  EXPECT_EQ(chat.ToText(), R"({"messages":[{"role":"user","content":"hi"}]})");

  JsonTree upload;
  upload.CreateOrParse();
  for (int row = 0; row < 3; ++row) {
    const std::string number = std::to_string(row);
    const std::string prefix = "data[" + number + "].";
    upload.SetString(prefix + "name", "n" + number);
    // Each title holds two non-ASCII bytes and a quote: ToText writes the bytes unchanged and
    // escapes the quote, while ToTextUtf8 writes three converted bytes in place of the two.
    upload.SetString(prefix + "title", "\xD6\xD0\"" + number);
    upload.SetString(prefix + "url", "http://x/" + number);
  }
  EXPECT_EQ(upload.ToText(),
            "{\"data\":["
            "{\"name\":\"n0\",\"title\":\"\xD6\xD0\\\"0\",\"url\":\"http://x/0\"},"
            "{\"name\":\"n1\",\"title\":\"\xD6\xD0\\\"1\",\"url\":\"http://x/1\"},"
            "{\"name\":\"n2\",\"title\":\"\xD6\xD0\\\"2\",\"url\":\"http://x/2\"}]}");
  EXPECT_EQ(upload.ToTextUtf8(),
            "{\"data\":[{\"name\":\"n0\",\"title\":\"\xE4\xB8\xAD\\\"0\","
            "\"url\":\"http://x/0\"},{\"name\":\"n1\",\"title\":\"\xE4\xB8\xAD"
            "\\\"1\",\"url\":\"http://x/1\"},{\"name\":\"n2\",\"title\":\""
            "\xE4\xB8\xAD\\\"2\",\"url\":\"http://x/2\"}]}");
}

TEST(JsonTreeChange, SettersTable) {
  struct Case {
    std::string start;
    void (*change)(JsonTree&);
    std::string written;
  };
  // Writing a[2] pads with nulls and wide text ends at its NUL. SetObject and SetArray keep a
  // value already of that kind and replace any other with an empty one. A string in the way of a
  // deeper path becomes an object, and ClearValue resets to the kind's empty value: false, 0 or
  // {}.
  const Case cases[] = {
      {"{}", [](JsonTree& t) { t.SetString("a.b[2]", "t"); }, R"({"a":{"b":[null,null,"t"]}})"},
      {"{}", [](JsonTree& t) { t.SetStringW(u"a", u"x\0y"); }, R"({"a":"x"})"},
      {"{}", [](JsonTree& t) { t.SetString("a", ""); }, R"({"a":""})"},
      {"{}", [](JsonTree& t) { t.SetDouble("d", 0.1); }, R"({"d":0.1})"},
      {"{}", [](JsonTree& t) { t.SetDoubleW(u"d", 1e20); }, R"({"d":1e+20})"},
      {"{}", [](JsonTree& t) { t.SetInt64("i", -5); }, R"({"i":-5})"},
      {"{}", [](JsonTree& t) { t.SetInt("i", INT32_MIN); }, R"({"i":-2147483648})"},
      {"{}", [](JsonTree& t) { t.SetBool("b", true); }, R"({"b":true})"},
      {"{\"n\":1}", [](JsonTree& t) { t.SetNull("n"); }, R"({"n":null})"},
      {"{\"o\":{\"k\":1}}", [](JsonTree& t) { t.SetObject("o"); }, R"({"o":{"k":1}})"},
      {"{\"o\":\"s\"}", [](JsonTree& t) { t.SetObjectW(u"o"); }, R"({"o":{}})"},
      {"{\"a\":[1]}", [](JsonTree& t) { t.SetArray("a"); }, R"({"a":[1]})"},
      {"{\"a\":{\"k\":1}}", [](JsonTree& t) { t.SetArray("a"); }, R"({"a":[]})"},
      {"{\"a\":\"s\"}", [](JsonTree& t) { t.SetString("a.b", "v"); }, R"({"a":{"b":"v"}})"},
      {"{\"a\":1,\"b\":2}", [](JsonTree& t) { t.SetString("a", "x"); }, R"({"a":"x","b":2})"},
      {"{\"b\":true}", [](JsonTree& t) { t.ClearValue("b"); }, R"({"b":false})"},
      {"{\"o\":{\"k\":[1]}}", [](JsonTree& t) { t.ClearValueW(u"o"); }, R"({"o":{}})"},
      {"{\"n\":1.5}", [](JsonTree& t) { t.ClearValue("n"); }, R"({"n":0})"},
      {"{\"a\":[1,2,3]}", [](JsonTree& t) { t.RemoveAt("a", 1); }, R"({"a":[1,3]})"},
      {"{\"a\":[1,2]}", [](JsonTree& t) { t.RemoveAtW(u"a", 2); }, R"({"a":[1,2]})"},
      {"{\"a\":1,\"b\":2}", [](JsonTree& t) { t.RemoveAt("", 0); }, R"({"a":1,"b":2})"},
      {"{\"a\":1,\"b\":2}", [](JsonTree& t) { t.RemoveMember("", "a"); }, R"({"b":2})"},
      {"{}", [](JsonTree& t) { t.RemoveMember("a.b", "x"); }, R"({"a":{"b":null}})"},
      {"{}", [](JsonTree& t) { t.GetOrCreate("x[1]"); }, R"({"x":[null,null]})"},
  };
  // Here RemoveAt past the end or on an object changes nothing, and RemoveMember on a missing path
  // still builds that path, leaving null.
  for (const Case& c : cases) {
    JsonTree tree = Parsed(c.start);
    c.change(tree);
    EXPECT_EQ(tree.ToText(), c.written) << c.start << " -> " << c.written;
  }
}

TEST(JsonTreeChange, ResultsAndEmptyValues) {
  JsonTree tree = Parsed(R"({"b":true,"o":{"k":1},"a":[1]})");
  tree.ClearValue("b");
  EXPECT_EQ(tree.KindOf("b"), 3);
  EXPECT_FALSE(tree.GetBool("b"));
  EXPECT_EQ(tree.GetLiteral("b"), "");
  // Removing by index from an object, or by name from an array, fails without changing the value's
  // kind.
  EXPECT_FALSE(tree.RemoveAt("o", 0));
  EXPECT_FALSE(tree.RemoveMember("a", "k"));
  EXPECT_EQ(tree.KindOf("a"), 5);  // not turned into an object
  EXPECT_FALSE(tree.RemoveMember("o", "missing"));
  EXPECT_TRUE(tree.RemoveMemberW(u"o", u"k"));

  JsonTree empty;
  // A tree that was never created refuses the setter and gives handles with no root node; an empty
  // source is refused by SetMember and Append.
  EXPECT_FALSE(empty.SetString("a", "x"));
  EXPECT_EQ(empty.GetOrCreate("a").GetRootNode(), nullptr);
  EXPECT_FALSE(tree.SetMember("", "k", empty));
  EXPECT_FALSE(tree.Append("list", empty));
  EXPECT_EQ(tree.KindOf("list"), 0);  // the path was built before the source was looked at
}

TEST(JsonTreeChange, StoringCopies) {
  JsonTree source = Parsed(R"({"v":1.50,"s":"x"})");
  struct Case {
    std::string start;
    bool (*store)(JsonTree&, const JsonTree&);
    bool result;
    std::string written;
  };
  // Stored values are copies written out again, so 1.50 becomes 1.5 in the target while the source
  // keeps its text. SetMember replaces an existing key in place or adds a new one at the end.
  // SetAt past the end pads with nulls, InsertAt accepts indexes 0 through the size, and negative
  // indexes fail with the tree unchanged.
  const Case cases[] = {
      {R"({"a":5})", [](JsonTree& t, const JsonTree& s) { return t.SetMember("a", "k", s); }, true,
       R"({"a":{"k":{"v":1.5,"s":"x"}}})"},
      {R"({"k":1,"z":2})", [](JsonTree& t, const JsonTree& s) { return t.SetMember("", "k", s); },
       true, R"({"k":{"v":1.5,"s":"x"},"z":2})"},
      {R"({"z":2})", [](JsonTree& t, const JsonTree& s) { return t.SetMemberW(u"", u"k", s); },
       true, R"({"z":2,"k":{"v":1.5,"s":"x"}})"},
      {R"({"l":[1]})", [](JsonTree& t, const JsonTree& s) { return t.Append("l", s); }, true,
       R"({"l":[1,{"v":1.5,"s":"x"}]})"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.SetAt("", 5, s); }, true,
       R"([1,2,null,null,null,{"v":1.5,"s":"x"}])"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.SetAtW(u"", 1, s); }, true,
       R"([1,{"v":1.5,"s":"x"}])"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.SetAt("", -1, s); }, false,
       R"([1,2])"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.InsertAt("", 2, s); }, true,
       R"([1,2,{"v":1.5,"s":"x"}])"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.InsertAtW(u"", 0, s); }, true,
       R"([{"v":1.5,"s":"x"},1,2])"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.InsertAt("", 3, s); }, false,
       R"([1,2])"},
      {R"([1,2])", [](JsonTree& t, const JsonTree& s) { return t.InsertAt("", -1, s); }, false,
       R"([1,2])"},
  };
  for (const Case& c : cases) {
    JsonTree tree = Parsed(c.start);
    EXPECT_EQ(c.store(tree, source), c.result) << c.start << " -> " << c.written;
    EXPECT_EQ(tree.ToText(), c.written);
  }
  EXPECT_EQ(source.ToText(), R"({"v":1.50,"s":"x"})");  // the source is not changed
}

TEST(JsonTreeChange, StoringATreeIntoItselfCopiesFirst) {
  JsonTree tree;
  tree.CreateOrParse();
  // The path is built before the source is copied, so the appended copy sees list as null and the
  // tree does not end up containing itself.
  EXPECT_TRUE(tree.Append("list", tree));
  EXPECT_EQ(tree.ToText(), R"({"list":[{"list":null}]})");
  EXPECT_TRUE(tree.SetMember("list[0]", "self", tree));
  EXPECT_EQ(tree.ToText(), R"({"list":[{"list":null,"self":{"list":[{"list":null}]}}]})");
}

TEST(JsonTreeChange, ReplacedElementLivesOnInAnotherHandle) {
  JsonTree tree = Parsed(R"([{"old":[1,2]},2,3])");
  // old keeps the replaced element alive: after SetAt it prints unchanged, has no parent, and
  // holds the only reference to its node.
  JsonTree old = tree.GetAt("", 0);
  JsonTree item = tree.NewString("new");
  EXPECT_TRUE(tree.SetAt("", 0, item));
  EXPECT_EQ(tree.ToText(), R"(["new",2,3])");
  EXPECT_EQ(old.ToText(), R"({"old":[1,2]})");
  EXPECT_EQ(old.Parent().GetRootNode(), nullptr);
  EXPECT_EQ(old.GetRootNode()->RefCount(), 1);

  // The same for removal and for an array that is cleared under the handle.
  JsonTree second = tree.GetAt("", 1);
  JsonTree third = tree.GetAt("", 2);
  EXPECT_TRUE(tree.RemoveAt("", 1));
  // ClearValue with no path empties the root array, detaching third just as RemoveAt detached
  // second.
  tree.ClearValue();
  EXPECT_EQ(tree.ToText(), "[]");
  EXPECT_EQ(second.GetInt(), 2);
  EXPECT_EQ(third.GetInt(), 3);
  EXPECT_EQ(third.Parent().GetRootNode(), nullptr);
  // After the tree is released, old still reads its own nested data.
  tree.Reset();
  EXPECT_EQ(old.GetInt("old[1]"), 2);
}

TEST(JsonTreeChange, ChangesThroughAMemberHandleShowInTheTree) {
  JsonTree tree = Parsed(R"({"o":{"k":1}})");
  // member and created share nodes with the tree, so writes through them appear in its text; an
  // empty path addresses the handle's own value.
  JsonTree member = tree.GetMember("", "o");
  member.SetString("k", "changed");
  member.SetInt("n", 2);
  EXPECT_EQ(tree.ToText(), R"({"o":{"k":"changed","n":2}})");
  JsonTree created = tree.GetOrCreateW(u"o.p[0]");
  created.SetBool("", false);
  EXPECT_EQ(tree.ToText(), R"({"o":{"k":"changed","n":2,"p":[false]}})");
}

}  // namespace
}  // namespace foundation

namespace foundation {
namespace {

// A member held by a handle while its object is emptied, converted and
// re-set, then read and released: the handle keeps an unattached value and
// never reaches back into the object.
TEST(JsonTreeChange, HeldMemberWhileItsParentIsClearedEmptiedAndReset) {
  JsonTree tree = Parsed(R"({"p":{"m":{"k":[1,2]},"n":1}})");
  JsonTree first = tree.GetMember("p", "m");
  tree.ClearValue("p");  // emptied: the object stays, its members go
  EXPECT_EQ(tree.ToText(), R"({"p":{}})");
  // Emptying the object drops the held member's key and parent link, while first keeps the value.
  EXPECT_EQ(first.KeyOf(), "");
  EXPECT_EQ(first.Parent().GetRootNode(), nullptr);

  // first is stored back as a copy, and second is a new handle on that copy inside the tree.
  tree.SetMember("p", "m", first);
  JsonTree second = tree.GetMember("p", "m");
  tree.SetArray("p");  // converted: the object's contents are released
  EXPECT_EQ(second.Parent().GetRootNode(), nullptr);

  tree.SetString("p", "x");
  tree.SetString("p.m", "re-set");  // the same key again, on a new object
  JsonTree third = tree.GetMember("p", "m");
  // Setting the existing key replaces its value in place, leaving third holding the old string
  // with no key.
  tree.SetMember("p", "m", first);  // replaced in place
  EXPECT_EQ(tree.ToText(), R"({"p":{"m":{"k":[1,2]}}})");
  EXPECT_EQ(third.GetString(), "re-set");
  EXPECT_EQ(third.KeyOf(), "");

  tree.Reset();
  EXPECT_EQ(first.ToText(), R"({"k":[1,2]})");
  EXPECT_EQ(second.GetInt("k[1]"), 2);
  // With the tree released, each handle is the only owner of its node.
  for (JsonTree* held : {&first, &second, &third}) {
    EXPECT_EQ(held->GetRootNode()->RefCount(), 1);
    held->Reset();
  }
}

}  // namespace
}  // namespace foundation
