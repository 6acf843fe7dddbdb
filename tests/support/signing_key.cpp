/*
 * Holds an Ed25519 key pair, made once in the constructor, behind an untyped pointer that is freed
 * in the destructor. Every method returns an empty string when there is no key or an OpenSSL call
 * fails.
 */
#include "tests/support/signing_key.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "foundation/base64.h"

namespace testsupport {
namespace {

EVP_PKEY* Key(void* key) {
  return static_cast<EVP_PKEY*>(key);
}

}  // namespace

SigningKey::SigningKey() {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* key = nullptr;
  // key_ stays null when any step fails; the context is freed either way.
  if (context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1)
    key_ = key;
  EVP_PKEY_CTX_free(context);
}

SigningKey::~SigningKey() {
  EVP_PKEY_free(Key(key_));
}

std::string SigningKey::PublicKeyBase64() const {
  if (!key_) return {};
  // An Ed25519 public key is 32 bytes; the string is trimmed to the length OpenSSL reports.
  std::string raw(32, '\0');
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(Key(key_), reinterpret_cast<unsigned char*>(raw.data()),
                                  &length) != 1)
    return {};
  raw.resize(length);
  return foundation::Base64Encode(raw);
}

std::string SigningKey::PublicKeyDerBase64() const {
  if (!key_) return {};
  unsigned char* der = nullptr;
  // With `der` null, i2d_PUBKEY allocates the SubjectPublicKeyInfo bytes, which are copied and
  // then freed.
  const int length = i2d_PUBKEY(Key(key_), &der);
  if (length <= 0) return {};
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return foundation::Base64Encode(bytes);
}

std::string SigningKey::Sign(std::string_view bytes) const {
  if (!key_) return {};
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  std::string signature(64, '\0');
  size_t length = signature.size();
  // Ed25519 signs in one pass with no separate digest, hence the null digest and a single
  // EVP_DigestSign over all of `bytes`. The result is the raw 64 bytes, not Base64.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, Key(key_)) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
    return {};
  signature.resize(length);
  return signature;
}

}  // namespace testsupport
