/*
 * Runs the loopback HTTPS service: all parts sit in one State behind a pointer, the backend
 * records requests and answers two scripted paths, and a TLS front forwards to it under a
 * certificate from the test authority. The constructor scripts both default answers first and only
 * then tries to start the front. Up reports whether the authority, the front and its port all
 * exist; Host and CaPem give clients what they need to connect.
 */
#include "tests/support/ai_service_stand_in.h"

#include <mutex>

#include "tests/support/test_ca.h"
#include "tests/support/tls_front.h"

namespace testsupport {

struct AiServiceStandIn::State {
  TestCa ca;
  TestHttpServer backend;
  std::unique_ptr<TlsFront> front;
};

AiServiceStandIn::AiServiceStandIn() : state_(std::make_unique<State>()) {
  SetTokenAnswer(HttpReply::Text(
      200, std::string(R"({"refresh_token":"25.r","expires_in":2592000,"access_token":")") +
               kAiStandInToken + R"(","scope":"public","session_key":"9mzd"})"));
  SetChatAnswer(HttpReply::Text(
      200, R"({"id":"as-1","object":"chat.completion","result":"很好看","is_truncated":false})"));
  // The certificate names both the loopback address and localhost, so a client reaching the
  // service by either name can verify it.
  const PemPair certificate = state_->ca.Issue({"IP:127.0.0.1", "DNS:localhost"});
  // Without a certificate or a backend port the front is never made; Up is then false and Host
  // carries port 0.
  if (!certificate.certificate.empty() && state_->backend.Port() != 0)
    state_->front = std::make_unique<TlsFront>(state_->backend.Port(), certificate);
}

AiServiceStandIn::~AiServiceStandIn() = default;

bool AiServiceStandIn::Up() const {
  return !state_->ca.CertificatePem().empty() && state_->front && state_->front->Port() != 0;
}

std::string AiServiceStandIn::Host() const {
  return "127.0.0.1:" + std::to_string(state_->front ? state_->front->Port() : 0);
}

const std::string& AiServiceStandIn::CaPem() const {
  return state_->ca.CertificatePem();
}

void AiServiceStandIn::SetTokenAnswer(HttpReply reply) {
  state_->backend.Route("/oauth/2.0/token", std::move(reply));
}

void AiServiceStandIn::SetChatAnswer(HttpReply reply) {
  state_->backend.Route("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/completions_pro",
                        std::move(reply));
}

std::vector<HttpRequestSeen> AiServiceStandIn::Requests() const {
  return state_->backend.Requests();
}

}  // namespace testsupport
