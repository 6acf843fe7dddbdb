/*
 * Generates a self-signed P-256 root at construction and signs fresh P-256 server certificates
 * with its key on request, returning both as PEM text. The root key and certificate are held as
 * untyped pointers and cast back to OpenSSL types in Issue and the destructor. Issue refuses
 * whenever the root's PEM is empty, which is the case after any failed construction step. It
 * returns an empty pair unless both the certificate and the key serialise.
 */
#include "tests/support/test_ca.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <utility>

namespace testsupport {

namespace {

void SetSerialAndDates(X509* cert) {
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 64-bit serial positive when it is read as a signed ASN.1
  // integer.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Validity starts one hour back, so a check made right away already falls inside the window, and
  // ends seven days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
}

void SetCommonName(X509_NAME* name, const char* text) {
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(text),
                             -1, -1, 0);
}

bool AddExtensions(X509* cert, X509* issuer,
                   const std::vector<std::pair<int, std::string>>& extensions) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer is given so that the key identifier extensions can be computed from its key.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  return true;
}

template <typename Write>
std::string ToPem(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  // Only a writer result of 1 counts as success; otherwise the empty text tells callers it failed.
  if (write(bio) == 1) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    text.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  return text;
}

}  // namespace

TestCa::TestCa() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  key_ = key;
  cert_ = cert;
  // On failure the half-made objects stay in key_ and cert_ for the destructor to free, and
  // certificatePem_ stays empty.
  if (!key || !cert) return;
  SetSerialAndDates(cert);
  X509_set_pubkey(cert, key);
  SetCommonName(X509_get_subject_name(cert), "qvk test root");
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  if (!AddExtensions(cert, cert,
                     {{NID_basic_constraints, "critical,CA:TRUE"},
                      {NID_key_usage, "critical,keyCertSign,cRLSign"},
                      {NID_subject_key_identifier, "hash"}})) {
    return;
  }
  if (X509_sign(cert, key, EVP_sha256()) <= 0) return;
  certificatePem_ = ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

TestCa::~TestCa() {
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

PemPair TestCa::Issue(const std::vector<std::string>& names) const {
  PemPair result;
  if (certificatePem_.empty()) return result;
  auto* caKey = static_cast<EVP_PKEY*>(key_);
  auto* caCert = static_cast<X509*>(cert_);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key && cert) {
    SetSerialAndDates(cert);
    X509_set_pubkey(cert, key);
    SetCommonName(X509_get_subject_name(cert), "qvk test server");
    X509_set_issuer_name(cert, X509_get_subject_name(caCert));
    std::string alternatives;
    for (const auto& name : names) {
      if (!alternatives.empty()) alternatives += ",";
      alternatives += name;
    }
    const bool extended = AddExtensions(cert, caCert,
                                        {{NID_basic_constraints, "critical,CA:FALSE"},
                                         {NID_key_usage, "critical,digitalSignature"},
                                         {NID_ext_key_usage, "serverAuth"},
                                         {NID_authority_key_identifier, "keyid"},
                                         {NID_subject_alt_name, alternatives}});
    if (extended && X509_sign(cert, caKey, EVP_sha256()) > 0) {
      result.certificate = ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
      result.privateKey = ToPem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
      });
    }
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  // If either text is missing the pair is unusable, so both are cleared.
  if (result.certificate.empty() || result.privateKey.empty()) result = {};
  return result;
}

}  // namespace testsupport
