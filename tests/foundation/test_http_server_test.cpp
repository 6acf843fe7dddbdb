/*
 * Exercises the in-process TestHttpServer over loopback: fixed routes, chunked bodies, a fallback
 * handler for unrouted targets, and the log of requests it keeps. It also checks that destroying
 * the server does not wait on a reply that never comes. Its self-signed TLS mode must serve a
 * libcurl client that trusts only the server's own certificate PEM.
 */
#include "tests/support/test_http_server.h"

#include <memory>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "foundation/curl_global.h"

#include "tests/support/loopback_http.h"

namespace testsupport {
namespace {

TEST(TestHttpServer, AnswersRoutesAndHandlerAndRecordsRequests) {
  TestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  server.Route("/fixed", HttpReply::Text(201, "fixed body"));
  // pieceBytes 5 splits the 16-byte body across several chunks, and the client must still read it
  // back whole.
  server.Route("/chunked", {.body = "0123456789abcdef", .chunked = true, .pieceBytes = 5});
  server.SetHandler([](const HttpRequestSeen& r) {
    return HttpReply::Text(200, r.method + " " + r.target + " " + r.Header("HOST"));
  });

  struct Case {
    const char* method;
    const char* target;
    int status;
    std::string body;
  };
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  // The query does not stop /fixed?q=1 from matching the /fixed route. The PUT has no route, so it
  // falls to the handler, which echoes the method, the full target and the Host header.
  for (const Case& c : {Case{"GET", "/fixed?q=1", 201, "fixed body"},
                        Case{"GET", "/chunked", 200, "0123456789abcdef"},
                        Case{"PUT", "/other?x", 200, "PUT /other?x " + host}}) {
    LoopbackAnswer answer = LoopbackRequest(server.Port(), c.method, c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.body, c.body) << c.target;
  }
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/fixed");
  EXPECT_EQ(seen[2].method, "PUT");
}

TEST(TestHttpServer, StopsAtOnceWhileAnAnswerHangs) {
  auto server = std::make_unique<TestHttpServer>();
  server->Route("/hang", HttpReply::Hang());
  const auto port = server->Port();
  LoopbackAnswer answer{-1, {}};
  std::thread client([&] { answer = LoopbackRequest(port, "GET", "/hang", 60000); });
  // Waiting until the request is logged makes the reset happen while the reply hangs, not before
  // the client connects.
  ASSERT_TRUE(server->WaitForRequests(1, 10000));
  server.reset();  // must not wait for the hanging answer
  client.join();
  EXPECT_EQ(answer.status, 0);
}

// A client that trusts the certificate gets through: the refusals that other
// tests expect come from verification, not from a broken server.
TEST(TestHttpServer, ServesHttpsToAClientThatTrustsItsCertificate) {
  TestHttpServer server(TestHttpServer::Tls::SelfSigned);
  ASSERT_GT(server.Port(), 0);
  server.Route("/x", HttpReply::Text(200, "secret"));
  const std::string& pem = server.CertificatePem();
  ASSERT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos);

  foundation::EnsureCurlGlobalInit();
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  std::string body;
  // CURL_BLOB_COPY makes libcurl keep its own copy of the PEM, so the blob only has to last
  // through the setopt call.
  curl_blob trust{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
  const std::string url = server.Url("/x");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trust);
  // An empty proxy turns off any proxy taken from the environment, which keeps the request on
  // loopback.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "secret");
}

}  // namespace
}  // namespace testsupport
