// HTTP exchanges through libcurl for tests of the project's own servers: one easy handle
// per CurlSession, so consecutive exchanges reuse a kept-alive connection.
//
//   testsupport::CurlSession session;
//   auto answer = session.Exchange({.url = "http://127.0.0.1:8080/x",
//                                   .headers = {"cz: tjjb", "id: 7"}});
//   answer.statusLine  // "HTTP/1.1 200 OK"
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct CurlRequest {
  std::string url;
  std::string method = "GET";          // with a body, sent as given (e.g. "POST")
  std::vector<std::string> headers{};  // "Name: value" lines
  std::string body{};
  bool sendBody = false;
  long timeoutMs = 20000;
};

struct CurlAnswer {
  int curlCode = -1;  // CURLcode; 0 for a whole exchange
  long status = 0;
  std::string statusLine;  // without the line break
  std::vector<std::string> headerLines;
  std::string body;
  long newConnections = -1;  // connections libcurl opened for this exchange

  // The value of the first header of that name (ASCII case-insensitive), or "".
  std::string Header(const std::string& name) const;
};

class CurlSession {
 public:
  CurlSession();
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  CurlAnswer Exchange(const CurlRequest& request);

 private:
  void* handle_ = nullptr;  // CURL*
};

}  // namespace testsupport
