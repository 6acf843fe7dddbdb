// HpHttpSyncClient and HpSyncRequest over the real HPSocket4C.so against loopback test
// servers, plain and TLS.
#include "devtools/hpsocket/hp_http_sync_client.h"

#include <gtest/gtest.h>

#include <cstring>

#include "devtools/devtools_http.h"
#include "platform/codepage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_front.h"

namespace devtools {
namespace {

constexpr const char* kAnswerUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 ok";  // "中文 ok"

// An empty body for the Send calls that take one.
std::span<const std::uint8_t> NoBody() {
  return {};
}

// HpSyncRequest sends PUT whenever any method is given and GET when none is. The UTF-8 answer
// comes back converted by Utf8ToGbk, and no request body is sent.
TEST(HpSyncRequest, SendsPutForAnyMethodAndGetForNoneAndConvertsTheAnswer) {
  testsupport::TestHttpServer server;
  ASSERT_NE(server.Port(), 0);
  server.Route("/json/version", testsupport::HttpReply::Text(200, kAnswerUtf8));
  const std::pair<const char*, const char*> cases[] = {
      {"DELETE", "PUT"}, {"", "GET"}, {"PUT", "PUT"}, {"GET", "PUT"}};
  size_t seen = 0;
  for (const auto& [given, sent] : cases) {
    EXPECT_EQ(HpSyncRequest(server.Url("/json/version"), given), platform::Utf8ToGbk(kAnswerUtf8))
        << given;
    // seen counts the requests so far; each pass waits for one more request before reading the
    // last one.
    ASSERT_TRUE(server.WaitForRequests(++seen, 5000));
    const auto request = server.Requests().back();
    EXPECT_EQ(request.method, sent) << given;
    EXPECT_EQ(request.Header("user-agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/87.0.4280.66 Safari/537.36");
    EXPECT_TRUE(request.body.empty());
  }
}

// DevToolsHttpRequest with mode 1 also sends PUT, and a 500 answer yields an empty string.
TEST(HpSyncRequest, CarriesTheEndpointsSecondMode) {
  testsupport::TestHttpServer server;
  server.Route("/json/version", testsupport::HttpReply::Text(200, kAnswerUtf8));
  server.Route("/json/close/P1", testsupport::HttpReply::Text(500, "Could not close"));
  EXPECT_EQ(DevToolsHttpRequest(server.Url("/json/version"), 1), platform::Utf8ToGbk(kAnswerUtf8));
  EXPECT_EQ(DevToolsHttpRequest(server.Url("/json/close/P1"), 1), "");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "PUT");
    EXPECT_NE(request.Header("user-agent").find("Chrome/87.0.4280.66"), std::string::npos);
  }
}

// Any status other than 200, an empty 200 body and a port with nothing listening all give "". The
// three served requests still reach the server.
TEST(HpSyncRequest, GivesNothingForAnswersOtherThan200) {
  testsupport::TestHttpServer server;
  server.Route("/missing", testsupport::HttpReply::Text(404, "not here"));
  server.Route("/broken", testsupport::HttpReply::Text(500, "boom"));
  server.Route("/empty", testsupport::HttpReply::Text(200, ""));
  for (const char* path : {"/missing", "/broken", "/empty"}) {
    EXPECT_EQ(HpSyncRequest(server.Url(path), "PUT"), "") << path;
  }
  EXPECT_EQ(server.RequestCount(), 3u);
  // Nobody listening: no answer either.
  EXPECT_EQ(HpSyncRequest("http://127.0.0.1:1/x", "PUT"), "");
}

// The handshake fails before any HTTP is sent, so a connection is counted but no request is.
TEST(HpSyncRequest, RefusesAServerWhoseCertificateNobodyVouchesFor) {
  testsupport::TestHttpServer server(testsupport::TestHttpServer::Tls::SelfSigned);
  ASSERT_NE(server.Port(), 0);
  server.Route("/json/version", testsupport::HttpReply::Text(200, "secret"));
  EXPECT_EQ(HpSyncRequest(server.Url("/json/version"), "PUT"), "");
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_GE(server.ConnectionCount(), 1u);
}

// Each test gets its own CA, a temporary directory holding that CA's certificate, and a plain
// backend for TlsFront to forward to.
class TrustedTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ca_.CertificatePem().empty());
    ASSERT_TRUE(dir_.WriteFile("ca.pem", ca_.CertificatePem()));
    backend_.Route("/data", testsupport::HttpReply::Text(200, kAnswerUtf8));
  }

  // A client trusting the test CA only.
  void Trust(HpHttpSyncClient& client) {
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(
        client.SetupSSLContext(SSL_VM_PEER, nullptr, nullptr, nullptr, dir_.Sub("ca.pem").c_str()));
  }

  testsupport::TestCa ca_;
  testsupport::TempDir dir_{"qvk-tls"};
  testsupport::TestHttpServer backend_;
};

TEST_F(TrustedTlsTest, AcceptsAChainFromATrustedAuthorityNamingTheHost) {
  testsupport::TlsFront front(backend_.Port(), ca_.Issue({"IP:127.0.0.1", "DNS:localhost"}));
  ASSERT_NE(front.Port(), 0);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    HpHttpSyncClient client;
    Trust(client);
    const std::string url = "https://" + std::string(host) + ":" + std::to_string(front.Port());
    ASSERT_TRUE(client.Open("GET", url + "/data"));
    EXPECT_EQ(client.ActiveClient(), client.HttpsClient());
    ASSERT_NE(client.Send(NoBody()), 0) << host;
    EXPECT_EQ(client.GetStatusCode(), 200);
    EXPECT_EQ(client.GetResponseText(false), kAnswerUtf8);
    EXPECT_EQ(client.GetHeader("content-length"), std::to_string(std::strlen(kAnswerUtf8)));
  }
  EXPECT_EQ(backend_.RequestCount(), 2u);
}

// A certificate from the trusted CA for another name, and one from an unknown CA, are both
// refused. Send returns 0, the status stays 0, the front completes no handshake, and nothing
// reaches the backend.
TEST_F(TrustedTlsTest, RefusesATrustedCertificateForAnotherHostAndAnUntrustedOne) {
  testsupport::TlsFront otherName(backend_.Port(), ca_.Issue({"DNS:elsewhere.test"}));
  testsupport::TestCa stranger;
  testsupport::TlsFront otherAuthority(backend_.Port(), stranger.Issue({"IP:127.0.0.1"}));
  for (const auto* front : {&otherName, &otherAuthority}) {
    HpHttpSyncClient client;
    Trust(client);
    ASSERT_TRUE(client.Open("GET", "https://127.0.0.1:" + std::to_string(front->Port()) + "/data"));
    EXPECT_EQ(client.Send(NoBody()), 0);
    EXPECT_EQ(client.GetStatusCode(), 0);
    EXPECT_EQ(front->Handshakes(), 0u);
  }
  EXPECT_EQ(backend_.RequestCount(), 0u);
}

// Open chooses the HTTPS or HTTP client from the URL's scheme, and both timeouts default to 30000.
// Setting a header name a second time replaces its value instead of adding a second entry.
TEST(HpHttpSyncClient, PicksTheClientBySchemeAndKeepsOneValuePerHeader) {
  testsupport::TestHttpServer server;
  server.Route("/h", testsupport::HttpReply::Text(200, "fine"));
  HpHttpSyncClient client;
  ASSERT_TRUE(client.Open("PUT", "https://127.0.0.1:9/x"));
  EXPECT_EQ(client.ActiveClient(), client.HttpsClient());
  ASSERT_TRUE(client.Open("GET", server.Url("/h")));
  EXPECT_EQ(client.ActiveClient(), client.HttpClient());
  EXPECT_EQ(client.GetConnectTimeout(), 30000);
  EXPECT_EQ(client.GetRequestTimeout(), 30000);
  client.SetHeader("X-Twice", "first");
  client.SetHeader("X-Other", "o");
  client.SetHeader("X-Twice", "second");
  ASSERT_EQ(client.Headers().size(), 2u);
  ASSERT_NE(client.Send(NoBody()), 0);
  ASSERT_NE(client.Send(NoBody()), 0);  // the kept-alive connection serves the second
  EXPECT_EQ(client.GetResponseText(false), "fine");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  int twice = 0;
  for (const auto& [name, value] : requests[0].headers) {
    if (name == "X-Twice") {
      ++twice;
      EXPECT_EQ(value, "second");
    }
  }
  EXPECT_EQ(twice, 1);
  // Both sends used one connection.
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

}  // namespace
}  // namespace devtools
