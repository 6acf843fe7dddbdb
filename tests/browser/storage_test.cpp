// Cookies, DOM storage, browsing data and file inputs on BrowserController,
// with its own forms of "Network.setCookie" and "Network.deleteCookies".
#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "tests/page/storage_suite.h"

namespace page::testing {
namespace {

// The four shared typed suites run unchanged against BrowserController; only the two cookie tests
// below are specific to it.
INSTANTIATE_TYPED_TEST_SUITE_P(CookiesOfBrowser, CookieSession, browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(DomStorageOfBrowser, DomStorageSession, browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(BrowsingDataOfBrowser, BrowsingDataSession,
                               browser::BrowserController);
INSTANTIATE_TYPED_TEST_SUITE_P(FileInputOfBrowser, FileInputSession, browser::BrowserController);

using CookiesOfBrowserController = SharedSession<browser::BrowserController>;

// The first call fills every positional argument, and the expected JSON shows their order: name,
// value, domain, url, path, secure, expires, httpOnly. No expected message carries a sameSite
// field.
TEST_F(CookiesOfBrowserController, SetCookieNeverWritesSameSite) {
  browser::BrowserController session;
  Connect(session);
  EXPECT_TRUE(session.SetCookie("n", "v", "d", "u", "/p", true, 2.0, true));
  // 中 = 值, from code page 936 or as UTF-8 already: the same message.
  EXPECT_TRUE(session.SetCookie("\xD6\xD0", "\xD6\xB5"));
  // The trailing true in the ninth argument marks the text as UTF-8 already, while the call above
  // passes code page 936 bytes without it; both must yield the identical message.
  EXPECT_TRUE(session.SetCookie("\xE4\xB8\xAD", "\xE5\x80\xBC", {}, {}, {}, {}, {}, {}, true));
  const std::string chinese =
      SetCookieMessage("\"name\":\"\xE4\xB8\xAD\",\"value\":\"\xE5\x80\xBC\"");
  EXPECT_EQ(
      peer_.WithoutIds(kTarget),
      (Strings{
          SetCookieMessage(
              R"("name":"n","value":"v","domain":"d","url":"u","path":"/p","secure":true,"expires":2.0,"httpOnly":true)"),
          chinese, chinese}));
}

// An empty domain is dropped from the params rather than sent as an empty string, and url and path
// appear only when passed.
TEST_F(CookiesOfBrowserController, DeleteCookiesWritesTheDomainOnlyWhenGiven) {
  browser::BrowserController session;
  Connect(session);
  EXPECT_TRUE(session.DeleteCookies("n", ""));
  EXPECT_TRUE(session.DeleteCookies("n", "", "https://example.com/"));
  EXPECT_TRUE(session.DeleteCookies("n", "d", "https://example.com/", "/p"));
  EXPECT_EQ(
      peer_.WithoutIds(kTarget),
      (Strings{
          R"({"method":"Network.deleteCookies","params":{"name":"n"}})",
          R"({"method":"Network.deleteCookies","params":{"name":"n","url":"https://example.com/"}})",
          R"({"method":"Network.deleteCookies","params":{"name":"n","domain":"d","url":"https://example.com/","path":"/p"}})"}));
}

}  // namespace
}  // namespace page::testing
