/*
 * Exercises JsonDocument and the JsonValue views it hands out. The tests cover parsing with or
 * without code page 936 conversion, JSON Pointer lookups and creation, neutral results from calls
 * that do not fit a value's kind, number conversions, parse errors, and editing of arrays and
 * objects. A JsonValue wraps a handle into the document, or a free-standing value made by Create,
 * and calls that allocate take the document's allocator from GetAllocator. Unless a raw flag is
 * passed, strings and names go in and come out as code page 936 text while the document holds
 * UTF-8.
 */
#include "foundation/json/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace foundation {
namespace {

const std::string kZhongGbk = "\xD6\xD0";
const std::string kZhongUtf8 = "\xE4\xB8\xAD";

// A DevTools-style reply to Runtime.evaluate.
const char kReply[] =
    R"({"id":3,"result":{"result":{"type":"string","value":"\u4e2d"}},"list":[1,2,3]})";

TEST(JsonDocument, ReadsReplyValueInEitherEncoding) {
  struct Case {
    const char* name;
    std::string text;
    bool raw;
    std::string expected;
  };
  const std::string gbkReply = R"({"result":{"result":{"value":")" + kZhongGbk + R"("}}})";
  const std::string utf8Reply = R"({"result":{"result":{"value":")" + kZhongUtf8 + R"("}}})";
  // The escaped value in kReply comes out as kZhongUtf8 when read raw and as kZhongGbk otherwise.
  // Text given to Parse without raw is converted to UTF-8 first.
  const Case cases[] = {
      {"escaped, as code page 936", kReply, false, kZhongGbk},
      {"escaped, raw UTF-8", kReply, true, kZhongUtf8},
      {"code page 936 text parsed with conversion", gbkReply, false, kZhongGbk},
      {"UTF-8 text parsed raw", utf8Reply, true, kZhongUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(c.text, c.raw));
    JsonValue value = doc.GetValueByPointer("/result/result/value");
    EXPECT_TRUE(value.IsString());
    EXPECT_EQ(value.GetString(c.raw), c.expected);
  }
}

TEST(JsonDocument, ProgramTextsEndAtTheirFirstNul) {
  JsonDocument doc;
  // The escaped NUL ends a default GetString, while a raw read returns all three bytes.
  ASSERT_TRUE(doc.Parse(R"({"v":"a\u0000b"})"));
  EXPECT_EQ(doc.FindMember("v").GetString(), "a");
  EXPECT_EQ(doc.FindMember("v").GetString(true), std::string("a\0b", 3));
  // Parse stops at the embedded NUL, so the trailing bytes are never seen.
  ASSERT_TRUE(doc.Parse(std::string("[1]\0garbage", 11)));  // the text ends before the NUL
  EXPECT_EQ(doc.ToText(), "[1]");
}

TEST(JsonDocument, UnresolvedPointerGivesNeutralValuesEverywhere) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(kReply));
  // Lookups that fail along the way: a missing member, a step below a string, index 3 of a
  // three-element list, a negative or non-numeric index, no leading slash, and an escape other
  // than ~0 or ~1.
  for (const char* pointer : {"/result/missing", "/result/result/value/deeper", "/list/3",
                              "/list/-1", "/list/x", "no-leading-slash", "/bad~2escape"}) {
    SCOPED_TRACE(pointer);
    JsonValue v = doc.GetValueByPointer(pointer);
    EXPECT_EQ(v.GetHandle(), nullptr);
    EXPECT_EQ(v.GetString(), "");
    EXPECT_EQ(v.GetInt(), 0);
    EXPECT_EQ(v.GetInt64(), 0);
    EXPECT_EQ(v.GetDouble(), 0.0);
    EXPECT_FALSE(v.GetBool());
    EXPECT_FALSE(v.IsString());
    EXPECT_FALSE(v.IsNull());
    // -1 is the kind reported for no value at all; real kinds run from 0 to 6.
    EXPECT_EQ(v.GetType(), -1);
    EXPECT_EQ(v.GetMemberCount(), 0);
    EXPECT_EQ(v.FindMember("type").GetHandle(), nullptr);
    EXPECT_EQ(v.ToText(), "");
  }
  // The third argument receives the zero-based index of the first token that failed: result
  // resolves, and nothing, token 1, does not.
  int unresolved = -1;
  EXPECT_EQ(doc.GetValueByPointer("/result/nothing/here", false, &unresolved).GetHandle(), nullptr);
  EXPECT_EQ(unresolved, 1);
}

// Each call below meets a value of the wrong kind or a bad position and must refuse, returning a
// null handle or a neutral result. The final check shows that none of them changed the document.
TEST(JsonDocument, CallsOfTheWrongKindGiveNeutralResults) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"s":"text","o":{"k":1},"a":[1,2,3],"e":[],"n":2.5})"));
  JsonHandle alloc = doc.GetAllocator();
  // Looks the pointer up afresh on each call, so every case reads the document as it stands then.
  auto at = [&](const char* p) { return doc.GetValueByPointer(p); };
  struct Case {
    const char* name;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"GetInt of a string", [&] { return at("/s").GetInt() == 0; }},
      {"GetDouble of a string", [&] { return at("/s").GetDouble() == 0.0; }},
      {"GetBool of an object", [&] { return !at("/o").GetBool(); }},
      {"GetString of a number", [&] { return at("/n").GetString().empty(); }},
      {"PushBack on an object",
       [&] {
         // A refused PushBack does not take extra, so the case destroys it itself.
         JsonValue extra;
         extra.Create(kJsonNumber);
         bool refused = at("/o").PushBack(extra, alloc).GetHandle() == nullptr;
         extra.Destroy();
         return refused;
       }},
      {"PushBackInt on a string", [&] { return !at("/s").PushBackInt(1, alloc).GetHandle(); }},
      {"AddMemberInt on an array",
       [&] { return !at("/a").AddMemberInt("k", 1, alloc).GetHandle(); }},
      {"Erase past the end", [&] { return !at("/a").Erase(3).GetHandle(); }},
      {"Erase a range past the end", [&] { return !at("/a").Erase(2, 2).GetHandle(); }},
      {"Erase at a negative position", [&] { return !at("/a").Erase(-1).GetHandle(); }},
      {"Erase with a negative count", [&] { return !at("/a").Erase(0, -1).GetHandle(); }},
      {"Erase on an object", [&] { return !at("/o").Erase(0).GetHandle(); }},
      {"GetAt past the end", [&] { return !at("/a").GetAt(3).GetHandle(); }},
      {"GetAt before the start", [&] { return !at("/a").GetAt(-1).GetHandle(); }},
      {"PopBack of an empty array", [&] { return !at("/e").PopBack().GetHandle(); }},
      {"PopBack of an object", [&] { return !at("/o").PopBack().GetHandle(); }},
      {"Clear of an object",
       [&] {
         // Clear empties arrays only; the object keeps its member.
         at("/o").Clear();
         return at("/o/k").GetInt() == 1;
       }},
      {"RemoveAllMembers of an array",
       [&] {
         // RemoveAllMembers acts on objects only; the array keeps its three elements.
         at("/a").RemoveAllMembers();
         return at("/a").GetSize() == 3;
       }},
      {"RemoveMember on an array", [&] { return !at("/a").RemoveMember("k"); }},
      {"EraseMember on a string", [&] { return !at("/s").EraseMember("k"); }},
      {"HasMember on an array", [&] { return !at("/a").HasMember("k"); }},
      {"FindMember on a string", [&] { return !at("/s").FindMember("k").GetHandle(); }},
      {"GetSize of an object", [&] { return at("/o").GetSize() == 0; }},
      {"IsEmpty of an object", [&] { return !at("/o").IsEmpty(); }},
      {"IsObjectEmpty of an array", [&] { return !at("/e").IsObjectEmpty(); }},
      {"member count of an array is its size", [&] { return at("/a").GetMemberCount() == 3; }},
      {"GetMembers of an array", [&] { return at("/a").GetMembers() == 0; }},
      {"SetString without an allocator",
       [&] { return !at("/s").SetString("x", nullptr).GetHandle(); }},
      {"AddMemberString without an allocator",
       [&] { return !at("/o").AddMemberString("x", "y", nullptr).GetHandle(); }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds()) << c.name;
  EXPECT_EQ(doc.ToText(), R"({"s":"text","o":{"k":1},"a":[1,2,3],"e":[],"n":2.5})");
}

TEST(JsonDocument, NumbersOfAnotherRepresentation) {
  JsonDocument doc;
  // Conversions traced: 3.7 and -3.7 truncate toward zero to 3 and -3. 1e20 lies outside both
  // integer ranges and gives 0, not a clamped value. 1099511627776, two to the 40th, fits 64 bits
  // but not 32, and 1e300 becomes float infinity.
  ASSERT_TRUE(doc.Parse(R"([3.7, -3.7, 1e20, 1099511627776, 4294967295, 7, 1e300])"));
  EXPECT_EQ(doc.GetAt(0).GetInt(), 3);
  EXPECT_EQ(doc.GetAt(1).GetInt64(), -3);
  EXPECT_EQ(doc.GetAt(2).GetInt(), 0);    // beyond 32 bits
  EXPECT_EQ(doc.GetAt(2).GetInt64(), 0);  // beyond 64 bits
  EXPECT_EQ(doc.GetAt(3).GetInt64(), 1099511627776LL);
  EXPECT_EQ(doc.GetAt(3).GetInt(), 0);
  EXPECT_EQ(doc.GetAt(4).GetInt64(), 4294967295LL);
  EXPECT_EQ(doc.GetAt(5).GetDouble(), 7.0);
  EXPECT_EQ(doc.GetAt(6).GetFloat(), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(doc.GetAt(3).IsInt64());
  EXPECT_FALSE(doc.GetAt(3).IsInt());
}

TEST(JsonDocument, BuildsCommandParametersByPointer) {
  JsonDocument doc;
  // Create makes an empty document with an allocator; a document never created or parsed has none.
  ASSERT_TRUE(doc.Create());
  JsonHandle alloc = doc.GetAllocator();
  doc.SetObject();
  // Missing objects along the path are made, ending in a null.
  JsonValue x = doc.CreateValueByPointer("/params/clip/x");
  EXPECT_TRUE(x.IsNull());
  EXPECT_EQ(doc.ToText(), R"({"params":{"clip":{"x":null}}})");

  // SetNull followed by SetObject starts the document over as an empty object.
  doc.SetNull();
  doc.SetObject();
  doc.AddMemberString("method", "Page.captureScreenshot", alloc);
  doc.CreateValueByPointer("/params/clip/x").SetDouble(10);
  doc.CreateValueByPointer("/params/clip/y").SetDouble(20.5);
  doc.CreateValueByPointer("/params/clip/x").SetDouble(11);  // the existing value
  doc.CreateValueByPointer("/params/list/0").SetInt(1);      // an index makes an array
  doc.AddMemberInt64("id", 4294967296LL, alloc);
  // Members stay in insertion order, doubles set by SetDouble are written with a fractional part,
  // and 4294967296 stays an exact integer.
  EXPECT_EQ(doc.ToText(),
            R"({"method":"Page.captureScreenshot","params":{"clip":{"x":11.0,"y":20.5},)"
            R"("list":[1]},"id":4294967296})");
  // Without a leading slash the text is not a pointer, and nothing is created.
  EXPECT_EQ(doc.CreateValueByPointer("not a pointer").GetHandle(), nullptr);
}

TEST(JsonDocument, ParseErrorsAndTheirPlace) {
  JsonDocument never;
  // A document never parsed reports code 1 with offset -1, meaning no place.
  EXPECT_EQ(never.GetParseError(), 1);
  EXPECT_EQ(never.GetErrorOffset(), -1);

  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"id":7})"));
  EXPECT_EQ(doc.GetParseError(), 0);
  struct Case {
    std::string text;
    int error;  // RapidJSON's code
    int offset;
  };
  // Traced: empty text gives code 1 (document empty) at 0. Text ending after its colon gives code
  // 3 (invalid value) at 6, its length. A second value after the root gives code 2 (root not
  // singular) at 6, and a single-quoted name gives code 4 (missing member name) at 1.
  const Case cases[] = {{"", 1, 0}, {R"({"id":)", 3, 6}, {"[1,2] 3", 2, 6}, {"{'a':1}", 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(doc.Parse(c.text));
    EXPECT_EQ(doc.GetParseError(), c.error);
    EXPECT_EQ(doc.GetErrorOffset(), c.offset);
    // Nothing of an earlier message survives a failed parse.
    EXPECT_EQ(doc.GetValueByPointer("/id").GetHandle(), nullptr);
    EXPECT_TRUE(doc.IsNull());
  }
}

TEST(JsonDocument, DeepNestingParsesAndWritesBack) {
  // 200000 nested arrays around one object; parsing and ToText must both cope with that depth and
  // give back the text byte for byte.
  const int depth = 200000;
  std::string text = std::string(depth, '[') + "{\"k\":1}" + std::string(depth, ']');
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(text));
  EXPECT_EQ(doc.ToText(), text);
}

TEST(JsonDocument, ParsesInPlace) {
  std::string text = R"({"a":"x\ty","b":[true,false]})";
  JsonDocument doc;
  // ParseInsitu takes a modifiable string and decodes the escape into a real tab.
  ASSERT_TRUE(doc.ParseInsitu(text));
  EXPECT_EQ(doc.FindMember("a").GetString(), "x\ty");
  EXPECT_TRUE(doc.GetValueByPointer("/b/0").IsTrue());
  std::string broken = "{";
  EXPECT_FALSE(doc.ParseInsitu(broken));
}

TEST(JsonDocument, ArrayEditing) {
  struct Case {
    int position;
    int count;
    const char* after;
    const char* atPosition;  // text of the element now there; "" for none
  };
  // Erase(position, count) traced on [1,2,3]: a count of 0 erases one element and 2 erases two,
  // while a position or range past the end changes nothing. The returned value is the element now
  // at the position, written as "" when none is left there.
  const Case cases[] = {
      {1, 0, "[1,3]", "3"}, {0, 2, "[3]", "3"},    {2, 0, "[1,2]", ""},
      {0, 3, "[]", ""},     {3, 0, "[1,2,3]", ""}, {1, 3, "[1,2,3]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "," << c.count);
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("[1,2,3]"));
    EXPECT_EQ(doc.Erase(c.position, c.count).ToText(), c.atPosition);
    EXPECT_EQ(doc.ToText(), c.after);
  }

  JsonDocument doc;
  ASSERT_TRUE(doc.Create());
  JsonHandle alloc = doc.GetAllocator();
  doc.SetArray();
  // Each PushBack returns the array, so calls chain.
  doc.PushBackNull(alloc).PushBackBool(true, alloc).PushBackInt(-1, alloc);
  doc.PushBackInt64(1LL << 40, alloc).PushBackDouble(0.5, alloc).PushBackFloat(0.25f, alloc);
  // The code page 936 text is converted on the way in and the UTF-8 text is stored as is with raw
  // true, so both read back alike through ToText(true).
  doc.PushBackString(kZhongGbk, alloc).PushBackString(kZhongUtf8, alloc, true);
  doc.PushBackObject(alloc).PushBackArray(alloc);
  EXPECT_EQ(doc.ToText(true), "[null,true,-1,1099511627776,0.5,0.25,\"" + kZhongUtf8 + "\",\"" +
                                  kZhongUtf8 + "\",{},[]]");
  EXPECT_EQ(doc.GetSize(), 10);
  doc.PopBack();
  EXPECT_EQ(doc.GetSize(), 9);
  // GetAt(6) without raw converts the stored UTF-8 back to code page 936.
  EXPECT_EQ(doc.GetAt(6).GetString(), kZhongGbk);
  doc.Clear();
  EXPECT_TRUE(doc.IsEmpty());
}

TEST(JsonDocument, ObjectMembers) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Create());
  JsonHandle alloc = doc.GetAllocator();
  doc.SetObject();
  EXPECT_TRUE(doc.IsObjectEmpty());
  // AddMember appends even when the name exists, leaving two members named a.
  doc.AddMemberInt("a", 1, alloc).AddMemberInt("a", 2, alloc);
  EXPECT_EQ(doc.ToText(), R"({"a":1,"a":2})");  // adding never replaces

  ASSERT_TRUE(doc.Parse(R"({"a":1,"b":2,"c":3})"));
  // RemoveMember fills the gap with the last member, so c moves ahead of b. EraseMember keeps the
  // order, and erasing an absent name returns false.
  EXPECT_TRUE(doc.RemoveMember("a"));
  EXPECT_EQ(doc.ToText(), R"({"c":3,"b":2})");
  ASSERT_TRUE(doc.Parse(R"({"a":1,"b":2,"c":3})"));
  EXPECT_TRUE(doc.EraseMember("a"));
  EXPECT_FALSE(doc.EraseMember("a"));
  EXPECT_EQ(doc.ToText(), R"({"b":2,"c":3})");

  ASSERT_TRUE(doc.Parse(R"({"x":1,"y":"z"})"));
  std::vector<std::string> names;
  std::vector<JsonHandle> values;
  // GetMembers returns the count and fills both vectors in member order. A handle becomes a usable
  // value through SetHandle or the JsonValue constructor.
  EXPECT_EQ(doc.GetMembers(&names, &values), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(values.size(), 2u);
  JsonValue second;
  second.SetHandle(values[1]);
  EXPECT_EQ(second.GetString(), "z");
  EXPECT_EQ(JsonValue(values[0]).GetInt(), 1);

  // Names and texts cross in code page 936 unless raw.
  doc.AddMemberString(kZhongGbk, kZhongGbk, alloc);
  // With raw true the UTF-8 name is stored as given.
  doc.AddMemberBool(kZhongUtf8 + "b", true, alloc, true);
  EXPECT_TRUE(doc.HasMember(kZhongGbk));
  EXPECT_TRUE(doc.HasMember(kZhongUtf8, true));
  EXPECT_EQ(doc.FindMember(kZhongGbk).GetString(true), kZhongUtf8);
  EXPECT_EQ(doc.ToText(true), R"({"x":1,"y":"z",")" + kZhongUtf8 + R"(":")" + kZhongUtf8 +
                                  R"(",")" + kZhongUtf8 + R"(b":true})");
  EXPECT_EQ(doc.ToText(), R"({"x":1,"y":"z",")" + kZhongGbk + R"(":")" + kZhongGbk + R"(",")" +
                              kZhongGbk + R"(b":true})");
  names.clear();
  doc.GetMembers(&names);
  EXPECT_EQ(names.back(), kZhongGbk + "b");
  doc.RemoveAllMembers();
  EXPECT_EQ(doc.GetMemberCount(), 0);
}

TEST(JsonDocument, FreeStandingValuesMoveIn) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"params":{}})"));
  JsonHandle alloc = doc.GetAllocator();
  JsonValue made;
  // Create makes a free-standing object outside the document.
  ASSERT_TRUE(made.Create(kJsonObject));
  made.AddMemberString("url", "about:blank", alloc).AddMemberDouble("scale", 1.5, alloc);
  // AddMember moves made into the document. What is left is a null value that still has its own
  // handle, which is why Destroy follows.
  doc.FindMember("params").AddMember("frame", made, alloc);
  EXPECT_TRUE(made.IsNull());  // what is left after the move
  made.Destroy();
  EXPECT_EQ(made.GetHandle(), nullptr);
  EXPECT_EQ(doc.ToText(), R"({"params":{"frame":{"url":"about:blank","scale":1.5}}})");

  // Destroying a view into the document clears the view only.
  JsonValue view = doc.GetValueByPointer("/params/frame");
  view.Destroy();
  EXPECT_EQ(view.GetHandle(), nullptr);
  EXPECT_EQ(doc.GetValueByPointer("/params/frame/url").GetString(), "about:blank");

  JsonValue element;
  ASSERT_TRUE(element.Create(kJsonString));
  element.SetString("s", alloc);
  // CreateValueByPointer makes /list as null, SetArray turns it into an array, and PushBack moves
  // element in, so destroying element afterwards leaves the stored string alone.
  doc.CreateValueByPointer("/list").SetArray().PushBack(element, alloc);
  element.Destroy();
  EXPECT_EQ(doc.GetValueByPointer("/list/0").GetString(), "s");
  // Kinds outside 0 to 6 cannot be created.
  EXPECT_FALSE(JsonValue().Create(7));
  EXPECT_FALSE(JsonValue().Create(-1));
}

TEST(JsonDocument, ValueNeverMovesIntoItself) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":{"b":[1]}})"));
  JsonHandle alloc = doc.GetAllocator();
  JsonValue a = doc.FindMember("a");
  JsonValue b = doc.GetValueByPointer("/a/b");
  // Moving a value into itself or into one of its descendants, or swapping it with an ancestor, is
  // refused with a null handle, and the document stays as it was.
  EXPECT_EQ(a.AddMember("self", a, alloc).GetHandle(), nullptr);
  EXPECT_EQ(a.AddMember("root", doc, alloc).GetHandle(), nullptr);
  EXPECT_EQ(b.PushBack(doc, alloc).GetHandle(), nullptr);
  EXPECT_EQ(b.Swap(doc).GetHandle(), nullptr);
  EXPECT_EQ(doc.Swap(a).GetHandle(), nullptr);
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":[1]}})");

  // A copy from inside the receiver is taken before the receiver changes.
  doc.CopyFrom(b, alloc);
  EXPECT_EQ(doc.ToText(), "[1]");
  ASSERT_TRUE(doc.Parse(R"({"x":[1],"y":{"z":2}})"));
  // Swapping two siblings exchanges their contents while the names stay in place.
  doc.FindMember("x").Swap(doc.FindMember("y"));
  EXPECT_EQ(doc.ToText(), R"({"x":{"z":2},"y":[1]})");
}

TEST(JsonDocument, PointerWithDefault) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":{"b":1},"fallback":[true]})"));
  JsonValue fallback = doc.FindMember("fallback");
  EXPECT_EQ(doc.GetValueByPointerWithDefault("/a/b", fallback).GetInt(), 1);
  // A missing path is created holding a copy of the default, and that copy is returned; the
  // default itself stays in place, as the final text shows.
  EXPECT_EQ(doc.GetValueByPointerWithDefault("/a/c", fallback).ToText(), "[true]");
  // The missing /n with index 0 becomes an array whose first element is the copy.
  EXPECT_EQ(doc.GetValueByPointerWithDefault("/n/0", doc.FindMember("fallback")).ToText(),
            "[true]");
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":1,"c":[true]},"fallback":[true],"n":[[true]]})");
  // A default with no handle gives no value.
  EXPECT_EQ(doc.GetValueByPointerWithDefault("/d", JsonValue()).GetHandle(), nullptr);
}

TEST(JsonDocument, KindsAndScalarSetters) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"([null,false,true,{},[],"s",1,-1,1.5,4294967295,18446744073709551615])"));
  // Kinds in order: null 0, false 1, true 2, object 3, array 4, string 5, and 6 for every number
  // representation.
  const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(doc.GetAt(i).GetType(), kinds[i]) << i;
  EXPECT_TRUE(doc.GetAt(1).IsBool() && doc.GetAt(1).IsFalse());
  // -1 is int but not uint, and 4294967295 is uint but not int; the largest 64-bit unsigned value
  // is uint64 but not int64.
  EXPECT_TRUE(doc.GetAt(7).IsInt() && !doc.GetAt(7).IsUint());
  EXPECT_TRUE(doc.GetAt(8).IsDouble() && doc.GetAt(8).IsFloat() && doc.GetAt(8).IsLosslessFloat());
  EXPECT_TRUE(doc.GetAt(9).IsUint() && !doc.GetAt(9).IsInt());
  EXPECT_TRUE(doc.GetAt(10).IsUint64() && !doc.GetAt(10).IsInt64());
  EXPECT_EQ(doc.GetAt(10).GetInt64(), 0);  // beyond int64
  EXPECT_TRUE(doc.GetAt(6).IsLosslessDouble());

  JsonHandle alloc = doc.GetAllocator();
  // Each setter changes the array's first element in place and returns it, so its text can be
  // checked at once.
  JsonValue v = doc.GetAt(0);
  EXPECT_EQ(v.SetBool(true).ToText(), "true");
  EXPECT_EQ(v.SetInt(-5).ToText(), "-5");
  EXPECT_EQ(v.SetInt64(-(1LL << 40)).ToText(), "-1099511627776");
  EXPECT_EQ(v.SetFloat(0.5f).GetFloat(), 0.5f);
  // A double is written with a fractional part even when whole.
  EXPECT_EQ(v.SetDouble(2).ToText(), "2.0");
  EXPECT_EQ(v.SetString("a\"b", alloc).ToText(), R"("a\"b")");
  EXPECT_EQ(v.SetObject().ToText(), "{}");
  EXPECT_EQ(v.SetArray().ToText(), "[]");
  EXPECT_EQ(v.SetNull().ToText(), "null");
  // A number JSON cannot hold is not written.
  EXPECT_EQ(v.SetDouble(std::nan("")).ToText(), "");
}

TEST(JsonDocument, EmptyObjectsCallNothing) {
  // Neither the document nor the value was created or parsed, so both hold no handle. Every call
  // returns an empty or false result, GetMembers leaves the caller's vector untouched, and Clear,
  // RemoveAllMembers and Destroy do nothing.
  JsonDocument doc;
  JsonValue empty;
  std::vector<std::string> names{"kept"};
  EXPECT_EQ(empty.GetMembers(&names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  EXPECT_EQ(doc.GetAllocator(), nullptr);
  EXPECT_EQ(doc.GetValueByPointer("/a").GetHandle(), nullptr);
  EXPECT_EQ(doc.CreateValueByPointer("/a").GetHandle(), nullptr);
  EXPECT_EQ(doc.GetHandle(), nullptr);  // reading creates nothing
  EXPECT_EQ(empty.SetObject().GetHandle(), nullptr);
  EXPECT_EQ(empty.AddMemberString("a", "b", nullptr).GetHandle(), nullptr);
  EXPECT_EQ(empty.ToText(), "");
  EXPECT_FALSE(empty.IsObjectEmpty());
  EXPECT_FALSE(empty.IsEmpty());
  EXPECT_EQ(empty.GetFloat(), 0.0f);
  empty.Clear();
  empty.RemoveAllMembers();
  empty.Destroy();
  doc.Destroy();
}

}  // namespace
}  // namespace foundation
