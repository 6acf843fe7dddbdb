// An Ed25519 key pair made at test time, to sign files as the maker would.
//
//   testsupport::SigningKey maker;
//   settings.updatePublicKey = maker.PublicKeyBase64();
//   write(file + ".sig", maker.Sign(fileBytes));
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

class SigningKey {
 public:
  SigningKey();  // PublicKeyBase64() is empty on failure
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  // Base64 of the raw 32-byte public key, and of its DER form.
  std::string PublicKeyBase64() const;
  std::string PublicKeyDerBase64() const;
  // The 64-byte signature of `bytes`.
  std::string Sign(std::string_view bytes) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY
};

}  // namespace testsupport
