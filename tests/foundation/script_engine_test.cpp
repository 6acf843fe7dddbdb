/*
 * Tests the script engine wrapper: decoding engine text to UTF-16, ScriptStringLiteral for putting
 * any text into a script, Eval results and errors, and how a fatal error stays confined to one
 * engine. Each engine comes from ScriptEngine::Create and is checked before use.
 */
#include "foundation/scriptjson/script_engine.h"
#include "foundation/script_literal.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(ScriptJsonEngine, DecodesEngineTextWithoutBlankingIt) {
  struct Case {
    const char* name;
    std::string engineText;
    std::u16string expected;
  };
  // The surrogate pair form and the four-byte form decode to the same emoji. A byte that starts no
  // valid sequence, and each byte of a cut-off sequence, becomes U+FFFD, so the two trailing bytes
  // give two replacement characters.
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"bmp", "\xE4\xB8\xAD", u"\u4E2D"},
      {"cesu8 pair", "a\xED\xA0\xBD\xED\xB8\x80z", u"a\U0001F600z"},
      {"four-byte form", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
      {"stray byte",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"cut sequence", "a\xE4\xB8", u"a\uFFFD\uFFFD"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::EngineTextToUtf16(c.engineText), c.expected) << c.name;
  }
}

// Whatever the text holds, the literal reads back as exactly that text.
TEST(ScriptJsonEngine, StringLiteralHoldsAnyTextAsData) {
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  const std::u16string texts[] = {
      u"plain",
      u"quote ' and \" and \\",
      u"'); x = 1; ('",
      u"\"); x = 1; (\"",
      u"\\'); x = 1; //",
      u"line\nbreak\rand\u2028sep\u2029end",
      std::u16string(u"nul\0inside", 10),
      u"\u4E2D\u6587 \U0001F600",
      u"",
  };
  for (const std::u16string& text : texts) {
    const std::string literal = ScriptStringLiteral(text);
    // Every byte of the literal is ASCII, so the non-ASCII text, the line separators and the NUL
    // all go in escaped.
    for (unsigned char c : literal) EXPECT_LT(c, 0x80) << literal;
    ScriptValue value = engine->Eval(literal);
    ASSERT_TRUE(value.ok) << literal << ": " << value.error.message;
    EXPECT_EQ(value.type, DUK_TYPE_STRING);
    EXPECT_EQ(value.text, text) << literal;
  }
  // None of the texts that try to close the literal and assign x ran as code.
  EXPECT_EQ(engine->Eval("typeof x").text, u"undefined");
}

TEST(ScriptJsonEngine, ScriptErrorsAreResults) {
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  ScriptValue value = engine->Eval("var a = ;");
  EXPECT_FALSE(value.ok);
  EXPECT_EQ(value.error.name, "SyntaxError");
  EXPECT_EQ(value.error.code, DUK_ERR_SYNTAX_ERROR);

  value = engine->Eval("\n\nnothing.here");
  EXPECT_FALSE(value.ok);
  EXPECT_EQ(value.error.name, "ReferenceError");
  EXPECT_EQ(value.error.line, 3);

  value = engine->Eval("throw 'plain text'");
  EXPECT_FALSE(value.ok);
  // A thrown string that is not an Error object becomes the message.
  EXPECT_EQ(value.error.message, "plain text");

  value = engine->Eval("1 + 1");
  EXPECT_TRUE(value.ok);
  EXPECT_EQ(value.number, 2);
  EXPECT_EQ(value.text, u"2");
}

// A fatal engine error (here: an error raised outside any protected call)
// loses that engine and nothing else.
TEST(ScriptJsonEngine, FatalErrorLosesOnlyTheEngine) {
  auto engine = ScriptEngine::Create();
  ASSERT_TRUE(engine);
  // duk_error outside a protected call is fatal: WithContext returns false and marks the engine
  // lost, and Eval fails from then on.
  EXPECT_FALSE(engine->WithContext(
      [](duk_context* ctx, void*) { (void)duk_error(ctx, DUK_ERR_ERROR, "unprotected"); },
      nullptr));
  EXPECT_TRUE(engine->Lost());
  EXPECT_FALSE(engine->Eval("1").ok);

  auto other = ScriptEngine::Create();
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->Eval("1").ok);
}

}  // namespace
}  // namespace foundation
