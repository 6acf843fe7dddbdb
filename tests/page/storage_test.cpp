// Cookies, DOM storage, browsing data and file inputs on PageController, with
// its own forms of "Network.setCookie" and "Network.deleteCookies"; the cookie
// text and origin builders alone.
#include <gtest/gtest.h>

#include "page/cookie_text.h"
#include "page/origin_of_url.h"
#include "page/page_controller.h"
#include "tests/page/storage_suite.h"

namespace page::testing {
namespace {

// Runs each shared typed suite from the storage suite header with PageController as its type, so
// the common cookie, DOM storage, browsing data and file input checks also cover this controller.
INSTANTIATE_TYPED_TEST_SUITE_P(CookiesOfPage, CookieSession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(DomStorageOfPage, DomStorageSession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(BrowsingDataOfPage, BrowsingDataSession, PageController);
INSTANTIATE_TYPED_TEST_SUITE_P(FileInputOfPage, FileInputSession, PageController);

using CookiesOfPageController = SharedSession<PageController>;

// Arguments left as {} are left out of the params, while explicit values are written even when
// false or empty: the second call gives "httpOnly":false and "sameSite":"", and the first has
// neither.
TEST_F(CookiesOfPageController, SetCookieWritesSameSiteWhenGiven) {
  PageController session;
  Connect(session);
  EXPECT_TRUE(session.SetCookie("n", "v", {}, {}, {}, {}, {}, {}, "Lax"));
  EXPECT_TRUE(session.SetCookie("n", "v", "d", {}, {}, true, {}, false, ""));
  // 中 = 值, from code page 936 or as UTF-8 already: the same message.
  EXPECT_TRUE(session.SetCookie("\xD6\xD0", "\xD6\xB5"));
  // The trailing true passes the UTF-8 bytes on unconverted, so the message matches the converted
  // code page 936 call above.
  EXPECT_TRUE(session.SetCookie("\xE4\xB8\xAD", "\xE5\x80\xBC", {}, {}, {}, {}, {}, {}, {}, true));
  const std::string chinese =
      SetCookieMessage("\"name\":\"\xE4\xB8\xAD\",\"value\":\"\xE5\x80\xBC\"");
  EXPECT_EQ(
      peer_.WithoutIds(kTarget),
      (Strings{
          SetCookieMessage(R"("name":"n","value":"v","sameSite":"Lax")"),
          SetCookieMessage(
              R"("name":"n","value":"v","domain":"d","secure":true,"httpOnly":false,"sameSite":"")"),
          chinese, chinese}));
}

// url and path appear only when given, but domain is written on every call, as "" in the first
// two; the last call's true leaves the UTF-8 name bytes as they are.
TEST_F(CookiesOfPageController, DeleteCookiesAlwaysWritesTheDomain) {
  PageController session;
  Connect(session);
  EXPECT_TRUE(session.DeleteCookies("n", ""));
  EXPECT_TRUE(session.DeleteCookies("n", "", "https://example.com/"));
  EXPECT_TRUE(session.DeleteCookies("n", "d", "https://example.com/", "/p"));
  EXPECT_TRUE(session.DeleteCookies("\xE4\xB8\xAD", "d", {}, {}, true));
  EXPECT_EQ(
      peer_.WithoutIds(kTarget),
      (Strings{
          R"({"method":"Network.deleteCookies","params":{"name":"n","domain":""}})",
          R"({"method":"Network.deleteCookies","params":{"name":"n","domain":"","url":"https://example.com/"}})",
          R"({"method":"Network.deleteCookies","params":{"name":"n","domain":"d","url":"https://example.com/","path":"/p"}})",
          "{\"method\":\"Network.deleteCookies\",\"params\":{\"name\":\"\xE4\xB8\xAD\",\"domain\":"
          "\"d\"}}"}));
}

// The result always begins at index 0, start only sets where the search begins, and a miss gives
// "": in "a=b=c" with start 3 the "=" at index 3 is found, giving "a=b"; a negative start acts
// like 0.
TEST(CookieText, TextBeforeSeparatorLooksFromTheStart) {
  struct Case {
    const char* text;
    const char* separator;
    int start;
    bool ignoreCase;
    const char* expected;
  };
  // With "=x" and start 1 the only separator lies before the search start, so the answer is empty;
  // "X" matches "x" only when ignoreCase is set.
  const Case cases[] = {
      {"a=b=c", "=", 0, false, "a"},
      {"a=b=c", "=", 3, false, "a=b"},
      {"a=b=c", "=", -4, false, "a"},
      {"abc", "=", 1, false, ""},
      {"", "=", 1, false, ""},
      {"keyXvalue", "x", 1, false, ""},
      {"keyXvalue", "x", 1, true, "key"},
      {"=x", "=", 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.separator + " " + std::to_string(c.start));
    EXPECT_EQ(TextBeforeSeparator(c.text, c.separator, c.start, c.ignoreCase), c.expected);
  }
}

TEST(OriginOfUrl, SchemeAndHostUpToThePathOrQuery) {
  struct Case {
    const char* address;
    const char* origin;
  };
  const Case cases[] = {
      {"https://example.com:8443/a/b?c=d", "https://example.com:8443"},
      {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
      {"http://example.com?x=1/2", "http://example.com"},
      {"https://a.test/p?next=http://b.test/", "https://a.test"},
      {"http://example.com", ""},  // neither "/" nor "?" after the host
      {"HTTP://example.com/", ""},
      {"ftp://example.com/", ""},
      {"about:blank", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(OriginOfUrl(c.address), c.origin);
  }
}

}  // namespace
}  // namespace page::testing
