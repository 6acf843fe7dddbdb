// The capture operations' own Base64 decoder.
#include "page/decode_base64.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"

namespace page {
namespace {

TEST(CaptureDecodeBase64, LengthRules) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      // A group the text leaves unfinished is dropped.
      {"QQ", ""},
      {"QUI", ""},
      {"QUJDRA", "ABC"},
      // Line breaks, spaces and other bytes take no slot.
      {"QU\r\nJD\r\nRA==", "ABCD"},
      {" Q U I = ", "AB"},
      {"QU*J@D", "ABC"},
      // Nothing after the pad is read.
      {"QQ==QUJD", "A"},
      // A pad opening a group ends decoding and shortens the groups before it.
      {"QUJD=", "AB"},
      {"=", ""},
      {"", ""},
      {"JVBERi0xLjQK", "%PDF-1.4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes);
  }
}

TEST(CaptureDecodeBase64, AlphabetAndPad) {
  // An empty alphabet is the standard one, handed back to the caller.
  std::string alphabet;
  EXPECT_EQ(DecodeBase64("QUI=", alphabet), "AB");
  EXPECT_EQ(alphabet, foundation::kBase64Alphabet);

  std::string shortAlphabet(foundation::kBase64Alphabet.substr(0, 63));
  EXPECT_EQ(DecodeBase64("QUJD", shortAlphabet), "");
  std::string longAlphabet = std::string(foundation::kBase64Alphabet) + "-";
  EXPECT_EQ(DecodeBase64("QUJD", longAlphabet), "");

  // A URL-safe alphabet: its own characters decode, the standard ones are
  // skipped, and "." pads.
  std::string urlSafe(foundation::kBase64Alphabet.substr(0, 62));
  urlSafe += "-_";
  EXPECT_EQ(DecodeBase64("-_-_", urlSafe), "\xFB\xFF\xBF");
  EXPECT_EQ(DecodeBase64("+/-_-_", urlSafe), "\xFB\xFF\xBF");
  EXPECT_EQ(DecodeBase64("QQ..", urlSafe, '.'), "A");
  // In the standard alphabet a pad that is also a letter is read as the letter.
  std::string standard;
  EXPECT_EQ(DecodeBase64("QUJD", standard, 'Q'), "ABC");
}

}  // namespace
}  // namespace page
