// A loopback stand-in for the platform's web site, on a TestHttpServer. Its
// pages ask for the site's own answers by XMLHttpRequest (the program
// captures XHR answers only) and post each answer's text back, so a test can
// tell that an answer reached the page unchanged.
//
//   testsupport::PlatformSite site;
//   site.SetAccount({.realName = "实名", .nickname = "昵称", .uniqueId = "u1",
//                    .secUid = "MS4w"});
//   ... settings: [Platform] StartUrl=site.StartUrl(), Origin=site.Origin() ...
//   site.AddAuthor({.id = "MS4wA", .name = "作者", .videos = {...}});
//   ... open site.AuthorUrl("MS4wA") ...
//
// Pages and answers (bodies UTF-8 JSON, "application/json; charset=utf-8"):
//   "/"            the start page: complete at once (unless SetStartPageHangs),
//                  then polls kLoginUserPath until it names a user, and after
//                  every answer kProfilePath, each poll after the previous
//                  answer (so the capture sees them in order). It has a link
//                  "#popup" to "/popup" with target=_blank.
//   kLoginUserPath logged out: {"status_code":8,"data":null}; logged in:
//                  {"status_code":0,"data":{"realName":...}}
//   kProfilePath   logged out: {"status_code":8,"status_msg":...}; logged in:
//                  {"status_code":0,"user":{"nickname","unique_id","sec_uid",
//                  "signature"}}
//   "/user/<id>"   an author page: the profile header with the name, the list
//                  entries (li > div > a > p, the title) in real boxes, the
//                  author's extraHtml; then two XHRs to kAuthorVideosPath
//                  (max_cursor 0: `videos`, then max_cursor 1: `moreVideos`),
//                  each {"status_code":0,"aweme_list":[...]} with per video
//                  "aweme_id" (digits), "desc", "author":{"nickname"},
//                  "duration" (ms), in this order and compact.
//   "/echo/<kind>" where the pages post back each answer ("login",
//                  "profile", "videos").
//   "/popup"       a plain page, title "popup".
//   "/hang"        never answered.
//
// To grow it: Author::extraHtml goes into the author page's body; SetHandler
// is asked first for every request and answers it when it gives a reply.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_http_server.h"

namespace testsupport {

class PlatformSite {
 public:
  static constexpr std::string_view kLoginUserPath =
      "/passport/openplatfrom-authserver/user/getCurrentUser";
  static constexpr std::string_view kProfilePath = "/aweme/v1/web/user/profile/self/";
  static constexpr std::string_view kAuthorVideosPath = "/aweme/v1/web/aweme/post/";

  struct Account {
    std::string realName;
    std::string nickname;
    std::string uniqueId;
    std::string secUid;
  };
  struct Video {
    std::string id;  // digits
    std::string desc;
    std::string author;
    int durationMs = 0;
  };
  struct Author {
    std::string id;  // the "/user/<id>" part
    std::string name;
    std::vector<Video> videos;
    std::vector<Video> moreVideos;
    std::string extraHtml{};
  };
  // One answer the site served, or one text a page posted back.
  struct Text {
    std::string kind;  // "login", "profile", "videos"
    std::string body;
  };

  PlatformSite();
  ~PlatformSite();
  PlatformSite(const PlatformSite&) = delete;
  PlatformSite& operator=(const PlatformSite&) = delete;

  bool Up() const { return server_.Port() != 0; }
  std::string StartUrl() const;  // Url("/")
  std::string Origin() const;    // "http://127.0.0.1:<port>"
  std::string AuthorUrl(std::string_view id) const;
  std::string Url(std::string_view path) const { return server_.Url(path); }

  void SetLoggedOut();
  void SetAccount(Account account);
  void SetStartPageHangs(bool hangs);
  void AddAuthor(Author author);
  void SetHandler(std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first);

  // The answers as served and as posted back, in order of arrival.
  std::vector<Text> Served() const;
  std::vector<Text> Echoed() const;
  std::vector<Text> EchoedOf(std::string_view kind) const;
  std::vector<HttpRequestSeen> Requests() const { return server_.Requests(); }
  // The GETs of one path (query ignored).
  std::vector<HttpRequestSeen> GetsOf(std::string_view path) const;
  // Waits until `done` holds; false on time-out.
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs) const;

  // The JSON texts of the answers, as the site serves them.
  static std::string LoginUserAnswer(const std::optional<Account>& account);
  static std::string ProfileAnswer(const std::optional<Account>& account);
  static std::string VideoListArray(const std::vector<Video>& videos);
  static std::string VideoListAnswer(const std::vector<Video>& videos);

 private:
  struct State;
  std::shared_ptr<State> state_;
  TestHttpServer server_;
};

}  // namespace testsupport
