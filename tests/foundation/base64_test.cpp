/*
 * Checks the Base64 encoders and decoder in several ways: against fixed pairs, with the line-break
 * and header flags, with a custom alphabet and pad character, on the text forms the decoder
 * accepts or rejects, and by round trips of short inputs. Sequence gives repeatable bytes, so
 * lengths can be worked out: 200 bytes fill 67 groups of three (the last one short), which encode
 * to 268 characters.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

// Byte i is i * 7 + 3, so neighbouring bytes differ; the value passes 255 from byte 37 on and only
// its low eight bits are kept.
std::string Sequence(size_t n) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
  return bytes;
}

TEST(Base64, EncodeRfc4648Vectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
               {"abc", "YWJj"}, {"ab", "YWI="},       {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
    // Called with the input alone, the custom encoder uses the standard alphabet and '=' padding,
    // so it has to match Base64Encode.
    EXPECT_EQ(Base64EncodeCustom(c.in), c.out) << c.in;
    EXPECT_EQ(Base64Decode(c.out), c.in) << c.out;
  }
  // The length 3 is passed so the leading zero byte is kept instead of ending the string.
  EXPECT_EQ(Base64Encode(std::string("\0\xFF\xFE", 3)), "AP/+");
}

TEST(Base64, EncodeWritesNoLineBreaks) {
  const std::string encoded = Base64Encode(Sequence(200));
  EXPECT_EQ(encoded.size(), 268u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, EncodeWithLibraryFlags) {
  const std::string bytes = Sequence(60);  // 80 characters: a line of 64 and one of 16
  // The custom encoder writes no breaks, so its output is the reference that the flagged forms are
  // cut from. With kCryptStringBase64, every line has at most 64 characters and ends in CR LF, the
  // last line too.
  const std::string plain = Base64EncodeCustom(bytes);
  const std::string lines = plain.substr(0, 64) + "\r\n" + plain.substr(64) + "\r\n";
  EXPECT_EQ(Base64Encode(bytes, kCryptStringBase64), lines);
  EXPECT_EQ(Base64Encode(bytes, kCryptStringBase64 | kCryptStringNoCr),
            plain.substr(0, 64) + "\n" + plain.substr(64) + "\n");
  EXPECT_EQ(Base64Encode(bytes, kCryptStringBase64 | kCryptStringNoCrlf), plain);
  // The header flag puts the text between certificate BEGIN and END lines; kCryptStringBinary
  // hands the bytes back unchanged.
  EXPECT_EQ(Base64Encode("abc", kCryptStringBase64Header | kCryptStringNoCr),
            "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n");
  EXPECT_EQ(Base64Encode("abc", kCryptStringBinary), "abc");
  EXPECT_EQ(Base64Encode("abc", 4), "YWJj") << "an unknown format falls back";
}

TEST(Base64, CustomLineBreaksAlphabetAndPadding) {
  const std::string sixty = Sequence(60);
  // With breaks after 76 characters, 60 bytes give 80 characters plus one line feed at index 76,
  // 81 in all.
  const std::string broken = Base64EncodeCustom(sixty, {}, '=', true);
  ASSERT_EQ(broken.size(), 81u);
  EXPECT_EQ(broken[76], '\n');
  EXPECT_EQ(broken.substr(0, 76) + broken.substr(77), Base64EncodeCustom(sixty));
  // 57 bytes fill exactly one line: its line feed at the end is dropped.
  EXPECT_EQ(Base64EncodeCustom(Sequence(57), {}, '=', true).find('\n'), std::string::npos);
  const std::string long_ = Base64EncodeCustom(Sequence(200), {}, '=', true);
  EXPECT_EQ(long_.find('\n'), 76u);
  // The second break comes 76 characters after the first one's line feed: 76 + 1 + 76 = 153.
  EXPECT_EQ(long_.find('\n', 77), 153u);

  EXPECT_EQ(Base64EncodeCustom("a", {}, '*'), "YQ**");
  const std::string urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // 0xFB 0xFF split into the six-bit values 62, 63 and 60 (the last padded with two zero bits),
  // which this alphabet writes as '-', '_' and '8'.
  EXPECT_EQ(Base64EncodeCustom("\xFB\xFF", urlSafe), "-_8=");
  // An alphabet short of 64 characters gives the empty text.
  EXPECT_EQ(Base64EncodeCustom("abc", urlSafe.substr(0, 63)), "");
  EXPECT_EQ(Base64EncodeCustom("", {}), "");
}

TEST(Base64, DecodeForms) {
  struct Case {
    const char* text;
    uint32_t form;
    const char* want;
  } cases[] = {
      {"YWJj", kCryptStringBase64Any, "abc"},
      {"YW\r\nJj\r\n", kCryptStringBase64Any, "abc"},
      {" Zm9v\tYmFy ", kCryptStringBase64, "foobar"},
      {"-----BEGIN CERTIFICATE-----\r\nYWJj\r\n-----END CERTIFICATE-----\r\n",
       kCryptStringBase64Any, "abc"},
      {"-----BEGIN X-----\nZm9v\n-----END X-----\n", kCryptStringBase64Header, "foo"},
      {"YWJj", kCryptStringBase64Header, ""},  // no header lines
      {"YWI", kCryptStringBase64, "ab"},       // missing padding tolerated
      {"not base64!", kCryptStringBase64Any, ""},
      {"YWJ=j", kCryptStringBase64Any, ""},  // data after the padding
      {"Y", kCryptStringBase64Any, ""},
      {"", kCryptStringBase64Any, ""},
      {"   ", kCryptStringBase64Any, ""},
      {"YWJj", 4, ""},  // a form this program does not read
  };
  for (const Case& c : cases)
    EXPECT_EQ(Base64Decode(c.text, c.form), c.want) << c.text << " form " << c.form;
}

TEST(Base64, DecodeBytesTakesPlainBase64ByDefault) {
  EXPECT_EQ(Base64DecodeBytes("YWJj"), "abc");
  EXPECT_EQ(Base64DecodeBytes("-----BEGIN X-----\nYWJj\n-----END X-----\n"), "");
  EXPECT_EQ(Base64DecodeBytes("-----BEGIN X-----\nYWJj\n-----END X-----\n", kCryptStringBase64Any),
            "abc");
  // Raw bytes come back whole here; the text form has room for three
  // quarters of its length only, so they do not fit there.
  EXPECT_EQ(Base64DecodeBytes("a!b", kCryptStringAny), "a!b");
  EXPECT_EQ(Base64Decode("a!b", kCryptStringAny), "");
}

TEST(Base64, RoundTripOfEveryLengthUpToAFewGroups) {
  for (size_t n = 1; n < 20; ++n) {
    const std::string bytes = Sequence(n);
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << n;
    EXPECT_EQ(Base64Decode(Base64EncodeCustom(bytes, {}, '=', true)), bytes) << n;
  }
}

}  // namespace
}  // namespace foundation
