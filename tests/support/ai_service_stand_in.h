// A loopback stand-in for the chat-completion service: HTTPS on 127.0.0.1
// under a certificate of a test authority (TestCa), in front of a
// TestHttpServer that records every request and answers the token path and
// the chat path with scripted answers.
//
//   testsupport::AiServiceStandIn ai;
//   ASSERT_TRUE(ai.Up());
//   ... trust ai.CaPem(); the service's host setting is ai.Host() ...
//   ai.SetChatAnswer(testsupport::HttpReply::Text(200, R"({"result":"...","x":1})"));
//
// Default answers: the token path gives a JSON object with "access_token"
// kAiStandInToken followed by other members; the chat path a JSON object
// whose "result" "很好看" is followed by another member. Other paths: 404.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_http_server.h"

namespace testsupport {

inline constexpr char kAiStandInToken[] = "24.a1b2c3d4e5f6.2592000.1700000000.282335-12345678";

class AiServiceStandIn {
 public:
  AiServiceStandIn();
  ~AiServiceStandIn();
  AiServiceStandIn(const AiServiceStandIn&) = delete;
  AiServiceStandIn& operator=(const AiServiceStandIn&) = delete;

  bool Up() const;
  std::string Host() const;  // "127.0.0.1:<port>"
  const std::string& CaPem() const;

  void SetTokenAnswer(HttpReply reply);
  void SetChatAnswer(HttpReply reply);
  std::vector<HttpRequestSeen> Requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
