/*
 * Checks the token cipher. Rc4 is tested against a known keystream, TokenCipherKey on how it
 * builds its key from key and salt, and DecryptToken on tokens made by apptest::EncryptToken. Only
 * a token with the right key, the expected prefix and enough length gives its plain text; every
 * other case gives the empty text. An empty key selects gSettings.tokenDefaultKey, which the
 * table's test sets and restores around each case.
 */
#include "app/token_cipher.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "foundation/base64.h"
#include "platform/md5.h"
#include "tests/app/token_encoder.h"

namespace app {
namespace {

using apptest::EncryptToken;

// Overwrites the 51 trailing filler characters that EncryptToken appends as 'z'; the token must be
// at least 51 long. A token still decrypting after this shows the filler is not read.
std::string WithFiller(std::string token, char filler) {
  token.replace(token.size() - 51, 51, std::string(51, filler));
  return token;
}

TEST(DecryptToken, Rc4MatchesTheKnownKeystream) {
  // The classic test vector: key "Key", plain text "Plaintext".
  EXPECT_EQ(foundation::Base64Encode(Rc4("Key", "Plaintext")), "u/MW6NlArwrT");
  // RC4 is its own inverse under one key, so applying it twice gives the text back.
  EXPECT_EQ(Rc4("Key", Rc4("Key", "round trip")), "round trip");
}

TEST(DecryptToken, KeyIsADigestFollowedByTheDigestOfItWithTheSalt) {
  // a is the MD5 hex of the first 16 hex characters of the MD5 hex of the key. The full key is a
  // followed by the MD5 hex of a plus the salt, two 32-character digests, hence 64.
  const std::string a = platform::Md5Hex(platform::Md5Hex("secretkey").substr(0, 16));
  EXPECT_EQ(TokenCipherKey("secretkey", "ab12"), a + platform::Md5Hex(a + "ab12"));
  EXPECT_EQ(TokenCipherKey("secretkey", "ab12").size(), 64u);
}

struct TokenCase {
  const char* name;
  std::string token;
  std::string key;
  std::string expected;
};

// Test names carry the case name, not the bytes of the case.
void PrintTo(const TokenCase& c, std::ostream* out) {
  *out << c.name;
}

class DecryptTokenCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(DecryptTokenCases, GivesThePlainTextOnlyForTheRightForm) {
  // The default key lives in the global settings, so it is saved and restored to keep the other
  // tests' settings unchanged.
  const Settings saved = gSettings;
  gSettings.tokenDefaultKey = "defaultky";
  EXPECT_EQ(DecryptToken(GetParam().token, GetParam().key), GetParam().expected);
  gSettings = saved;
}

// "停止" and the notice are code page 936 texts (the tests compile as it).
INSTANTIATE_TEST_SUITE_P(
    DecryptToken, DecryptTokenCases,
    ::testing::Values(
        TokenCase{"Good", EncryptToken("stop-now", "fixedkeyletter", "Q1w2"), "fixedkeyletter",
                  "stop-now"},
        TokenCase{"GoodCodePage936", EncryptToken("程序已停止", "fixedkeyletter", "a-_9"),
                  "fixedkeyletter", "程序已停止"},
        TokenCase{"LongText", EncryptToken(std::string(300, 'x'), "k", "zzzz"), "k",
                  std::string(300, 'x')},
        TokenCase{"EmptyKeyMeansTheDefault", EncryptToken("by default", "defaultky", "abcd"), "",
                  "by default"},
        TokenCase{"WrongKey", EncryptToken("stop-now", "fixedkeyletter", "Q1w2"), "fixedkeyletteR",
                  ""},
        TokenCase{"BadPrefix", EncryptToken("stop-now", "k", "Q1w2", "0000000001"), "k", ""},
        TokenCase{"FillerIsNotPartOfIt", WithFiller(EncryptToken("stop-now", "k", "Q1w2"), '#'),
                  "k", "stop-now"},
        TokenCase{"TooShort", std::string(54, 'a'), "k", ""}, TokenCase{"Empty", "", "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
