// The browser's cookies through the page's "Network" domain. Cookie values
// are secrets: they go to the browser and back to the caller, nowhere else.
#include <cmath>
#include <string>
#include <vector>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_writer.h"
#include "page/cookie_text.h"
#include "page/message_writer.h"
#include "page/page_session.h"

namespace page {
namespace {

// Empty text sends no member at all, not an empty string.
void WriteTextWhenGiven(foundation::JsonWriter& writer, std::string_view name,
                        std::string_view text) {
  if (text.empty()) return;
  writer.Key(name);
  writer.String(text);
}

// An unset flag sends no member; a set one sends true or false.
void WriteBoolWhenGiven(foundation::JsonWriter& writer, std::string_view name,
                        std::optional<bool> flag) {
  if (!flag) return;
  writer.Key(name);
  writer.Bool(*flag);
}

}  // namespace

int32_t PageSession::GetCookies(std::string_view url, std::vector<CookieRecord>& cookies,
                                bool rawUtf8) {
  MessageWriter message;
  // An empty url asks for every cookie the browser holds. Otherwise only that url's cookies are
  // asked for, sent as a one-element "urls" array.
  if (url.empty()) {
    message.Begin("Network.getAllCookies");
  } else {
    foundation::JsonWriter& writer = message.BeginParams("Network.getCookies");
    writer.Key("urls");
    writer.StartArray();
    writer.String(url);
    writer.EndArray();
    // Closes the "params" object that BeginParams left open.
    writer.EndObject();
  }
  // The message is built before connecting. A failed connection or an unanswered command returns
  // -1 with `cookies` untouched.
  if (!EnsureConnected()) return -1;
  std::string reply;
  if (SendCommand(&reply, message) != devtools::kCommandAnswered) return -1;
  foundation::JsonDocument answer;
  answer.Parse(reply, true);
  const foundation::JsonValue list = answer.GetValueByPointer("/result/cookies");
  // A reply with no cookie array gives 0 and leaves `cookies` empty.
  const int count = list.IsArray() ? list.GetSize() : 0;
  // Resizes to exactly `count` fresh records, dropping any entries from an earlier call.
  cookies.assign(static_cast<size_t>(count), CookieRecord());
  for (int k = 0; k < count; ++k) {
    // Each member is read by JSON pointer. For example, /result/cookies/2/name is the third
    // cookie's name.
    const std::string prefix = "/result/cookies/" + std::to_string(k) + "/";
    const auto member = [&](std::string_view name) {
      return answer.GetValueByPointer(prefix + std::string(name));
    };
    CookieRecord& cookie = cookies[static_cast<size_t>(k)];
    // Only name and value follow `rawUtf8`; path and domain take GetString's default conversion.
    cookie.name = member("name").GetString(rawUtf8);
    cookie.path = member("path").GetString();
    cookie.value = member("value").GetString(rawUtf8);
    cookie.domain = member("domain").GetString();
    cookie.secure = member("secure").GetBool() ? 1 : 0;
    // size comes as a 64-bit number and is narrowed to int32.
    cookie.size = static_cast<int32_t>(member("size").GetInt64());
    cookie.httpOnly = member("httpOnly").GetBool() ? 1 : 0;
    cookie.expires = member("expires").GetDouble();
    cookie.session = member("session").GetBool() ? 1 : 0;
  }
  return count;
}

// Name and value always go, converted by `rawUtf8`. Each optional argument that is empty or unset
// is left out of the message.
bool PageSession::SendSetCookie(std::string_view name, std::string_view value,
                                std::string_view domain, std::string_view url,
                                std::string_view path, std::optional<bool> secure,
                                std::optional<double> expires, std::optional<bool> httpOnly,
                                std::optional<std::string_view> sameSite, bool rawUtf8) {
  MessageWriter message;
  foundation::JsonWriter& writer = message.BeginParams("Network.setCookie");
  writer.Key("name");
  writer.String(name, rawUtf8);
  writer.Key("value");
  writer.String(value, rawUtf8);
  WriteTextWhenGiven(writer, "domain", domain);
  WriteTextWhenGiven(writer, "url", url);
  WriteTextWhenGiven(writer, "path", path);
  WriteBoolWhenGiven(writer, "secure", secure);
  // JSON has no text for an infinite or missing number.
  if (expires && std::isfinite(*expires)) {
    writer.Key("expires");
    writer.Double(*expires);
  }
  WriteBoolWhenGiven(writer, "httpOnly", httpOnly);
  // A present but empty sameSite is still sent, unlike the text members above.
  if (sameSite) {
    writer.Key("sameSite");
    writer.String(*sameSite);
  }
  writer.EndObject();
  if (!EnsureConnected()) return false;
  // No reply buffer is passed; only whether the browser answered counts.
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

bool PageSession::SendDeleteCookies(std::string_view name, std::string_view domain,
                                    std::string_view url, std::string_view path, bool rawUtf8,
                                    CookieDomainMember domainMember) {
  MessageWriter message;
  foundation::JsonWriter& writer = message.BeginParams("Network.deleteCookies");
  writer.Key("name");
  writer.String(name, rawUtf8);
  // kAlways sends "domain" even when it is empty. Otherwise an empty domain is left out, like url
  // and path.
  if (domainMember == CookieDomainMember::kAlways) {
    writer.Key("domain");
    writer.String(domain);
  } else {
    WriteTextWhenGiven(writer, "domain", domain);
  }
  WriteTextWhenGiven(writer, "url", url);
  WriteTextWhenGiven(writer, "path", path);
  writer.EndObject();
  if (!EnsureConnected()) return false;
  return SendCommand(nullptr, message) == devtools::kCommandAnswered;
}

bool PageSession::DeleteCookiesForUrl(std::string_view url) {
  if (url.empty()) return false;
  // Names travel as the browser wrote them, so no conversion can change one
  // into a name the browser does not know. A listed cookie always has a
  // domain, so both controllers' forms of the deletion are the same here.
  std::vector<CookieRecord> cookies;
  // Returns false only when the listing fails. The result of each single deletion does not change
  // the return value.
  if (GetCookies(url, cookies, true) < 0) return false;
  // Url and path stay empty, so each deletion names only the cookie and its domain.
  for (const CookieRecord& cookie : cookies)
    SendDeleteCookies(cookie.name, cookie.domain, {}, {}, true, CookieDomainMember::kAlways);
  return true;
}

bool PageSession::ClearCookies(std::string_view url) {
  // Connects first, so both branches fail when no connection can be made.
  if (!EnsureConnected()) return false;
  if (!url.empty()) return DeleteCookiesForUrl(url);
  // With no url, every browser cookie is cleared in one command.
  return SendCommand(nullptr, R"({"method":"Network.clearBrowserCookies"})") ==
         devtools::kCommandAnswered;
}

std::string PageSession::GetCookieText(std::string_view frameHandle, bool rawUtf8) {
  // Without an address the browser would be asked for every site's cookies,
  // HttpOnly ones included, and they are none of this frame's business.
  const std::string address = GetLocationHref(frameHandle, rawUtf8);
  if (address.empty()) return {};
  std::vector<CookieRecord> cookies;
  // A failed listing leaves the local list empty, so the text is empty too.
  GetCookies(address, cookies);
  return JoinCookieText(cookies);
}

// Sets each pair of the text on the frame's document domain, one command per pair. The result is
// the last pair's outcome, and false when the text has no pairs.
bool PageSession::SetCookieText(std::string_view cookieText, std::string_view frameHandle) {
  const std::string domain = GetDocumentDomain(frameHandle);
  bool result = false;
  for (const CookiePair& pair : SplitCookieText(cookieText)) {
    // The `rawUtf8` argument is false here, so names and values go with the writer's default
    // conversion.
    result = SendSetCookie(pair.name, pair.value, domain, {}, {}, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, false);
  }
  return result;
}

}  // namespace page
