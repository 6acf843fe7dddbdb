// A certificate authority made at test time, and server certificates it signs, for
// TLS tests that need a chain a client can be told to trust.
//
//   testsupport::TestCa ca;
//   auto server = ca.Issue({"IP:127.0.0.1", "DNS:localhost"});
//   ... serve with server.certificate / server.privateKey, trust ca.CertificatePem() ...
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_http_server.h"

namespace testsupport {

class TestCa {
 public:
  TestCa();  // a fresh P-256 root; CertificatePem() is empty on failure
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& CertificatePem() const { return certificatePem_; }
  // A server certificate for the given subject alternative names ("IP:…", "DNS:…");
  // both texts empty on failure.
  PemPair Issue(const std::vector<std::string>& names) const;

 private:
  void* key_ = nullptr;   // EVP_PKEY
  void* cert_ = nullptr;  // X509
  std::string certificatePem_;
};

}  // namespace testsupport
