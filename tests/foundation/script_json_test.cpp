/*
 * Runs ScriptJson, a JSON store held in a script engine, against a captured answer and small
 * documents. The tests cover reading by script-style paths, copying objects out, type codes,
 * storing text, JSON and numbers, array changes, member listing, path qualification and error
 * reports. A ScriptJson needs InitScriptJson first; without it, or after its engine is lost, reads
 * are empty and writes fail. Text crosses the interface in code page 936, so UTF-8 sources pass
 * through Utf8ToGbk. Several tests evaluate "typeof x" afterwards to show that stored or parsed
 * text never ran as script.
 */
#include "foundation/scriptjson/script_json.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace foundation {
namespace {

using platform::Utf8ToGbk;

// A captured answer as the platform sends it: Chinese text both raw and as
// "\u" escapes, an emoji, numbers and nesting.
constexpr char kCaptured[] = R"({
  "status_code": 0,
  "aweme_list": [
    {"aweme_id": "7301234567890123456",
     "desc": "春天的花 \ud83c\udf38 \u590f\u5929",
     "author": {"nickname": "\u5f20\u4e09", "uid": "42"},
     "duration": 15000},
    {"aweme_id": "7301234567890123457", "desc": "第二条", "author": {"nickname": "李四"},
     "duration": 9000}
  ],
  "has_more": true
})";

// Gives the ScriptJson an engine, then parses the source after converting it to code page 936. A
// failed parse fails the calling test.
ScriptJson Loaded(std::string_view utf8Json) {
  ScriptJson json;
  InitScriptJson(json);
  EXPECT_TRUE(json.Parse(Utf8ToGbk(utf8Json))) << utf8Json;
  return json;
}

TEST(ScriptJsonCaptured, ReadsTheCapturedAnswer) {
  ScriptJson json = Loaded(kCaptured);
  // Paths use script member syntax, and bracketed quoted keys, numeric indexes and dotted names
  // can be mixed.
  EXPECT_EQ(json.GetText("['aweme_list'][0]['aweme_id']"), "7301234567890123456");
  EXPECT_EQ(json.GetText("['aweme_list'][1]['aweme_id']"), "7301234567890123457");
  // The emoji has no code page 936 form: one "?", the rest intact.
  EXPECT_EQ(json.GetText("['aweme_list'][0].desc"), Utf8ToGbk("春天的花 ? 夏天"));
  EXPECT_EQ(json.GetText("['aweme_list'][0].author.nickname"), Utf8ToGbk("张三"));
  EXPECT_EQ(json.GetText("['aweme_list'][1].author.nickname"), Utf8ToGbk("李四"));
  EXPECT_EQ(json.GetText("['aweme_list'][0].duration"), "15000");
  EXPECT_EQ(json.GetText("has_more"), "true");
  // Count gives the array's length.
  EXPECT_EQ(json.Count("['aweme_list']"), 2);

  EXPECT_EQ(json.GetText("['aweme_list'][5]['aweme_id']"), "");
  EXPECT_EQ(json.GetText("missing"), "");
  // Count is 0 for a missing member, for an object element and for a path through something
  // missing.
  EXPECT_EQ(json.Count("missing"), 0);
  EXPECT_EQ(json.Count("['aweme_list'][0]"), 0);
  EXPECT_EQ(json.Count("missing.deeper"), 0);
}

TEST(ScriptJsonCaptured, ReadsARootArrayByIndex) {
  ScriptJson json = Loaded(R"([{"aweme_id": "1", "desc": "a"}, {"aweme_id": "2", "desc": "b"}])");
  // With a root array, Count("") reads its length, and a path may begin with an index.
  EXPECT_EQ(json.Count(""), 2);
  EXPECT_EQ(json.GetText("[1]['aweme_id']"), "2");
  EXPECT_EQ(json.GetText("[0].desc"), "a");
}

TEST(ScriptJsonCaptured, ToTextWritesValidJson) {
  ScriptJson json = Loaded(R"({"a": "\u4e2d\"\\", "b": [1, 2.5, null]})");
  EXPECT_EQ(json.ToText(), Utf8ToGbk(R"({"a":"中\"\\","b":[1,2.5,null]})"));
}

TEST(ScriptJsonCaptured, GetObjectCopiesAreIndependent) {
  ScriptJson json = Loaded(kCaptured);
  // GetObject copies the value into a new engine, and the copy's Name() is "da".
  ScriptJson item = json.GetObject("['aweme_list'][0]");
  EXPECT_EQ(item.Name(), "da");
  EXPECT_EQ(item.GetText("aweme_id"), "7301234567890123456");
  EXPECT_EQ(item.GetText("author.nickname"), Utf8ToGbk("张三"));
  // The copy went over in Unicode: the emoji is still there.
  EXPECT_EQ(item.GetEngine()->Eval("da.desc.charCodeAt(5)").number, 0xD83C);

  // The two engines differ, so a write to the copy leaves the source alone and clearing the source
  // leaves the copy.
  EXPECT_TRUE(item.SetValue("aweme_id", "changed"));
  EXPECT_EQ(json.GetText("['aweme_list'][0]['aweme_id']"), "7301234567890123456");
  EXPECT_TRUE(json.Clear());
  EXPECT_EQ(item.GetText("aweme_id"), "changed");
  EXPECT_NE(item.GetEngine(), json.GetEngine());

  // GetItemObject copies element 1 of the array at the given path.
  ScriptJson second = Loaded(kCaptured).GetItemObject(1, "['aweme_list']");
  EXPECT_EQ(second.GetText("desc"), Utf8ToGbk("第二条"));

  // A missing path copies null: TypeOf gives 0 and ToText writes "null".
  ScriptJson missing = json.GetObject("nothing");
  EXPECT_EQ(missing.TypeOf(""), 0);
  EXPECT_EQ(missing.ToText(), "null");
}

TEST(ScriptJsonCaptured, TypeOfTable) {
  ScriptJson json =
      Loaded(R"({"s": "x", "n": 1.5, "b": false, "o": {}, "a": [], "z": null, "e": ""})");
  // Type codes as the table shows: 0 for null or missing, 1 boolean, 2 number, 4 object, 5 array,
  // 6 string, including an empty string. The code is -1 when an earlier step of the path is
  // missing or null, so the lookup itself fails. The empty path reads the root object.
  const std::pair<const char*, int32_t> cases[] = {
      {"s", 6},
      {"n", 2},
      {"b", 1},
      {"o", 4},
      {"a", 5},
      {"z", 0},
      {"e", 6},
      {"missing", 0},
      {"", 4},
      {"['s']", 6},
      {"missing.child", -1},
      {"z.child", -1},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(json.TypeOf(path), type) << path;
}

// Texts with quotes, backslashes and line breaks stored as strings read back
// unchanged, and the whole value is still JSON that reads back the same.
TEST(ScriptJsonCaptured, SetValueRoundTripsThroughToText) {
  const std::string texts[] = {
      "a\\b",
      "C:\\path\\n\\u0041",
      "it's \"quoted\"",
      "line\r\nbreak",
      "\\",
      "",
      Utf8ToGbk("乗'乗\\乗\""),  // 乗 ends in byte 0x5C in code page 936
      "'); x = 1; ('",
  };
  for (const std::string& text : texts) {
    ScriptJson json;
    InitScriptJson(json);
    // Plain SetValue stores the text exactly as a string, backslashes and quotes included.
    EXPECT_TRUE(json.SetValue("x", text)) << text;
    EXPECT_EQ(json.GetText("x"), text);
    EXPECT_EQ(json.TypeOf("x"), 6);

    ScriptJson reread;
    InitScriptJson(reread);
    // ToText must parse again into the same string, so the stored backslashes and quotes are
    // escaped in it.
    ASSERT_TRUE(reread.Parse(json.ToText())) << json.ToText();
    EXPECT_EQ(reread.GetText("x"), text) << json.ToText();
    EXPECT_EQ(json.GetEngine()->Eval("typeof x").text, u"undefined");
  }
  ScriptJson json;
  InitScriptJson(json);
  json.SetValue("x", "a\\b");
  // ToText and GetJson write the one stored backslash as two.
  EXPECT_EQ(json.ToText(), R"({"x":"a\\b"})");
  EXPECT_EQ(json.GetJson("x"), R"("a\\b")");
}

TEST(ScriptJsonCaptured, ParsedDataKeepsEveryCharacter) {
  // U+2400 once stood in for backslashes; it is ordinary data now.
  ScriptJson json = Loaded(R"({"x": "\u2400", "y": "a\\b"})");
  // A path may end in a method call that runs in the engine, and U+2400 is code unit 9216.
  EXPECT_EQ(json.GetText("x.charCodeAt(0)"), "9216");
  EXPECT_EQ(json.GetText("y"), "a\\b");
  EXPECT_EQ(json.GetJson("y"), R"("a\\b")");
}

TEST(ScriptJsonCaptured, SetValueAsJson) {
  ScriptJson json = Loaded(R"({"o": {"a": "1", "b": true, "n": {"x": 1}}, "arr": [1], "s": "t"})");
  // With the JSON flag, an object set onto an existing object is merged: a and b are overwritten,
  // the nested n is merged key by key, and the new c goes after the kept keys.
  EXPECT_TRUE(json.SetValue("o", R"({"a": "2", "b": false, "c": 3, "n": {"y": 2}})", true));
  EXPECT_EQ(json.GetJson("o"), R"({"a":"2","b":false,"n":{"x":1,"y":2},"c":3})");

  // Where either side is not an object, the old value is replaced whole.
  EXPECT_TRUE(json.SetValue("arr", R"({"k": 1})", true));
  EXPECT_EQ(json.GetJson("arr"), R"({"k":1})");
  EXPECT_TRUE(json.SetValue("s", "[1,2]", true));
  EXPECT_EQ(json.GetJson("s"), "[1,2]");

  // Empty text with the JSON flag stores an empty object.
  EXPECT_TRUE(json.SetValue("fresh", "", true));
  EXPECT_EQ(json.GetJson("fresh"), "{}");

  // Text that does not parse makes the call fail and leaves the old value.
  EXPECT_FALSE(json.SetValue("s", "{not json", true));
  EXPECT_EQ(json.GetJson("s"), "[1,2]");

  // Storing a falsy value is still a successful store.
  EXPECT_TRUE(json.SetValue("zero", "0", true));
  EXPECT_EQ(json.TypeOf("zero"), 2);
}

TEST(ScriptJsonCaptured, MergeKeepsProtoMemberAsData) {
  ScriptJson json = Loaded(R"({"o": {"a": 1}})");
  // The merge stores __proto__ as an ordinary own member, so neither o's prototype nor the
  // prototype of all objects changes, and ToText writes the member back as data.
  EXPECT_TRUE(json.SetValue("o", R"({"__proto__": {"polluted": 1}})", true));
  EXPECT_EQ(json.GetText("o.polluted"), "");
  EXPECT_EQ(json.GetEngine()->Eval("({}).polluted === undefined").truth, true);
  EXPECT_EQ(json.ToText(), R"({"o":{"a":1,"__proto__":{"polluted":1}}})");
}

TEST(ScriptJsonCaptured, PushValues) {
  ScriptJson json;
  InitScriptJson(json);
  // Push appends to the array at the path and creates the array when needed. The third argument
  // parses the text as JSON and the fourth puts the value at the front. Text that is not JSON,
  // including text built to end a literal, is refused and adds nothing, which leaves the order
  // first, it's, 7, then the object.
  EXPECT_TRUE(json.Push("it's", "list"));
  EXPECT_TRUE(json.Push("7", "list", true));
  EXPECT_TRUE(json.Push("first", "list", false, true));
  EXPECT_TRUE(json.Push(R"({"k": "v"})", "list", true));
  EXPECT_FALSE(json.Push("{not json", "list", true));
  EXPECT_FALSE(json.Push("'); x = 1; ('", "list", true));
  EXPECT_EQ(json.GetJson("list"), R"(["first","it's",7,{"k":"v"}])");
  EXPECT_EQ(json.GetEngine()->Eval("typeof x").text, u"undefined");

  // A scalar in the way becomes an array.
  json.SetValue("s", "text");
  // The old scalar is dropped, not kept as an element.
  EXPECT_TRUE(json.Push("1", "s", true));
  EXPECT_EQ(json.GetJson("s"), "[1]");
}

TEST(ScriptJsonCaptured, ItemsOfArrays) {
  ScriptJson json = Loaded(R"({"a": [10, "ten", {"k": 1}, true]})");
  // Without the JSON flag an item reads only as a string, so the number 10 gives "". With the flag
  // the item comes back as JSON text, and an index past the end gives "".
  EXPECT_EQ(json.GetItemText(0, "a"), "");
  EXPECT_EQ(json.GetItemText(0, "a", true), "10");
  EXPECT_EQ(json.GetText("a[0]"), "10");
  EXPECT_EQ(json.GetItemText(1, "a"), "ten");
  EXPECT_EQ(json.GetItemText(2, "a", true), R"({"k":1})");
  EXPECT_EQ(json.GetItemText(9, "a"), "");

  EXPECT_TRUE(json.SetItem(0, "a", "zero"));
  EXPECT_TRUE(json.SetItem(3, "a", "0", true));
  EXPECT_TRUE(json.RemoveItem(1, "a"));
  // SetItem made element 0 a string and element 3 the number 0, then RemoveItem dropped "ten" and
  // shifted the rest down.
  EXPECT_EQ(json.GetJson("a"), R"(["zero",{"k":1},0])");
  // A path through something missing fails.
  EXPECT_FALSE(json.SetItem(0, "missing.deeper", "x"));
  EXPECT_FALSE(json.RemoveItem(0, "missing"));
}

TEST(ScriptJsonCaptured, AllValues) {
  struct Case {
    const char* json;
    bool recursive;
    std::vector<std::string> expected;
  };
  // A non-recursive read takes only the root's scalar members, and a recursive one also descends
  // into objects and arrays. Null is not collected, and a root scalar gives nothing.
  const Case cases[] = {
      {R"({"a": 1, "b": {"c": "x"}})", false, {"1"}},
      {R"({"a": 1, "b": {"c": "x"}})", true, {"1", "x"}},
      {R"({"a": [true, null, 2.5], "b": "y"})", true, {"true", "2.5", "y"}},
      {R"({"a": ""})", false, {}},
      {R"({"a": "x", "b": ""})", false, {"x"}},
      {R"({"a": "", "b": "x"})", false, {"", "x"}},
      {R"("just a string")", true, {}},
  };
  for (const Case& c : cases) {
    ScriptJson json = Loaded(c.json);
    // The stale entry shows that the vector is replaced, not appended to.
    std::vector<std::string> values{"stale"};
    EXPECT_EQ(json.AllValues(values, "", c.recursive), static_cast<int>(c.expected.size()))
        << c.json;
    EXPECT_EQ(values, c.expected) << c.json;
  }
  ScriptJson json = Loaded(R"({"o": {"p": "q"}})");
  std::vector<std::string> values;
  EXPECT_EQ(json.AllValues(values, "o"), 1);
  EXPECT_EQ(json.AllValues(values, "missing.deeper"), 0);
}

TEST(ScriptJsonCaptured, MemberNames) {
  ScriptJson json = Loaded(R"({"b": 1, "a": {"x": 1}, "": 2, "c": null})");
  std::vector<std::string> names;
  // Names keep document order and include the empty key. A non-object returns 0 and clears the
  // vector.
  EXPECT_EQ(json.GetMemberNames(names, ""), 4);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "", "c"}));
  EXPECT_EQ(json.GetMemberNames(names, "a"), 1);
  EXPECT_EQ(json.GetMemberNames(names, "b"), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(json.GetMemberNames(names, "missing.deeper"), 0);
}

TEST(ScriptJsonCaptured, QualifyPath) {
  ScriptJson json = Loaded(R"({"data": {"realName": "n"}, "da": 1, "x": null})");
  struct Case {
    const char* path;
    const char* qualified;
    bool exists;
  };
  // QualifyPath prefixes the root name "da" and reports whether the result resolves. A bracket
  // path joins without a dot. A path that already starts with "da" is kept when it resolves from
  // the root and otherwise gets a second prefix, so "da.missing" becomes "da.da.missing". A null
  // member counts as not existing, and Exists agrees with QualifyPath in each case.
  const Case cases[] = {
      {"", "da", true},
      {"[0]", "da[0]", false},
      {"['data']", "da['data']", true},
      {"data.realName", "da.data.realName", true},
      {"da.data", "da.data", true},
      {"da", "da", true},
      {"da.missing", "da.da.missing", false},
      {"x", "da.x", false},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(json.QualifyPath(path), c.exists) << c.path;
    EXPECT_EQ(path, c.qualified) << c.path;
    EXPECT_EQ(json.Exists(c.path), c.exists) << c.path;
  }
  EXPECT_EQ(json.GetText("data.realName"), "n");

  ScriptJson empty;
  InitScriptJson(empty);
  EXPECT_FALSE(empty.SetValue("da.y", "v"));  // da.da is missing
  // A path without the root name stores under the root, so "da.y" then reads the value.
  EXPECT_TRUE(empty.SetValue("y", "v"));
  EXPECT_EQ(empty.GetText("da.y"), "v");
}

TEST(ScriptJsonCaptured, CopiesShareClearButNotParse) {
  ScriptJson first = Loaded(R"({"a": 1})");
  // A copy shares the engine, so Clear through one copy empties both. Parse through a copy gives
  // that copy a new engine and leaves the other's contents.
  ScriptJson second = first;
  EXPECT_EQ(second.GetEngine(), first.GetEngine());
  EXPECT_TRUE(second.Clear());
  EXPECT_EQ(first.ToText(), "{}");

  EXPECT_TRUE(first.SetValue("b", "2", true));
  EXPECT_TRUE(second.Parse(R"({"c": 3})"));
  EXPECT_NE(second.GetEngine(), first.GetEngine());
  EXPECT_EQ(first.ToText(), R"({"b":2})");
  EXPECT_EQ(second.ToText(), R"({"c":3})");
}

TEST(ScriptJsonCaptured, ParseRejectsWhatIsNotJson) {
  ScriptJson json;
  InitScriptJson(json);
  ScriptJsonError error;
  // A failed parse fills the error with a nonzero number, the error name, a description and the
  // line, and leaves a null root, as TypeOf 0 shows.
  EXPECT_FALSE(json.Parse("{bad", false, &error));
  EXPECT_EQ(json.TypeOf(""), 0);
  EXPECT_NE(error.number, 0);
  EXPECT_EQ(error.source, "SyntaxError");
  EXPECT_FALSE(error.description.empty());
  EXPECT_EQ(error.line, 1);

  // A successful parse resets the error.
  EXPECT_TRUE(json.Parse(R"({"ok": 1})", true, &error));
  EXPECT_EQ(error.number, 0);
  EXPECT_EQ(error.source, "");
  // The literal null and empty text are refused, but a bare 0 is accepted.
  EXPECT_FALSE(json.Parse("null"));
  EXPECT_FALSE(json.Parse(""));
  EXPECT_TRUE(json.Parse("0"));

  // Nesting far past the engine's limits is an error, not a crash.
  EXPECT_FALSE(json.Parse(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_FALSE(json.Parse(std::string(100000, '[')));
}

// Texts built to end the literal and run code are read as data or rejected.
TEST(ScriptJsonCaptured, ParseNeverRunsItsText) {
  const std::string attempts[] = {
      R"("); x=1; (")",          R"('); x=1; (')",
      R"(\'); x=1; //)",         R"(\"); x=1; //)",
      "\r\n'); x=1; ('",         Utf8ToGbk("乗'); x=1; ('"),
      R"({"a": "'); x=1; ('"})", R"({"a": "\u0027); x=1; (\u0027"})",
  };
  for (const std::string& text : attempts) {
    ScriptJson json;
    InitScriptJson(json);
    json.Parse(text);
    EXPECT_EQ(json.GetEngine()->Eval("typeof x").text, u"undefined") << text;
  }
  ScriptJson json = Loaded(R"({"a": "'); x=1; ('", "b": "\u2028\u2029"})");
  EXPECT_EQ(json.GetText("a"), "'); x=1; ('");
  // The line and paragraph separators stay as two characters.
  EXPECT_EQ(json.GetText("b.length"), "2");
}

TEST(ScriptJsonCaptured, NumbersAndOtherChanges) {
  ScriptJson json;
  InitScriptJson(json);
  // SetNumber stores and GetNumber returns doubles exactly, from 0 to 1e21 and -2.5e-300, while
  // NaN and infinity are refused. GetNumber reads 0 for a missing member and for the string "12",
  // which is not converted.
  EXPECT_TRUE(json.SetNumber("n", 0));
  EXPECT_EQ(json.GetNumber("n"), 0);
  const double values[] = {3.141592653589793, 1234567890123456.0, -2.5e-300, 1e21};
  for (double value : values) {
    EXPECT_TRUE(json.SetNumber("n", value));
    EXPECT_EQ(json.GetNumber("n"), value);
  }
  EXPECT_FALSE(json.SetNumber("n", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(json.SetNumber("n", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(json.GetNumber("missing"), 0);
  json.SetValue("s", "12");
  EXPECT_EQ(json.GetNumber("s"), 0);

  // SetByEval evaluates the script expression inside the quoted text and stores the result, here
  // 2. A syntax error makes the call fail.
  EXPECT_TRUE(json.SetByEval("e", "'[1, 2].length'"));
  EXPECT_EQ(json.GetNumber("e"), 2);
  EXPECT_FALSE(json.SetByEval("e", "'syntax error ('"));

  EXPECT_TRUE(json.Delete("e"));
  EXPECT_FALSE(json.Exists("e"));
}

TEST(ScriptJsonCaptured, WithoutEngineEverythingIsEmpty) {
  ScriptJson json;
  // Without InitScriptJson there is no engine: parsing fails, reads are empty and writes fail.
  EXPECT_FALSE(json.Parse(R"({"a": 1})"));
  EXPECT_EQ(json.GetText("a"), "");
  EXPECT_EQ(json.Count(""), 0);
  EXPECT_EQ(json.ToText(), "");
  EXPECT_FALSE(json.SetValue("a", "b"));
  EXPECT_EQ(json.GetEngine(), nullptr);

  ScriptJson lost = Loaded(R"({"a": 1})");
  // An unprotected duk_error loses the engine, after which GetText is empty and TypeOf gives -1.
  ASSERT_FALSE(lost.GetEngine()->WithContext(
      [](duk_context* ctx, void*) { (void)duk_error(ctx, DUK_ERR_ERROR, "unprotected"); },
      nullptr));
  EXPECT_EQ(lost.GetText("a"), "");
  EXPECT_EQ(lost.TypeOf("a"), -1);
}

}  // namespace
}  // namespace foundation
