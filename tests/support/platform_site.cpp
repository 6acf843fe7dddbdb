/*
 * Serves a scripted site on a TestHttpServer: a start page whose script polls a login-user
 * endpoint and a profile endpoint, author pages that list videos and fetch two pages of a video
 * list, a popup page, a hanging resource, and "/echo/<kind>", where page scripts post back the
 * text they received. All mutable state lives in State under one mutex, and the server's handler
 * keeps State alive through a shared pointer. Each JSON answer is recorded as served by kind, and
 * each echo as echoed, so a test can compare what the site sent with what the page actually got.
 * Setters change the account, the authors and the start page between requests, and WaitUntil polls
 * any condition.
 */
#include "tests/support/platform_site.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace testsupport {
namespace {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Covers element text and double-quoted attribute values; single quotes are left as they are.
std::string Html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "no-store" keeps the browser from caching, so every poll reaches the server and gets recorded.
HttpReply Json(std::string body) {
  HttpReply reply;
  reply.headers = {{"Content-Type", "application/json; charset=utf-8"},
                   {"Cache-Control", "no-store"}};
  reply.body = std::move(body);
  return reply;
}

HttpReply Page(std::string body) {
  HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
  reply.body = std::move(body);
  return reply;
}

// The pages' shared script: get(path, kind, then) asks by XMLHttpRequest,
// posts the answer's text back to "/echo/<kind>" and then calls `then`.
constexpr std::string_view kPageScript = R"(
function echo(kind, text) {
  var e = new XMLHttpRequest();
  e.open('POST', '/echo/' + kind);
  e.send(text);
}
function get(path, kind, then) {
  var x = new XMLHttpRequest();
  x.open('GET', path);
  x.onloadend = function () {
    if (x.status === 200) echo(kind, x.responseText);
    then(x);
  };
  x.send();
}
)";

// The script's round: once logged in it asks only for the profile; otherwise it asks for the login
// user, sets loggedIn from whether "data" is truthy, and then asks for the profile. Either way the
// next round starts 300 ms after the profile answer. An answer that does not parse leaves loggedIn
// false. The popup link has a fixed size so it has an area to click.
std::string StartPage(bool hangs) {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>live</title></head><body>"
      "<p>直播</p><a id=\"popup\" href=\"/popup\" target=\"_blank\" "
      "style=\"display:block;width:200px;height:40px\">open</a>";
  // Adds an image fetched from "/hang", which is answered with HttpReply::Hang().
  if (hangs) page += "<img src=\"/hang\">";
  page += "<script>";
  page += kPageScript;
  page +=
      "var loggedIn = false;\n"
      "function round() {\n"
      "  var next = function () { setTimeout(round, 300); };\n"
      "  if (loggedIn) { get('" +
      std::string(PlatformSite::kProfilePath) +
      "', 'profile', next); return; }\n"
      "  get('" +
      std::string(PlatformSite::kLoginUserPath) +
      "', 'login', function (x) {\n"
      "    try { loggedIn = !!JSON.parse(x.responseText).data; } catch (e) {}\n"
      "    get('" +
      std::string(PlatformSite::kProfilePath) +
      "', 'profile', next);\n"
      "  });\n"
      "}\n"
      "round();\n"
      "</script></body></html>";
  return page;
}

// The name, the video ids and the descriptions are HTML-escaped, but extraHtml goes in verbatim
// and author.id goes unescaped into both the script and the URL.
std::string AuthorPage(const PlatformSite::Author& author) {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + Html(author.name) +
      "</title><style>li{display:block;width:300px;height:60px;margin:4px}"
      "li a{display:block;height:56px}</style></head><body>"
      "<div id=\"user-tabbar\"><div><div class=\"VY99MKHS\"><div class=\"JzsZWCbL FMZAE2IV\">"
      "<h2><span class=\"PCbKMDUa\">" +
      Html(author.name) +
      "</span></h2></div></div></div></div>"
      "<div id=\"douyin-right-container\"><div class=\"LPv6KBIL\"><ul>";
  for (const auto& video : author.videos) {
    page += "<li><div><a href=\"/video/" + Html(video.id) + "\"><p>" + Html(video.desc) +
            "</p></a></div></li>";
  }
  page += "</ul></div></div>" + author.extraHtml + "<script>";
  page += kPageScript;
  // For id "A1" the two requests go to the list path with "?sec_user_id=A1&max_cursor=0", and only
  // after that answer ends, with "&max_cursor=1".
  const std::string list =
      std::string(PlatformSite::kAuthorVideosPath) + "?sec_user_id=" + author.id;
  page += "get('" + list + "&max_cursor=0', 'videos', function () {\n  get('" + list +
          "&max_cursor=1', 'videos', function () {});\n});\n</script></body></html>";
  return page;
}

}  // namespace

struct PlatformSite::State {
  std::mutex mutex;
  std::optional<Account> account;  // mutex
  // Whether the page's last login-user answer showed an account. A profile
  // answer shows one only then, as a real session would: an account set
  // between the two requests of one round must not reach the profile answer
  // before the page has seen the login (the login-user answer overwrites the
  // program's nickname, and a busy machine would turn that into a second login).
  bool loginShown = false;                                                // mutex
  // When true, "/" serves the start page with the hanging image.
  bool startHangs = false;                                                // mutex
  // Keyed by author id, so AddAuthor with an existing id replaces that author.
  std::map<std::string, Author> authors;                                  // mutex
  std::vector<Text> served;                                               // mutex
  std::vector<Text> echoed;                                               // mutex
  std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first;  // mutex

  // The first handler is copied under the lock and called outside it, so it may call the setters
  // without blocking on the same mutex. The built-in routes then run under the lock.
  HttpReply Answer(const HttpRequestSeen& request) {
    std::function<std::optional<HttpReply>(const HttpRequestSeen&)> firstHandler;
    {
      std::lock_guard lock(mutex);
      firstHandler = first;
    }
    if (firstHandler) {
      if (auto reply = firstHandler(request)) return *reply;
    }
    const std::string& path = request.path;
    std::lock_guard lock(mutex);
    if (path == "/") return Page(StartPage(startHangs));
    if (path == "/popup") {
      return Page(
          "<!doctype html><html><head><title>popup</title></head><body>popup</body></html>");
    }
    if (path == "/hang") return HttpReply::Hang();
    // Only POST counts: the kind is the rest of the path, so "/echo/login" records "login". Any
    // other method falls through to 404.
    if (path.rfind("/echo/", 0) == 0 && request.method == "POST") {
      echoed.push_back({path.substr(6), request.body});
      return HttpReply::Text(200, "ok");
    }
    // The login flag is recorded at this moment, and the next profile answer depends on it.
    if (path == kLoginUserPath) {
      loginShown = account.has_value();
      return Serve("login", LoginUserAnswer(account));
    }
    if (path == kProfilePath)
      return Serve("profile", ProfileAnswer(loginShown ? account : std::nullopt));
    // Matches "sec_user_id=<id>&" so that id "A1" does not match "A12". This needs a parameter
    // after the id, and the page always adds max_cursor. "max_cursor=1" selects moreVideos. An
    // unknown author gets an empty list.
    if (path == kAuthorVideosPath) {
      const std::string target = request.target;
      for (const auto& [id, author] : authors) {
        if (target.find("sec_user_id=" + id + "&") == std::string::npos) continue;
        const bool more = target.find("max_cursor=1") != std::string::npos;
        return Serve("videos", VideoListAnswer(more ? author.moreVideos : author.videos));
      }
      return Serve("videos", VideoListAnswer({}));
    }
    // An unknown id falls through to 404.
    if (path.rfind("/user/", 0) == 0) {
      const auto found = authors.find(path.substr(6));
      if (found != authors.end()) return Page(AuthorPage(found->second));
    }
    return HttpReply::Text(404, "not found");
  }

  // A copy of the body is recorded before the original moves into the reply.
  HttpReply Serve(std::string kind, std::string body) {
    served.push_back({std::move(kind), body});
    return Json(std::move(body));
  }
};

PlatformSite::PlatformSite() : state_(std::make_shared<State>()) {
  server_.SetHandler(
      [state = state_](const HttpRequestSeen& request) { return state->Answer(request); });
}

PlatformSite::~PlatformSite() = default;

std::string PlatformSite::StartUrl() const {
  return server_.Url("/");
}

std::string PlatformSite::Origin() const {
  return server_.Url();
}

std::string PlatformSite::AuthorUrl(std::string_view id) const {
  return server_.Url("/user/" + std::string(id));
}

void PlatformSite::SetLoggedOut() {
  std::lock_guard lock(state_->mutex);
  state_->account.reset();
}

void PlatformSite::SetAccount(Account account) {
  std::lock_guard lock(state_->mutex);
  state_->account = std::move(account);
}

void PlatformSite::SetStartPageHangs(bool hangs) {
  std::lock_guard lock(state_->mutex);
  state_->startHangs = hangs;
}

// The id is copied first: the right side of the assignment is evaluated before the map is indexed,
// so author.id would already be moved from.
void PlatformSite::AddAuthor(Author author) {
  std::lock_guard lock(state_->mutex);
  std::string id = author.id;
  state_->authors[id] = std::move(author);
}

void PlatformSite::SetHandler(
    std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first) {
  std::lock_guard lock(state_->mutex);
  state_->first = std::move(first);
}

std::vector<PlatformSite::Text> PlatformSite::Served() const {
  std::lock_guard lock(state_->mutex);
  return state_->served;
}

std::vector<PlatformSite::Text> PlatformSite::Echoed() const {
  std::lock_guard lock(state_->mutex);
  return state_->echoed;
}

std::vector<PlatformSite::Text> PlatformSite::EchoedOf(std::string_view kind) const {
  std::vector<Text> texts;
  for (auto& text : Echoed()) {
    if (text.kind == kind) texts.push_back(std::move(text));
  }
  return texts;
}

// This compares the path without the query, so requests that differ only in their query all count.
std::vector<HttpRequestSeen> PlatformSite::GetsOf(std::string_view path) const {
  std::vector<HttpRequestSeen> gets;
  for (auto& request : server_.Requests()) {
    if (request.method == "GET" && request.path == path) gets.push_back(std::move(request));
  }
  return gets;
}

// At the deadline, done() is checked once more, so a condition met during the last 20 ms sleep
// still counts.
bool PlatformSite::WaitUntil(const std::function<bool()>& done, int timeoutMs) const {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= due) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Logged out gives status 8 and null data, which the start page's script reads as not logged in.
std::string PlatformSite::LoginUserAnswer(const std::optional<Account>& account) {
  if (!account) return R"({"status_code":8,"data":null})";
  return R"({"status_code":0,"data":{"realName":)" + JsonString(account->realName) + "}}";
}

std::string PlatformSite::ProfileAnswer(const std::optional<Account>& account) {
  if (!account) return R"({"status_code":8,"status_msg":"用户未登录"})";
  return R"({"status_code":0,"user":{"nickname":)" + JsonString(account->nickname) +
         R"(,"unique_id":)" + JsonString(account->uniqueId) + R"(,"sec_uid":)" +
         JsonString(account->secUid) + R"(,"signature":"每天进步一点点"}})";
}

// A comma goes before every object except the first, which is known by the array still being just
// "["; an empty list gives "[]".
std::string PlatformSite::VideoListArray(const std::vector<Video>& videos) {
  std::string array = "[";
  for (const auto& video : videos) {
    if (array.size() > 1) array += ",";
    array += R"({"aweme_id":)" + JsonString(video.id) + R"(,"desc":)" + JsonString(video.desc) +
             R"(,"author":{"nickname":)" + JsonString(video.author) + R"(},"duration":)" +
             std::to_string(video.durationMs) + "}";
  }
  return array + "]";
}

// has_more is always 0, whatever the list holds.
std::string PlatformSite::VideoListAnswer(const std::vector<Video>& videos) {
  return R"({"status_code":0,"aweme_list":)" + VideoListArray(videos) + R"(,"has_more":0})";
}

}  // namespace testsupport
