#include "foundation/script_literal.h"

#include <gtest/gtest.h>

#include "foundation/scriptjson/script_engine.h"
#include "platform/codepage.h"

namespace foundation {
namespace {

// Program text whose trail bytes are 0x5C must not read as a backslash, and
// the body must hold inside either quote.
TEST(ScriptLiteral, BodyRoundTripsInBothQuotes) {
  struct Case {
    std::string text;
    bool isUtf8;
  };
  const Case cases[] = {
      {"\xD5\x5C", false},                    // 誠
      {"\x87\x5C'\"\\", false},               // 嘰 then quotes and a backslash
      {"a\r\nb", false},                      // CR LF kept as two characters
      {"'); document.title='x'; ('", false},  // cannot end the literal
      {"\xE2\x80\xA8 \xE4\xB8\xAD", true},    // U+2028 and 中 as UTF-8
      {"100%s %d", false},                    // printf marks stay text
  };
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  for (const Case& c : cases) {
    const std::string body = ScriptStringBody(c.text, c.isUtf8);
    for (unsigned char ch : body) EXPECT_LT(ch, 0x80) << body;
    const std::u16string expected =
        platform::ToWide(c.text, c.isUtf8 ? platform::kCodePageUtf8 : platform::kCodePageGbk);
    for (const std::string& source : {"'" + body + "'", "\"" + body + "\""}) {
      ScriptValue value = engine->Eval(source);
      ASSERT_TRUE(value.ok) << source;
      EXPECT_EQ(value.text, expected) << source;
    }
    EXPECT_EQ(ScriptStringLiteral(c.text, c.isUtf8), "'" + body + "'");
  }
  EXPECT_EQ(engine->Eval("typeof document").text, u"undefined");
}

TEST(ScriptLiteral, ExactEscapes) {
  EXPECT_EQ(ScriptStringBody(std::string_view("\xD5\x5C")), "\\u8aa0");
  EXPECT_EQ(ScriptStringBody(std::string_view("a'b\"c\\d\r\n\t")), "a\\'b\\\"c\\\\d\\r\\n\\u0009");
  EXPECT_EQ(ScriptStringBody(u"\u2028\u2029"), "\\u2028\\u2029");
}

}  // namespace
}  // namespace foundation
