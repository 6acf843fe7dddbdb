/*
 * Exercises JsonTree as a handle over a reference-counted root JsonNode: creating or parsing a
 * document, sharing one root between copies, adopting or sharing a root node, writing code page,
 * UTF-8 and UTF-16 text, making values that belong to no container, and asking for kind, count and
 * parent. Copies of a handle point at the same root and raise its RefCount. Parse refills that
 * shared root, while CreateOrParse gives this handle a new one and Reset drops only this handle's
 * reference. Parent(path) hands back the container holding the path, and that handle keeps the
 * container alive after the tree lets it go.
 */
#include "foundation/jsontree/json_tree.h"

#include <gtest/gtest.h>

#include "foundation/jsontree/json_parser.h"

namespace foundation {
namespace {

TEST(JsonTreeHandle, CreateWithoutTextGivesAnEmptyObject) {
  JsonTree tree;
  int32_t code = 42;
  int32_t position = 42;
  // With no text, the tree becomes an empty object and the code out-parameter is not written, so
  // it keeps 42.
  EXPECT_TRUE(tree.CreateOrParseW({}, false, false, &code, &position));
  EXPECT_EQ(code, 42);
  EXPECT_EQ(tree.ToText(), "{}");
  EXPECT_EQ(tree.ToTextW(), u"{}");
}

TEST(JsonTreeHandle, CreateOrParseReportsCodeAndPosition) {
  JsonTree tree;
  int32_t code = 0;
  int32_t position = 0;
  EXPECT_FALSE(tree.CreateOrParse("[1", false, false, &code, &position));
  EXPECT_EQ(code, kParseUnclosed);
  // For an unclosed container the position is the text length plus one: "[1" has two characters,
  // so 3. The refused parse leaves an empty root of the kind the text began with, here an array.
  EXPECT_EQ(position, 3);
  EXPECT_EQ(tree.ToText(), "[]");
  EXPECT_TRUE(tree.CreateOrParse("{a:1}", false, false, &code, &position));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tree.ToText(), R"({"a":1})");
}

TEST(JsonTreeHandle, CopiesShareOneTree) {
  JsonTree first;
  first.CreateOrParse(R"({"a":1})");
  // Copying the handle shares the root node and adds a reference to it.
  JsonTree second = first;
  EXPECT_EQ(first.GetRootNode(), second.GetRootNode());
  EXPECT_EQ(first.GetRootNode()->RefCount(), 2);

  // Parsing keeps the root node: the copy sees the new content.
  EXPECT_TRUE(second.Parse(R"({"b":2})"));
  EXPECT_EQ(first.ToText(), R"({"b":2})");

  // A new document is only this handle's.
  EXPECT_TRUE(second.CreateOrParse(R"({"c":3})"));
  EXPECT_EQ(first.ToText(), R"({"b":2})");
  EXPECT_EQ(second.ToText(), R"({"c":3})");

  JsonTree third = first;
  first.Reset();
  // A handle with no root writes empty text in both forms, while the other handle keeps its
  // reference and its content.
  EXPECT_EQ(first.ToText(), "");
  EXPECT_EQ(first.ToTextW(), u"");
  EXPECT_EQ(third.ToText(), R"({"b":2})");

  JsonTree empty;
  // Parse on a handle with no root gives it one.
  EXPECT_TRUE(empty.Parse("[1]"));
  EXPECT_EQ(empty.ToText(), "[1]");
}

TEST(JsonTreeHandle, RootNodeReferences) {
  JsonTree tree;
  tree.CreateOrParse("[1]");
  // Passing true adds a reference for the caller, hence 2.
  JsonNode* node = tree.GetRootNode(true);
  EXPECT_EQ(node->RefCount(), 2);
  JsonTree adopting;
  adopting.SetRootNode(node, 0);  // takes over the reference from GetRootNode
  EXPECT_EQ(node->RefCount(), 2);
  JsonTree sharing;
  // Without the second argument, SetRootNode adds a reference of its own.
  sharing.SetRootNode(node);
  EXPECT_EQ(node->RefCount(), 3);
  // A null root is ignored, and the handle keeps the node it had.
  sharing.SetRootNode(nullptr);
  EXPECT_EQ(sharing.GetRootNode(), node);
}

TEST(JsonTreeHandle, TextForms) {
  JsonTree tree;
  // 中 in code page 936, UTF-8 and UTF-16; an emoji has no code page 936 form.
  EXPECT_TRUE(tree.Parse("{\"k\":\"\xD6\xD0\"}"));
  EXPECT_EQ(tree.ToTextW(), u"{\"k\":\"\u4E2D\"}");
  EXPECT_EQ(tree.ToTextUtf8(), "{\"k\":\"\xE4\xB8\xAD\"}");
  EXPECT_TRUE(tree.ParseUtf8("{\"\xE4\xB8\xAD\":\"\xF0\x9F\x98\x80\"}"));
  EXPECT_EQ(tree.ToTextW(u"\u4E2D"), u"\"\U0001F600\"");
  // Writing in code page 936 turns the emoji, which it cannot hold, into ?.
  EXPECT_EQ(tree.ToText("\xD6\xD0"), "\"?\"");
  EXPECT_EQ(tree.ToTextUtf8("\xE4\xB8\xAD"), "\"\xF0\x9F\x98\x80\"");
  // Reading stops at the embedded NUL, so the trailing text is not parsed as a second value.
  EXPECT_TRUE(tree.ParseW(u"{\"q\":\"a\\\"b\"}\0ignored"));
  EXPECT_EQ(tree.ToText("q"), R"("a\"b")");
  // The second flag adds CRLF line breaks and tab indents, and the third escapes quotes; with the
  // third off, the quote is written bare. On compact output, -7 as the last argument changes
  // nothing.
  EXPECT_EQ(tree.ToText("q", false, false), R"("a"b")");
  EXPECT_EQ(tree.ToText("", true, true, 0), "{\r\n\t\"q\":\"a\\\"b\"\r\n}");
  EXPECT_EQ(tree.ToText("", false, true, -7), R"({"q":"a\"b"})");
  EXPECT_EQ(tree.ToText("missing"), "");
  EXPECT_EQ(tree.ToTextW(u"missing"), u"");
}

TEST(JsonTreeHandle, NewValuesBelongToNoContainer) {
  JsonTree tree;
  struct Case {
    JsonTree value;
    int32_t kind;
    std::string text;
  };
  // Kinds are null 0, double 1, int64 2, bool 3, string 4, array 5, object 6. The wide string ends
  // at its NUL, so only a is stored. Each new value has one reference and no parent, and the tree
  // used to make them keeps no root.
  const Case cases[] = {
      {tree.NewObject(), 6, "{}"},
      {tree.NewArray(), 5, "[]"},
      {tree.NewNull(), 0, "null"},
      {tree.NewBool(true), 3, "true"},
      {tree.NewString("\xD6\xD0"), 4, "\"\xD6\xD0\""},
      {tree.NewStringW(u"a\0b"), 4, "\"a\""},
      {tree.NewDouble(0.1), 1, "0.1"},
      {tree.NewInt64(-5), 2, "-5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.KindOf(), c.kind);
    EXPECT_EQ(c.value.ToText(), c.text);
    EXPECT_EQ(c.value.GetRootNode()->RefCount(), 1);
    EXPECT_EQ(c.value.Parent().GetRootNode(), nullptr);
  }
  EXPECT_EQ(tree.GetRootNode(), nullptr);
}

TEST(JsonTreeHandle, KindParentCountAndDetach) {
  JsonTree tree;
  tree.CreateOrParse(R"({"s":"x","a":[1,2,3],"o":{"k":true}})");
  EXPECT_EQ(tree.KindOf(), 6);
  EXPECT_EQ(tree.KindOfW(u"a[1]"), 2);
  // -1 marks a missing path, and Count answers 0 both for a scalar and for a missing path.
  EXPECT_EQ(tree.KindOf("missing"), -1);
  EXPECT_EQ(tree.Count(), 3);
  EXPECT_EQ(tree.CountW(u"a"), 3);
  EXPECT_EQ(tree.Count("s"), 0);
  EXPECT_EQ(tree.Count("missing"), 0);
  EXPECT_EQ(tree.Parent().GetRootNode(), nullptr);
  EXPECT_EQ(tree.Parent("missing").GetRootNode(), nullptr);
  // Parent returns the container that holds the path, not the value at it.
  EXPECT_EQ(tree.Parent("a[2]").ToText(), "[1,2,3]");
  EXPECT_EQ(tree.ParentW(u"o.k").ToText(), R"({"k":true})");

  // Hold a member in its own handle, then detach it.
  JsonTree member = tree.Parent("o.k");
  // Detach takes the held object out of the tree and clears its key and parent; the second call
  // finds no parent and changes nothing.
  member.Detach();
  EXPECT_EQ(tree.ToText(), R"({"s":"x","a":[1,2,3]})");
  EXPECT_EQ(member.ToText(), R"({"k":true})");
  EXPECT_EQ(member.Parent().GetRootNode(), nullptr);
  EXPECT_TRUE(member.GetRootNode()->key.empty());
  member.Detach();  // nothing to leave
  EXPECT_EQ(member.ToText(), R"({"k":true})");
  // After detaching, the handle holds the node's only reference.
  EXPECT_EQ(member.GetRootNode()->RefCount(), 1);
}

TEST(JsonTreeHandle, HeldValueSurvivesReparseAndReset) {
  JsonTree tree;
  tree.CreateOrParse(R"({"o":{"k":[1,{"z":2}]}})");
  JsonTree held = tree.Parent("o.k");  // shares the object "o"
  // Reparsing replaces o, but held keeps the old object alive without a parent, and a Reset of the
  // tree still leaves it readable.
  EXPECT_TRUE(tree.Parse(R"({"o":5})"));
  EXPECT_EQ(held.ToText(), R"({"k":[1,{"z":2}]})");
  EXPECT_EQ(held.Parent().GetRootNode(), nullptr);
  tree.Reset();
  EXPECT_EQ(held.ToText("k[1].z"), "2");
}

}  // namespace
}  // namespace foundation
