/*
 * Checks the header and cookie text helpers on small inputs: header-name normalization and
 * splitting, Set-Cookie collection, cookie merging and names, and splitting text into characters.
 */
#include "foundation/http_text.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(HttpText, NormalizeHeaderNames) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {
           // Lines without a colon and empty lines are dropped. Each hyphen-separated word of a
           // name is capitalized, and later colons stay in the value.
           Case{"content-type: text/html", "Content-Type: text/html"},
           Case{"x-my-header:1", "X-My-Header:1"},
           Case{"accept: a\r\nno colon here\r\nuser-agent: b: c", "Accept: a\r\nUser-Agent: b: c"},
           Case{"\r\nreferer: x\r\n", "Referer: x"},
           Case{"", ""},
       })
    EXPECT_EQ(NormalizeHeaderNames(c.in), c.out) << c.in;
}

TEST(HttpText, HeaderNameAndValue) {
  // Only the first colon splits, and whitespace around both parts is trimmed.
  EXPECT_EQ(HeaderName("  Accept : text/html "), "Accept");
  EXPECT_EQ(HeaderValue("  Accept : text/html "), "text/html");
  EXPECT_EQ(HeaderValue("Host: a:80"), "a:80");
  EXPECT_EQ(HeaderName("no colon"), "");
  EXPECT_EQ(HeaderValue("no colon"), "");
  EXPECT_EQ(CapitalizeFirst("\xD6\xD0x"), "\xD6\xD0x");
  EXPECT_EQ(CapitalizeFirst("abc"), "Abc");
}

TEST(HttpText, CollectSetCookiesNeedsAnAttribute) {
  // A Set-Cookie line counts only with an attribute after its cookie, so t=1 is left out. The name
  // matches in any letter case, but X-Set-Cookie does not match.
  EXPECT_EQ(CollectSetCookies({"Set-Cookie: sid=9; Path=/", "set-cookie: t=1"}), "sid=9");
  EXPECT_EQ(CollectSetCookies({"SET-COOKIE:  a=1 ;x", "X-Set-Cookie: b=2; y", "Set-Cookie: c=3;"}),
            "a=1; c=3");
  EXPECT_EQ(CollectSetCookies({}), "");
}

TEST(HttpText, MergeCookies) {
  struct Case {
    std::string sent, received, merged;
  };
  for (const Case& c : {
           // Received cookies come first, a deleted value drops its name, and sent cookies that
           // were not received follow, once each. The merged text is also written back into sent.
           Case{"a=1; b=2", "b=3; c=deleted", "b=3; a=1"},
           Case{"  a=1; b=2;  ", "", "a=1; b=2"},
           Case{"", "x=1", "x=1"},
           Case{"a=1; a=1", "b=2", "b=2; a=1"},
           Case{"a=deleted", "", ""},
       }) {
    std::string sent = c.sent, received = c.received;
    EXPECT_EQ(MergeCookies(sent, received), c.merged) << c.sent << " | " << c.received;
    EXPECT_EQ(sent, c.merged);
  }
}

TEST(HttpText, CookieNames) {
  EXPECT_EQ(CookieName(" sid =9"), "sid");
  EXPECT_EQ(CookieName(" flag "), "flag");
  EXPECT_TRUE(HasCookieName({"a=1", "Sid=2"}, "Sid"));
  EXPECT_FALSE(HasCookieName({"a=1", "Sid=2"}, "sid"));
}

TEST(HttpText, CharactersAndDistinctItems) {
  std::vector<std::string> chars;
  // A high lead byte takes the next byte with it, and CRLF counts as one character.
  EXPECT_EQ(SplitCharacters("\x41\xD6\xD0\r\n\x42", chars), 4);
  EXPECT_EQ(chars, (std::vector<std::string>{"A", "\xD6\xD0", "\r\n", "B"}));
  EXPECT_EQ(SplitCharacters("a\r\xD6", chars), 3);  // lone CR, final lead byte
  // The position of the first match, counted from 1, or -1 when absent.
  EXPECT_EQ(IndexOfText({"x", "y", "x"}, "x"), 1);
  EXPECT_EQ(IndexOfText({"x", "y"}, "z"), -1);
  // With true the text is split on the separator, with false into characters; repeats are dropped
  // either way.
  EXPECT_EQ(JoinDistinct("x; y; x", "; ", true), "x; y");
  EXPECT_EQ(JoinDistinct("\xD6\xD0"
                         "a\xD6\xD0"
                         "b",
                         ",", false),
            "\xD6\xD0,a,b");
}

}  // namespace
}  // namespace foundation
