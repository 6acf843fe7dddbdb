// A TLS front for loopback test servers: it accepts TLS on 127.0.0.1 (a port of the
// system's choosing) with the certificate it is given, and passes the decrypted bytes
// both ways to a plain server on another loopback port. Puts any of the plain test
// servers (TestHttpServer, WsPeer) behind a certificate chain of the test's choosing.
//
//   testsupport::TestCa ca;
//   testsupport::WsPeer peer;
//   testsupport::TlsFront front(peer.Port(), ca.Issue({"IP:127.0.0.1"}));
//   ... connect with TLS to 127.0.0.1:front.Port(), trusting ca.CertificatePem() ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tests/support/test_http_server.h"

namespace testsupport {

class TlsFront {
 public:
  TlsFront(std::uint16_t backendPort, const PemPair& certificate);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // 0 when the front could not start.
  std::uint16_t Port() const;
  // TLS handshakes that completed, and ones the client broke off (e.g. refused the
  // certificate).
  std::size_t Handshakes() const;
  std::size_t FailedHandshakes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
