/*
 * Exercises JsonWriter and JsonStringBuffer as a streaming output pair. An Output creates a buffer
 * and binds a writer to it, the writer appends text as each event is accepted, and Text reads the
 * stored bytes back. The tests cover a command left open by one helper and closed by another,
 * 64-bit ids, string escaping and conversion, decimal places, and events refused out of order
 * without changing the text. They also cover Reset between messages, repeated Create, and calls on
 * objects never created. A last test drives the buffer's byte operations on their own.
 */
#include "foundation/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "foundation/json/json_document.h"

namespace foundation {
namespace {

const std::string kZhongGbk = "\xD6\xD0";
const std::string kZhongUtf8 = "\xE4\xB8\xAD";

// Each test builds its own Output, so a buffer and its writer are created and freed together;
// writer is declared after buffer, so it is destroyed first.
struct Output {
  JsonStringBuffer buffer;
  JsonWriter writer;
  Output() {
    EXPECT_TRUE(buffer.Create());
    EXPECT_TRUE(writer.Create(buffer));
  }
  // GetString(true) returns the bytes as stored, which is the kZhongUtf8 form in these tests;
  // plain GetString() gives the kZhongGbk form.
  std::string Text() { return buffer.GetString(true); }
};

// A controller writes its command up to the last member and leaves the object
// open; the core adds the id and closes it.
bool WriteOpenCommand(JsonWriter& w, std::string_view method) {
  return w.StartObject() && w.Key("method") && w.String(method);
}
bool CloseAsTheCore(JsonWriter& w, std::int64_t id) {
  // EndObject's argument is not matched against the member count in these tests: 0 closes an
  // object already holding two members.
  return w.Key("id", true) && w.Int64(id) && w.EndObject(0);
}

TEST(JsonWriter, OpenCommandClosedByTheCore) {
  Output out;
  ASSERT_TRUE(WriteOpenCommand(out.writer, "Page.reload"));
  // An object still open is not complete; IsComplete becomes true only once the top-level value is
  // closed.
  EXPECT_FALSE(out.writer.IsComplete());
  ASSERT_TRUE(CloseAsTheCore(out.writer, 7));
  EXPECT_EQ(out.Text(), R"({"method":"Page.reload","id":7})");
  EXPECT_TRUE(out.writer.IsComplete());
}

TEST(JsonWriter, MessageIdsKeepAll64Bits) {
  // The ids sit on both sides of the 32-bit signed and unsigned limits and reach both int64
  // extremes, so each printing exactly as std::to_string does shows no step narrows the id.
  const std::int64_t ids[] = {0,
                              1,
                              -1,
                              2147483647LL,
                              2147483648LL,
                              4294967296LL,
                              1LL << 40,
                              std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t id : ids) {
    Output out;
    ASSERT_TRUE(WriteOpenCommand(out.writer, "Runtime.enable"));
    ASSERT_TRUE(CloseAsTheCore(out.writer, id));
    EXPECT_EQ(out.Text(), R"({"method":"Runtime.enable","id":)" + std::to_string(id) + "}");
  }
}

TEST(JsonWriter, StringsAreEscapedAndConverted) {
  struct Case {
    std::string text;
    bool raw;
    std::string written;
  };
  const Case cases[] = {
      {kZhongGbk, false, "\"" + kZhongUtf8 + "\""},
      {kZhongUtf8, true, "\"" + kZhongUtf8 + "\""},
      {"say \"hi\"", false, R"("say \"hi\"")"},
      {"back\\slash", false, R"("back\\slash")"},
      {"line\nbreak\t", false, R"("line\nbreak\t")"},
      {std::string("nul\0one", 7), false, R"("nul")"},  // a program text ends at its NUL
      {std::string("nul\0one\x01", 8), true, R"("nul\u0000one\u0001")"},
      {"", false, R"("")"},
  };
  for (const Case& c : cases) {
    Output out;
    ASSERT_TRUE(out.writer.String(c.text, c.raw));
    EXPECT_EQ(out.Text(), c.written);
  }
  Output out;
  ASSERT_TRUE(out.writer.String(kZhongGbk));
  // Size and length are both 5: two quotes plus the three bytes of kZhongUtf8. So the buffer
  // stores the converted form and plain GetString() turns it back into kZhongGbk.
  EXPECT_EQ(out.buffer.GetString(), "\"" + kZhongGbk + "\"");
  EXPECT_EQ(out.buffer.GetString(true), "\"" + kZhongUtf8 + "\"");
  EXPECT_EQ(out.buffer.GetSize(), 5u);
  EXPECT_EQ(out.buffer.GetLength(), 5u);
}

TEST(JsonWriter, EveryValueKind) {
  Output out;
  JsonWriter& w = out.writer;
  EXPECT_TRUE(w.StartArray());
  EXPECT_TRUE(w.Null());
  EXPECT_TRUE(w.Bool(true));
  EXPECT_TRUE(w.Bool(false));
  // -2147483647 - 1 spells INT32_MIN without a literal that would overflow int.
  EXPECT_TRUE(w.Int(-2147483647 - 1));
  EXPECT_TRUE(w.Int64(-1));
  EXPECT_TRUE(w.Double(0.0));
  EXPECT_TRUE(w.Double(1.5));
  // 12.50 keeps its trailing zero because RawNumber writes the given text, while Double formats
  // the number itself, as 0.0 and 1.5 show.
  EXPECT_TRUE(w.RawNumber("12.50"));
  EXPECT_TRUE(w.RawValue(R"({"k":[1]})", kJsonObject));
  EXPECT_TRUE(w.StartObject());
  EXPECT_TRUE(w.Key(kZhongGbk));
  EXPECT_TRUE(w.String("v"));
  EXPECT_TRUE(w.EndObject(1));
  EXPECT_TRUE(w.EndArray(11));
  EXPECT_EQ(out.Text(), "[null,true,false,-2147483648,-1,0.0,1.5,12.50,{\"k\":[1]},{\"" +
                            kZhongUtf8 + "\":\"v\"}]");
}

TEST(JsonWriter, DecimalPlaces) {
  Output out;
  EXPECT_GT(out.writer.GetMaxDecimalPlaces(), 17);
  out.writer.SetMaxDecimalPlaces(2);
  out.writer.SetMaxDecimalPlaces(0);  // ignored: a number needs a decimal place
  out.writer.SetMaxDecimalPlaces(-3);
  // -3 is ignored as 0 was, so the limit stays at 2 and 3.14159 is cut to 3.14.
  EXPECT_EQ(out.writer.GetMaxDecimalPlaces(), 2);
  ASSERT_TRUE(out.writer.Double(3.14159));
  EXPECT_EQ(out.Text(), "3.14");
}

// Every step of `sequence` is tried in turn; the refused one must leave the
// text as it was and the writer able to go on.
TEST(JsonWriter, EventsOutOfOrderAreRefused) {
  struct Case {
    const char* name;
    std::function<bool(JsonWriter&)> prefix;  // a valid start
    std::function<bool(JsonWriter&)> wrong;
    std::function<bool(JsonWriter&)> finish;  // completes the valid text
    const char* text;
  };
  auto openObject = [](JsonWriter& w) { return w.StartObject(); };
  auto closeObject = [](JsonWriter& w) { return w.EndObject(); };
  auto openArray = [](JsonWriter& w) { return w.StartArray(); };
  auto closeArray = [](JsonWriter& w) { return w.EndArray(); };
  auto nothing = [](JsonWriter&) { return true; };
  // Cases include NaN and infinity, which JSON text cannot express, and RawValue with kind 7. A
  // second top-level value is refused even when it is a start, so its finish step does nothing.
  const Case cases[] = {
      {"a number where a name is expected", openObject, [](JsonWriter& w) { return w.Int(1); },
       closeObject, "{}"},
      {"an object where a name is expected", openObject,
       [](JsonWriter& w) { return w.StartObject(); }, closeObject, "{}"},
      {"a raw number where a name is expected", openObject,
       [](JsonWriter& w) { return w.RawValue("1", kJsonNumber); }, closeObject, "{}"},
      {"a name inside an array", openArray, [](JsonWriter& w) { return w.Key("k"); }, closeArray,
       "[]"},
      {"a name where a value is expected",
       [](JsonWriter& w) { return w.StartObject() && w.Key("a"); },
       [](JsonWriter& w) { return w.Key("b"); },
       [](JsonWriter& w) { return w.Int(1) && w.EndObject(); }, R"({"a":1})"},
      {"an object closed after a bare name",
       [](JsonWriter& w) { return w.StartObject() && w.Key("a"); },
       [](JsonWriter& w) { return w.EndObject(); },
       [](JsonWriter& w) { return w.Null() && w.EndObject(); }, R"({"a":null})"},
      {"an array ended as an object", openArray, [](JsonWriter& w) { return w.EndObject(); },
       closeArray, "[]"},
      {"an object ended as an array", openObject, [](JsonWriter& w) { return w.EndArray(); },
       closeObject, "{}"},
      {"an end without a start", nothing, [](JsonWriter& w) { return w.EndObject(); },
       [](JsonWriter& w) { return w.Int(5); }, "5"},
      {"a name at the top", nothing, [](JsonWriter& w) { return w.Key("k"); },
       [](JsonWriter& w) { return w.Int(5); }, "5"},
      {"a second top-level value", [](JsonWriter& w) { return w.Int(1); },
       [](JsonWriter& w) { return w.StartObject(); }, nothing, "1"},
      {"not a number", openArray, [](JsonWriter& w) { return w.Double(std::nan("")); }, closeArray,
       "[]"},
      {"infinity", openArray,
       [](JsonWriter& w) { return w.Double(std::numeric_limits<double>::infinity()); }, closeArray,
       "[]"},
      {"a raw value of no kind", openArray, [](JsonWriter& w) { return w.RawValue("1", 7); },
       closeArray, "[]"},
  };
  // Each case checks that the wrong event returns false, that the text is exactly what prefix
  // wrote, and that finish still completes the value; so a refusal must leave the writer's nesting
  // state as it was, not just the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Output out;
    ASSERT_TRUE(c.prefix(out.writer));
    std::string before = out.Text();
    EXPECT_FALSE(c.wrong(out.writer));
    EXPECT_EQ(out.Text(), before);
    EXPECT_TRUE(c.finish(out.writer));
    EXPECT_EQ(out.Text(), c.text);
    EXPECT_TRUE(out.writer.IsComplete());
  }
}

TEST(JsonWriter, ResetStartsTheNextMessage) {
  Output out;
  ASSERT_TRUE(out.writer.StartObject() && out.writer.EndObject());
  EXPECT_FALSE(out.writer.StartObject());  // complete: no new value without Reset
  // Clearing the buffer first makes the next message start from empty text; Reset then lets the
  // finished writer accept a new top-level value.
  out.buffer.Clear();
  out.writer.Reset(out.buffer);
  EXPECT_FALSE(out.writer.IsComplete());
  ASSERT_TRUE(WriteOpenCommand(out.writer, "Page.enable") && CloseAsTheCore(out.writer, 2));
  EXPECT_EQ(out.Text(), R"({"method":"Page.enable","id":2})");

  JsonStringBuffer other;
  ASSERT_TRUE(other.Create(16));
  // Reset can also move the writer to another buffer: later output goes only there and the first
  // buffer keeps its message.
  out.writer.Reset(other);
  ASSERT_TRUE(out.writer.Int(3));
  EXPECT_EQ(other.GetString(), "3");
  EXPECT_EQ(out.Text(), R"({"method":"Page.enable","id":2})");
}

TEST(JsonWriter, CreatedTwiceKeepsOnlyTheSecond) {
  JsonStringBuffer first, second;
  ASSERT_TRUE(first.Create());
  ASSERT_TRUE(first.Create());  // the first buffer is freed (the leak check would see it)
  ASSERT_TRUE(second.Create());
  JsonWriter w;
  ASSERT_TRUE(w.Create(first));
  // A second Create rebinds the writer, so output lands only in second and first stays empty.
  ASSERT_TRUE(w.Create(second, 4));
  ASSERT_TRUE(w.StartArray() && w.EndArray());
  EXPECT_EQ(second.GetString(), "[]");
  EXPECT_EQ(first.GetString(), "");
}

TEST(JsonWriter, ValuesAcceptedIntoAnOpenWriter) {
  JsonDocument params;
  ASSERT_TRUE(params.Parse(R"({"expression":"1+1","returnByValue":true})"));
  Output out;
  ASSERT_TRUE(WriteOpenCommand(out.writer, "Runtime.evaluate"));
  // Accept replays the document as writer events, so it is refused where the open object expects a
  // name and accepted once Key has supplied one.
  EXPECT_FALSE(params.Accept(out.writer));  // a name is expected here
  ASSERT_TRUE(out.writer.Key("params"));
  ASSERT_TRUE(params.Accept(out.writer));
  ASSERT_TRUE(CloseAsTheCore(out.writer, 9));
  EXPECT_EQ(out.Text(),
            R"({"method":"Runtime.evaluate","params":{"expression":"1+1","returnByValue":true},)"
            R"("id":9})");
}

// Objects never created take each call below without effect: reads give empty text, zero or
// nullptr, writes and Create return false, and void calls do nothing.
TEST(JsonWriter, EmptyObjectsCallNothing) {
  JsonStringBuffer buffer;
  JsonWriter w;
  EXPECT_EQ(buffer.GetString(), "");
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.Push(4), nullptr);
  buffer.Put('x');
  buffer.Pop(1);
  EXPECT_FALSE(w.Create(buffer));  // no buffer to write into
  EXPECT_FALSE(w.StartObject());
  EXPECT_FALSE(w.Key("k"));
  EXPECT_FALSE(w.String("s"));
  EXPECT_FALSE(w.Int64(1));
  EXPECT_FALSE(w.IsComplete());
  EXPECT_EQ(w.GetMaxDecimalPlaces(), 0);
  w.Reset(buffer);
  w.Flush();
  EXPECT_FALSE(JsonDocument().Accept(w));
}

TEST(JsonStringBuffer, BytesInAndOut) {
  JsonStringBuffer b;
  ASSERT_TRUE(b.Create(4));
  b.Put('a');
  // Push returns room for n bytes that already count in the size, which the caller then fills.
  char* room = b.Push(3);
  ASSERT_NE(room, nullptr);
  room[0] = 'b', room[1] = 'c', room[2] = 'd';
  EXPECT_EQ(b.GetString(), "abcd");
  b.Pop(2);
  EXPECT_EQ(b.GetString(), "ab");
  b.Pop(3);  // more than held: nothing
  EXPECT_EQ(b.GetSize(), 2u);
  b.Reserve(64);
  // The Unsafe calls write only into room made by Reserve; in fresh, where nothing was reserved,
  // PutUnsafe adds nothing and PushUnsafe returns nullptr.
  b.PutUnsafe('e');
  char* reserved = b.PushUnsafe(2);
  ASSERT_NE(reserved, nullptr);
  reserved[0] = 'f', reserved[1] = 'g';
  EXPECT_EQ(b.GetString(), "abefg");
  b.ShrinkToFit();
  b.Flush();
  EXPECT_EQ(b.PushUnsafe(1 << 20), nullptr);  // beyond the reserved room
  b.Clear();
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetString(), "");

  JsonStringBuffer fresh;
  ASSERT_TRUE(fresh.Create());
  fresh.PutUnsafe('x');  // nothing reserved yet
  EXPECT_EQ(fresh.PushUnsafe(1), nullptr);
  EXPECT_EQ(fresh.GetSize(), 0u);
  // Bytes put one at a time are stored as given, so kZhongUtf8 put this way reads back as
  // kZhongGbk through plain GetString, the same as writer output does.
  fresh.Put(kZhongUtf8[0]);
  fresh.Put(kZhongUtf8[1]);
  fresh.Put(kZhongUtf8[2]);
  EXPECT_EQ(fresh.GetString(), kZhongGbk);
  EXPECT_EQ(fresh.GetString(true), kZhongUtf8);
}

}  // namespace
}  // namespace foundation
