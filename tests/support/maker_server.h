// A loopback stand-in for the maker's server: HTTPS on 127.0.0.1 under a
// certificate of a test authority (TestCa), in front of a TestHttpServer
// that records every request (method, path, headers, the body's raw bytes)
// and answers by what the request is.
//
//   testsupport::MakerServer maker;
//   ASSERT_TRUE(maker.Up());
//   ... settings: [Server] Host=maker.Host(), CaFile=<maker.WriteCaFile(path)> ...
//   maker.SetAnswer(testsupport::MakerRequest::kAllianceList,
//                   testsupport::HttpReply::Text(200, R"([{"name":"a",...}])"));
//   maker.WaitFor(testsupport::MakerRequest::kRegistration, 1, 10000);
//
// What it tells apart (the program's contract with the server):
//   kRegistration  POST /pzt/updatebytolvaren, form type "addauthorlianmeng"
//   kAllianceList  POST /pzt/updatebytolvaren, form type "getauthorlianmeng"
//   kUpload        POST /pzt/updatebytolvaren, form type "tongbudata"
//   kUpdate        GET  /pzt/updatebytolvaren/ (body "type=quorvik")
//   kOther         anything else (404 unless answered)
// Default answers: registration "0", alliance list "[]", upload "ok", update
// the delimited block of product "Quorvik" with version "1.1.3" (the
// program's own, so an update check lets the program run on) and an empty
// notice. Texts are UTF-8.
//
// To grow it: SetAnswer replaces one kind's answer; SetHandler is asked first
// for every request and answers it when it gives a reply (answer variants,
// gates, slow or broken answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_http_server.h"

namespace testsupport {

enum class MakerRequest { kRegistration, kAllianceList, kUpload, kUpdate, kOther };

// The kind of a request as the stand-in sees it.
MakerRequest KindOfMakerRequest(const HttpRequestSeen& request);
// The value of a form field in a body joined by "&" (no URL decoding: the
// program sends values as they are); "" when absent.
std::string FormField(std::string_view body, std::string_view name);
// "--" product "开始--" + the JSON object + "--" product "结束--".
std::string UpdateAnswerText(std::string_view product, std::string_view version,
                             std::string_view notice);

class MakerServer {
 public:
  MakerServer();
  ~MakerServer();
  MakerServer(const MakerServer&) = delete;
  MakerServer& operator=(const MakerServer&) = delete;

  // True when the certificate, the server and the TLS front all came up.
  bool Up() const;
  std::uint16_t Port() const;                    // the TLS port
  std::string Host() const;                      // "127.0.0.1:<port>", the settings' Host
  std::string Url(std::string_view path) const;  // "https://127.0.0.1:<port>" + path
  const std::string& CaPem() const;              // the test authority's certificate
  // Writes CaPem() to `path`; false when it could not.
  bool WriteCaFile(const std::string& path) const;

  void SetAnswer(MakerRequest kind, HttpReply reply);
  void SetUpdateAnswer(std::string_view version, std::string_view notice = {});
  void SetHandler(std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first);

  std::vector<HttpRequestSeen> Requests() const;
  std::vector<HttpRequestSeen> RequestsOf(MakerRequest kind) const;
  // Waits until `count` requests of that kind arrived; false on time-out.
  bool WaitFor(MakerRequest kind, std::size_t count, int timeoutMs) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace testsupport
