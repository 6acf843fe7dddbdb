// Cookies, DOM storage, browsing data and file inputs, written once over the
// controller type and instantiated for PageController (tests/page) and
// BrowserController (tests/browser), on a fake page whose documents answer
// "window.location.href" and "document.domain" as a test sets them.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json/json_document.h"
#include "page/session_types.h"
#include "tests/page/frame_page.h"
#include "tests/page/session_suite.h"

namespace page::testing {

// Fixture base for the storage suites: it answers Runtime.evaluate messages from a map of
// expression to text set by the test, and reads back what the session sent to kTarget.
template <typename Session>
class StoragePage : public SharedSession<Session> {
 protected:
  void SetUp() override {
    SharedSession<Session>::SetUp();
    // The responder captures this, so TearDown removes it before the base tears down the shared
    // session.
    this->peer_.SetResponder(
        [this](const testsupport::PeerMessage& message) { return Answer(message); });
  }
  void TearDown() override {
    this->peer_.SetResponder(nullptr);
    SharedSession<Session>::TearDown();
  }

  // What an evaluation of `expression` gives; one not set has no value.
  void SetPageText(const std::string& expression, const std::string& value) {
    // Taken here and in Answer, which the peer calls to build replies, so a write never overlaps a
    // lookup.
    std::lock_guard lock(mutex_);
    pageTexts_[expression] = value;
  }
  void ForgetPageTexts() {
    // After this, every evaluation falls through to the peer's own reply, which carries no value
    // unless a test scripts otherwise.
    std::lock_guard lock(mutex_);
    pageTexts_.clear();
  }
  // Sent gives each message to kTarget with its id removed, and Methods gives only the method
  // names, both in the order sent.
  Strings Sent() { return this->peer_.WithoutIds(kTarget); }
  Strings Methods() { return this->peer_.Methods(kTarget); }
  // The messages of `method`, without ids.
  Strings SentOf(const std::string& method) {
    Strings found;
    // Keeps the order in which the session sent them.
    for (const auto& message : this->peer_.Messages(kTarget))
      if (message.method == method) found.push_back(message.withoutId);
    return found;
  }

 private:
  std::optional<PeerAnswer> Answer(const testsupport::PeerMessage& message) {
    // Other methods, and expressions not in the map, return nullopt so that the peer's scripted or
    // default answer applies.
    if (message.method != "Runtime.evaluate") return std::nullopt;
    foundation::JsonDocument command;
    command.Parse(message.raw, true);
    // The expression is looked up verbatim, so a test must set exactly the text the session
    // evaluates, such as "document.domain".
    const std::string expression = command.GetValueByPointer("/params/expression").GetString(true);
    std::lock_guard lock(mutex_);
    const auto text = pageTexts_.find(expression);
    if (text == pageTexts_.end()) return std::nullopt;
    // The stored text becomes the evaluation's string result.
    return PeerAnswer::Result(EvaluatedString(text->second));
  }

  std::mutex mutex_;
  std::map<std::string, std::string> pageTexts_;
};

// --- Cookies

inline std::string SetCookieMessage(const std::string& params) {
  // Builds the expected Network.setCookie message, where params is the inside of the params object
  // without its braces.
  return R"({"method":"Network.setCookie","params":{)" + params + "}}";
}

// Two cookies as the browser lists them: an ASCII one and 中 = 值, whose size
// needs more than 32 bits.
inline constexpr const char* kTwoCookies =
    R"({"cookies":[{"name":"a","value":"1","domain":".example.com","path":"/","expires":1700000000.5,"size":2,"httpOnly":true,"secure":false,"session":false},)"
    R"({"name":"\u4e2d","value":"\u503c","domain":"example.com","path":"/p","expires":-1,"size":4294967298,"httpOnly":false,"secure":true,"session":true}]})";

template <typename Session>
class CookieSession : public StoragePage<Session> {};
TYPED_TEST_SUITE_P(CookieSession);

TYPED_TEST_P(CookieSession, GetCookiesReadsEveryMemberOfEachCookie) {
  TypeParam session;
  this->Connect(session);
  this->peer_.Script("Network.getCookies", PeerAnswer::Result(kTwoCookies));
  for (const bool rawUtf8 : {false, true}) {
    SCOPED_TRACE(rawUtf8 ? "raw" : "converted");
    this->peer_.ClearMessages();
    // Five slots beforehand show that the list is resized to the two cookies answered, not filled
    // in place.
    std::vector<CookieRecord> cookies(5);
    ASSERT_EQ(session.GetCookies("https://example.com/", cookies, rawUtf8), 2);
    EXPECT_EQ(
        this->Sent(),
        Strings{R"({"method":"Network.getCookies","params":{"urls":["https://example.com/"]}})"});
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name, "a");
    EXPECT_EQ(cookies[0].value, "1");
    EXPECT_EQ(cookies[0].domain, ".example.com");
    EXPECT_EQ(cookies[0].path, "/");
    EXPECT_EQ(cookies[0].expires, 1700000000.5);
    EXPECT_EQ(cookies[0].size, 2);
    EXPECT_EQ(cookies[0].httpOnly, 1);
    EXPECT_EQ(cookies[0].secure, 0);
    EXPECT_EQ(cookies[0].session, 0);
    // Without rawUtf8, names and values come back in code page 936; with it, they come back as the
    // UTF-8 the browser sent.
    EXPECT_EQ(cookies[1].name, rawUtf8 ? "\xE4\xB8\xAD" : "\xD6\xD0");   // 中
    EXPECT_EQ(cookies[1].value, rawUtf8 ? "\xE5\x80\xBC" : "\xD6\xB5");  // 值
    EXPECT_EQ(cookies[1].path, "/p");
    EXPECT_EQ(cookies[1].expires, -1);
    // The answer says 4294967298, that is 2^32 + 2, and the test expects the 2 left in the low 32
    // bits.
    EXPECT_EQ(cookies[1].size, 2);
    EXPECT_EQ(cookies[1].httpOnly, 0);
    EXPECT_EQ(cookies[1].secure, 1);
    EXPECT_EQ(cookies[1].session, 1);
  }
  // No address: every cookie of the browser.
  this->peer_.ClearMessages();
  std::vector<CookieRecord> cookies;
  // An empty address sends Network.getAllCookies without params, and with no scripted answer it
  // yields 0 cookies.
  EXPECT_EQ(session.GetCookies("", cookies), 0);
  EXPECT_EQ(this->Sent(), Strings{R"({"method":"Network.getAllCookies"})"});
}

TYPED_TEST_P(CookieSession, GetCookiesKeepsTheListWithoutAnAnswer) {
  TypeParam session;
  this->Connect(session);
  std::vector<CookieRecord> cookies(3);
  cookies[0].name = "kept";
  this->peer_.Script("Network.getAllCookies", PeerAnswer::None(), 1);
  // No answer returns -1 and leaves all three entries untouched, including the name set above.
  EXPECT_EQ(session.GetCookies("", cookies), -1);
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0].name, "kept");
  // A refusal is an answer without cookies.
  this->peer_.Script("Network.getAllCookies", PeerAnswer::Error(), 1);
  // An error answer returns 0 and empties the list.
  EXPECT_EQ(session.GetCookies("", cookies), 0);
  EXPECT_TRUE(cookies.empty());
}

TYPED_TEST_P(CookieSession, SetCookieWritesOnlyWhatIsGiven) {
  TypeParam session;
  this->Connect(session);
  // Name and value are always written. Empty strings and an unset secure are left out, expires 0.0
  // is still sent, and httpOnly appears only when true. Keys follow the parameter order: name,
  // value, domain, url, path, secure, expires, httpOnly.
  EXPECT_TRUE(session.SetCookie("n", "v"));
  EXPECT_TRUE(
      session.SetCookie("n", "", "example.com", "https://example.com/", "/p", false, 1.5, true));
  EXPECT_TRUE(session.SetCookie("n", "v", "", "", "", std::nullopt, 0.0));
  EXPECT_EQ(
      this->Sent(),
      (Strings{
          SetCookieMessage(R"("name":"n","value":"v")"),
          SetCookieMessage(
              R"("name":"n","value":"","domain":"example.com","url":"https://example.com/","path":"/p","secure":false,"expires":1.5,"httpOnly":true)"),
          SetCookieMessage(R"("name":"n","value":"v","expires":0.0)")}));
  // JSON has no number for these: the cookie goes without an expiry rather
  // than as a message the browser cannot read.
  for (const double expires :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    this->peer_.ClearMessages();
    EXPECT_TRUE(session.SetCookie("n", "v", "", "", "", std::nullopt, expires));
    EXPECT_EQ(this->Sent(), Strings{SetCookieMessage(R"("name":"n","value":"v")")});
  }
  // A refusal still counts as answered; silence does not.
  this->peer_.Script("Network.setCookie", PeerAnswer::Error(), 1);
  EXPECT_TRUE(session.SetCookie("n", "v"));
  this->peer_.Script("Network.setCookie", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.SetCookie("n", "v"));
}

TYPED_TEST_P(CookieSession, SetCookieTextSetsEachPairOnTheDocumentDomain) {
  TypeParam session;
  this->Connect(session);
  // SetCookieText reads the domain through this evaluation, so every expected pair carries domain
  // example.com.
  this->SetPageText("document.domain", "example.com");
  const auto pair = [](const std::string& name, const std::string& value) {
    return SetCookieMessage(R"("name":")" + name + R"(","value":")" + value +
                            R"(","domain":"example.com")");
  };
  struct Case {
    const char* text;
    Strings sent;
  };
  // In these cases a second '=' stays in the value, spaces are removed even inside a value, a
  // leading empty part or a part without '=' becomes an empty pair, a trailing ';' adds nothing,
  // and empty text sends nothing.
  const Case cases[] = {
      {"a=1; b=2;", {pair("a", "1"), pair("b", "2")}},
      {";a=1", {pair("", ""), pair("a", "1")}},
      {"a=b=c", {pair("a", "b=c")}},
      {"a=xa=y", {pair("a", "y")}},
      {" a = x y ;", {pair("a", "xy")}},
      {"plain", {pair("", "")}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    this->peer_.ClearMessages();
    // The result is true exactly when at least one pair was sent.
    EXPECT_EQ(session.SetCookieText(c.text), !c.sent.empty());
    const Strings methods = this->Methods();
    // The domain evaluation always comes first, even for empty text.
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods[0], "Runtime.evaluate");
    EXPECT_EQ(this->SentOf("Network.setCookie"), c.sent);
  }
  // The last pair decides; a frame's domain is read in the frame.
  this->peer_.ClearMessages();
  this->peer_.Script("Network.setCookie", PeerAnswer::Result(), 1);
  this->peer_.Script("Network.setCookie", PeerAnswer::None(), 1);
  // The first of the two pairs is answered and the second is not, so the result is false. The
  // evaluation goes to session S1 taken from the handle, while the cookies are set on the page's
  // own session.
  EXPECT_FALSE(session.SetCookieText("a=1;b=2", "7+-*/S1"));
  const auto messages = this->peer_.Messages(kTarget);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].sessionId, "S1");
  EXPECT_EQ(messages[1].sessionId, "");
}

TYPED_TEST_P(CookieSession, GetCookieTextJoinsTheCookiesOfTheFramesAddress) {
  TypeParam session;
  this->Connect(session);
  this->peer_.Script("Network.getCookies",
                     PeerAnswer::Result(R"({"cookies":[{"name":"a","value":"1"},)"
                                        R"({"name":"b","value":"\u503c"}]})"));
  this->SetPageText("window.location.href", "https://example.com/p");
  // Each cookie is written as name=value followed by ';', including the last, with the value
  // converted to code page 936.
  EXPECT_EQ(session.GetCookieText("7+-*/S1"), "a=1;b=\xD6\xB5;");
  EXPECT_EQ(
      this->SentOf("Network.getCookies"),
      Strings{R"({"method":"Network.getCookies","params":{"urls":["https://example.com/p"]}})"});
  // The address is read in session S1, the frame the handle names.
  EXPECT_EQ(this->peer_.Messages(kTarget)[0].sessionId, "S1");

  // An address that cannot be read asks for no cookies at all: the browser
  // would otherwise list every site's.
  this->ForgetPageTexts();
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "no value" : "no answer");
    this->peer_.ClearMessages();
    if (!answered) this->peer_.Script("Runtime.evaluate", PeerAnswer::None(), 1);
    // Whether the evaluation comes back without a value or not at all, the result is empty and no
    // cookie query follows.
    EXPECT_EQ(session.GetCookieText("9+-*/"), "");
    EXPECT_EQ(this->Methods(), Strings{"Runtime.evaluate"});
  }
}

TYPED_TEST_P(CookieSession, DeletingAnAddressesCookiesGoesByNameAndDomain) {
  TypeParam session;
  this->Connect(session);
  // An empty address fails without sending anything.
  EXPECT_FALSE(session.DeleteCookiesForUrl(""));
  EXPECT_TRUE(this->Sent().empty());

  // 🍪 has no code page 936 form: it goes back as the browser wrote it.
  const std::string cookies =
      R"({"cookies":[{"name":"a","domain":".example.com"},{"name":"\ud83c\udf6a","domain":"example.com"}]})";
  // Each cookie listed for the address is deleted by its name and domain, in the order listed.
  const Strings deletions = {
      R"({"method":"Network.deleteCookies","params":{"name":"a","domain":".example.com"}})",
      "{\"method\":\"Network.deleteCookies\",\"params\":{\"name\":\"\xF0\x9F\x8D\xAA\","
      "\"domain\":\"example.com\"}}"};
  for (const bool byClear : {false, true}) {
    SCOPED_TRACE(byClear ? "ClearCookies" : "DeleteCookiesForUrl");
    this->peer_.ClearMessages();
    this->peer_.Script("Network.getCookies", PeerAnswer::Result(cookies), 1);
    // A refused deletion changes nothing.
    this->peer_.Script("Network.deleteCookies", PeerAnswer::Error(), 1);
    // ClearCookies with an address goes the same way as DeleteCookiesForUrl. The error answer to
    // the first deletion neither stops the second nor changes the true result.
    EXPECT_TRUE(byClear ? session.ClearCookies("https://example.com/")
                        : session.DeleteCookiesForUrl("https://example.com/"));
    EXPECT_EQ(this->Methods(),
              (Strings{"Network.getCookies", "Network.deleteCookies", "Network.deleteCookies"}));
    EXPECT_EQ(this->SentOf("Network.deleteCookies"), deletions);
  }

  this->peer_.ClearMessages();
  this->peer_.Script("Network.getCookies", PeerAnswer::Result(R"({"cookies":[]})"), 1);
  // An empty list is success with nothing to delete, and an unanswered listing fails before any
  // deletion.
  EXPECT_TRUE(session.DeleteCookiesForUrl("https://example.com/"));
  this->peer_.Script("Network.getCookies", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.DeleteCookiesForUrl("https://example.com/"));
  EXPECT_EQ(this->Methods(), (Strings{"Network.getCookies", "Network.getCookies"}));

  this->peer_.ClearMessages();
  // Without an address, or with an empty one, the whole cookie store is cleared by one command,
  // and only silence makes the result false.
  EXPECT_TRUE(session.ClearCookies());
  this->peer_.Script("Network.clearBrowserCookies", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.ClearCookies(""));
  EXPECT_EQ(this->Sent(), Strings(2, R"({"method":"Network.clearBrowserCookies"})"));
}

TYPED_TEST_P(CookieSession, WithoutAConnectionNothingIsSent) {
  TypeParam session;  // never bound
  // Each list holds one entry beforehand: GetCookies keeps its entry and returns -1, while
  // GetDomStorageItems returns 0 with its list emptied.
  std::vector<CookieRecord> cookies(1);
  std::vector<DomStorageEntry> entries(1);
  EXPECT_EQ(session.GetCookies("https://example.com/", cookies), -1);
  EXPECT_EQ(cookies.size(), 1u);
  EXPECT_FALSE(session.SetCookie("n", "v"));
  EXPECT_FALSE(session.DeleteCookies("n", "d"));
  EXPECT_FALSE(session.DeleteCookiesForUrl("https://example.com/"));
  EXPECT_FALSE(session.ClearCookies());
  EXPECT_EQ(session.GetCookieText(), "");
  EXPECT_FALSE(session.SetCookieText("a=1"));
  EXPECT_FALSE(session.ClearDomStorage(true, "https://example.com"));
  EXPECT_FALSE(session.SetDomStorageItem(true, "https://example.com", "k", "v"));
  EXPECT_FALSE(session.RemoveDomStorageItem(true, "https://example.com", "k"));
  EXPECT_EQ(session.GetDomStorageItems(true, "https://example.com", entries), 0);
  EXPECT_TRUE(entries.empty());
  // ClearBrowsingData alone reports success here, yet like every other call it sends nothing.
  EXPECT_TRUE(session.ClearBrowsingData(true, "https://example.com"));
  EXPECT_FALSE(session.SetFileInputFiles({"/tmp/a"}));
  EXPECT_TRUE(this->peer_.Messages().empty());
}

REGISTER_TYPED_TEST_SUITE_P(CookieSession, GetCookiesReadsEveryMemberOfEachCookie,
                            GetCookiesKeepsTheListWithoutAnAnswer, SetCookieWritesOnlyWhatIsGiven,
                            SetCookieTextSetsEachPairOnTheDocumentDomain,
                            GetCookieTextJoinsTheCookiesOfTheFramesAddress,
                            DeletingAnAddressesCookiesGoesByNameAndDomain,
                            WithoutAConnectionNothingIsSent);

// --- DOM storage

template <typename Session>
class DomStorageSession : public StoragePage<Session> {};
TYPED_TEST_SUITE_P(DomStorageSession);

TYPED_TEST_P(DomStorageSession, EveryMessageNamesTheAreaByOriginAndKey) {
  TypeParam session;
  this->Connect(session);
  const auto id = [](const std::string& origin, bool local) {
    return R"("storageId":{"securityOrigin":")" + origin + R"(","storageKey":")" + origin +
           R"(/","isLocalStorage":)" + (local ? "true" : "false") + "}";
  };
  for (const std::string origin : {"http://127.0.0.1:8080", "https://example.com/"}) {
    SCOPED_TRACE(origin);
    this->peer_.ClearMessages();
    std::vector<DomStorageEntry> entries;
    // The setter puts key and value before the storage id, while the remover puts the storage id
    // before the key.
    EXPECT_TRUE(session.ClearDomStorage(true, origin));
    EXPECT_TRUE(session.SetDomStorageItem(false, origin, "k", ""));
    // With no scripted answer, the items list is empty.
    EXPECT_EQ(session.GetDomStorageItems(true, origin, entries), 0);
    EXPECT_TRUE(session.RemoveDomStorageItem(false, origin, "k"));
    // 键 = 值, from code page 936 or as UTF-8 already: the same message.
    EXPECT_TRUE(session.SetDomStorageItem(true, origin, "\xBC\xFC", "\xD6\xB5"));
    EXPECT_TRUE(session.SetDomStorageItem(true, origin, "\xE9\x94\xAE", "\xE5\x80\xBC", true));
    const std::string chinese =
        "{\"method\":\"DOMStorage.setDOMStorageItem\",\"params\":{\"key\":\"\xE9\x94\xAE\","
        "\"value\":\"\xE5\x80\xBC\"," +
        id(origin, true) + "}}";
    EXPECT_EQ(
        this->Sent(),
        (Strings{
            R"({"method":"DOMStorage.clear","params":{)" + id(origin, true) + "}}",
            R"({"method":"DOMStorage.setDOMStorageItem","params":{"key":"k","value":"",)" +
                id(origin, false) + "}}",
            R"({"method":"DOMStorage.getDOMStorageItems","params":{)" + id(origin, true) + "}}",
            R"({"method":"DOMStorage.removeDOMStorageItem","params":{)" + id(origin, false) +
                R"(,"key":"k"}})",
            chinese, chinese}));
  }
}

TYPED_TEST_P(DomStorageSession, ItemsKeepTheAnswersOrderAndFailuresLeaveNone) {
  TypeParam session;
  this->Connect(session);
  // Scripted for the two calls in the loop below.
  this->peer_.Script("DOMStorage.getDOMStorageItems",
                     PeerAnswer::Result(R"({"entries":[["b","2"],["a","1"],["\u952e","\u503c"]]})"),
                     2);
  for (const bool rawUtf8 : {false, true}) {
    // One entry beforehand: the call replaces it with the three answered, in the answer's order
    // rather than sorted by key.
    std::vector<DomStorageEntry> entries(1);
    ASSERT_EQ(session.GetDomStorageItems(true, "https://example.com", entries, rawUtf8), 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "b");
    EXPECT_EQ(entries[0].value, "2");
    EXPECT_EQ(entries[1].key, "a");
    EXPECT_EQ(entries[2].key, rawUtf8 ? "\xE9\x94\xAE" : "\xBC\xFC");
    EXPECT_EQ(entries[2].value, rawUtf8 ? "\xE5\x80\xBC" : "\xD6\xB5");
  }
  for (const PeerAnswer& answer : {PeerAnswer::Error(), PeerAnswer::None()}) {
    this->peer_.Script("DOMStorage.getDOMStorageItems", answer, 1);
    std::vector<StorageItem> entries(2);
    // An error and no answer alike return 0 and empty the list.
    EXPECT_EQ(session.GetDomStorageItems(false, "https://example.com", entries), 0);
    EXPECT_TRUE(entries.empty());
  }
  // The setters count a refusal as answered, silence not.
  this->peer_.Script("DOMStorage.clear", PeerAnswer::Error(), 1);
  EXPECT_TRUE(session.ClearDomStorage(false, "https://example.com"));
  this->peer_.Script("DOMStorage.removeDOMStorageItem", PeerAnswer::None(), 1);
  EXPECT_FALSE(session.RemoveDomStorageItem(false, "https://example.com", "k"));
}

REGISTER_TYPED_TEST_SUITE_P(DomStorageSession, EveryMessageNamesTheAreaByOriginAndKey,
                            ItemsKeepTheAnswersOrderAndFailuresLeaveNone);

// --- Browsing data

inline constexpr const char* kClearCache = R"({"method":"Network.clearBrowserCache"})";
// Every ClearBrowsingData run in these tests starts with kClearCache, and kClearCookies closes the
// run when clearCookies is true.
inline constexpr const char* kClearCookies = R"({"method":"Network.clearBrowserCookies"})";

// The eleven commands that empty what `origin` stored.
inline Strings OriginSteps(const std::string& origin) {
  // The origin is quoted as given, and these DOMStorage.clear messages carry no storageKey, unlike
  // the ones ClearDomStorage sends.
  const std::string o = "\"" + origin + "\"";
  return {
      R"({"method":"Storage.clearDataForOrigin","params":{"origin":)" + o +
          R"(,"storageTypes":"appcache,cache_storage,cookies,indexeddb,local_storage,service_workers,websql"}})",
      R"({"method":"Storage.untrackIndexedDBForOrigin","params":{"origin":)" + o + "}}",
      R"({"method":"IndexedDB.requestDatabaseNames","params":{"securityOrigin":)" + o + "}}",
      R"({"method":"Storage.trackIndexedDBForOrigin","params":{"origin":)" + o + "}}",
      R"({"method":"DOMStorage.clear","params":{"storageId":{"securityOrigin":)" + o +
          R"(,"isLocalStorage":true}}})",
      R"({"method":"DOMStorage.clear","params":{"storageId":{"securityOrigin":)" + o +
          R"(,"isLocalStorage":false}}})",
      R"({"method":"Database.disable"})",
      R"({"method":"Database.enable"})",
      R"({"method":"Storage.untrackCacheStorageForOrigin","params":{"origin":)" + o + "}}",
      R"({"method":"CacheStorage.requestCacheNames","params":{"securityOrigin":)" + o + "}}",
      R"({"method":"Storage.trackCacheStorageForOrigin","params":{"origin":)" + o + "}}",
  };
}

// Concatenates the parts in order, to build expected message sequences.
inline Strings Joined(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

template <typename Session>
class BrowsingDataSession : public StoragePage<Session> {
 protected:
  // Scripts one Page.getFrameTree answer whose tree is a single main frame "M" at url, which
  // ClearBrowsingData reads when no origin is given.
  void ShowMainFrame(const std::string& url) {
    this->peer_.Script("Page.getFrameTree",
                       PeerAnswer::Result(R"({"frameTree":)" + FrameNode("M", "", {}, url) + "}"),
                       1);
  }
};
TYPED_TEST_SUITE_P(BrowsingDataSession);

TYPED_TEST_P(BrowsingDataSession, AGivenOriginIsClearedAsGivenWhateverTheAnswers) {
  TypeParam session;
  this->Connect(session);
  // Refusals and silence do not stop the sequence.
  this->peer_.Script("Storage.clearDataForOrigin", PeerAnswer::None(), 1);
  this->peer_.Script("Database.disable", PeerAnswer::Error(R"({"code":-32601})"), 1);
  // The origin keeps its case, port and path as given, and no frame tree is asked for.
  // clearCookies true appends the cookie clearing after the eleven steps.
  EXPECT_TRUE(session.ClearBrowsingData(true, "http://Other.test:81/x"));
  EXPECT_EQ(this->Sent(),
            Joined({{kClearCache}, OriginSteps("http://Other.test:81/x"), {kClearCookies}}));
}

TYPED_TEST_P(BrowsingDataSession, WithoutAnOriginTheMainFramesIsTaken) {
  TypeParam session;
  this->Connect(session);
  const Strings look = {R"({"method":"Page.getFrameTree"})"};
  struct Case {
    std::string mainFrame;
    bool clearCookies;
    Strings sent;
  };
  // The origin is taken from the main frame's address as scheme, host and port up to the first '/'
  // or '?'. about:blank yields no origin, so only the cache is cleared, plus cookies when asked.
  const Case cases[] = {
      {"https://example.com:8443/path?q=1", false,
       Joined({{kClearCache}, look, OriginSteps("https://example.com:8443")})},
      // On http but without "/" or "?" after the host: the empty origin.
      {"https://example.com", false, Joined({{kClearCache}, look, OriginSteps("")})},
      {"about:blank", false, Joined({{kClearCache}, look})},
      {"about:blank", true, Joined({{kClearCache}, look, {kClearCookies}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainFrame);
    this->peer_.ClearMessages();
    this->ShowMainFrame(c.mainFrame);
    EXPECT_TRUE(session.ClearBrowsingData(c.clearCookies));
    EXPECT_EQ(this->Sent(), c.sent);
  }
  // emptyOrigin clears the empty origin, whatever was given or shown.
  this->peer_.ClearMessages();
  // No frame tree is asked for here either.
  EXPECT_TRUE(session.ClearBrowsingData(false, "https://example.com", true));
  EXPECT_EQ(this->Sent(), Joined({{kClearCache}, OriginSteps("")}));
}

REGISTER_TYPED_TEST_SUITE_P(BrowsingDataSession, AGivenOriginIsClearedAsGivenWhateverTheAnswers,
                            WithoutAnOriginTheMainFramesIsTaken);

// --- File inputs

template <typename Session>
class FileInputSession : public StoragePage<Session> {
 protected:
  // Every run finds search "s-1" with three matches and node 42, unless a test's responder answers
  // those methods otherwise.
  void SetUp() override {
    StoragePage<Session>::SetUp();
    this->peer_.Script("DOM.performSearch",
                       PeerAnswer::Result(R"({"searchId":"s-1","resultCount":3})"));
    this->peer_.Script("DOM.getSearchResults", PeerAnswer::Result(R"({"nodeIds":[42]})"));
  }
};
TYPED_TEST_SUITE_P(FileInputSession);

TYPED_TEST_P(FileInputSession, FourCommandsFindTheInputAndGiveItTheFiles) {
  TypeParam session;
  this->Connect(session);
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string selector;
    int32_t index;
    std::string frameHandle;
    bool rawUtf8;
    Strings sent;
  };
  // On the page's own session: the document, a search for the default selector input[type=file],
  // and the one result at index 0.
  const Strings pageSession = {
      R"({"method":"DOM.getDocument"})",
      R"({"method":"DOM.performSearch","params":{"query":"input[type=file]"}})",
      R"({"method":"DOM.getSearchResults","params":{"searchId":"s-1","fromIndex":0,"toIndex":1}})",
  };
  // 资料.txt
  const std::string filesUtf8 = "[\"/tmp/\xE8\xB5\x84\xE6\x96\x99.txt\",\"/b\"]";
  const Case cases[] = {
      {"defaults",
       {"/tmp/a.txt"},
       "",
       0,
       "",
       false,
       Joined(
           {pageSession,
            {R"({"method":"DOM.setFileInputFiles","params":{"nodeId":42,"files":["/tmp/a.txt"]}})"}})},
      {"child session, no files",
       {},
       "#up",
       2,
       "5+-*/S1",
       false,
       {R"({"sessionId":"S1","method":"DOM.getDocument"})",
        R"({"method":"DOM.performSearch","params":{"query":"#up"},"sessionId":"S1"})",
        R"({"method":"DOM.getSearchResults","params":{"searchId":"s-1","fromIndex":2,"toIndex":3},"sessionId":"S1"})",
        R"({"method":"DOM.setFileInputFiles","params":{"nodeId":42},"sessionId":"S1"})"}},
      {"paths in code page 936",
       {"/tmp/\xD7\xCA\xC1\xCF.txt", "/b"},
       "",
       0,
       "5+-*/",
       false,
       Joined({pageSession,
               {R"({"method":"DOM.setFileInputFiles","params":{"nodeId":42,"files":)" + filesUtf8 +
                "}}"}})},
      {"paths in UTF-8",
       {"/tmp/\xE8\xB5\x84\xE6\x96\x99.txt", "/b"},
       "",
       0,
       "",
       true,
       Joined({pageSession,
               {R"({"method":"DOM.setFileInputFiles","params":{"nodeId":42,"files":)" + filesUtf8 +
                "}}"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->peer_.ClearMessages();
    EXPECT_TRUE(session.SetFileInputFiles(c.files, c.selector, c.index, c.frameHandle, c.rawUtf8));
    EXPECT_EQ(this->Sent(), c.sent);
  }
}

TYPED_TEST_P(FileInputSession, EachStepThatFailsEndsTheRun) {
  TypeParam session;
  this->Connect(session);
  struct Case {
    const char* method;
    PeerAnswer answer;
    bool result;
    size_t sent;
  };
  // A missing answer fails any step. An error fails the search steps but not getDocument, whose
  // content is not read, nor the last command. An empty search id or a node id 0 also stops the
  // run before the next command.
  const Case cases[] = {
      {"DOM.getDocument", PeerAnswer::None(), false, 1},
      {"DOM.getDocument", PeerAnswer::Error(), true, 4},  // its content is not read
      {"DOM.performSearch", PeerAnswer::Error(), false, 2},
      {"DOM.performSearch", PeerAnswer::Result(R"({"searchId":"","resultCount":0})"), false, 2},
      {"DOM.getSearchResults", PeerAnswer::Error(), false, 3},  // past the last match
      {"DOM.getSearchResults", PeerAnswer::Result(R"({"nodeIds":[0]})"), false, 3},
      {"DOM.setFileInputFiles", PeerAnswer::None(), false, 4},
      {"DOM.setFileInputFiles", PeerAnswer::Error(), true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.answer.body);
    this->peer_.ClearMessages();
    // Only the case's method gets the case's answer, and the other methods fall back to the
    // answers scripted in SetUp.
    this->peer_.SetResponder([&c](const testsupport::PeerMessage& m) -> std::optional<PeerAnswer> {
      if (m.method == c.method) return c.answer;
      return std::nullopt;
    });
    EXPECT_EQ(session.SetFileInputFiles({"/tmp/a"}), c.result);
    EXPECT_EQ(this->Methods().size(), c.sent);
  }
  // The responder refers to cases, a local of this test, so it is removed before the test returns.
  this->peer_.SetResponder(nullptr);
}

REGISTER_TYPED_TEST_SUITE_P(FileInputSession, FourCommandsFindTheInputAndGiveItTheFiles,
                            EachStepThatFailsEndsTheRun);

}  // namespace page::testing
