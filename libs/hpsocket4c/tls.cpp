/*
 * Builds Boost.Asio TLS contexts over OpenSSL from HP-Socket-style settings and starts TLS
 * sessions on a TransportStream's socket. MakeTlsContext sets the protocol floor, loads the
 * optional certificate chain, key and trusted authorities from files or PEM text, and maps the
 * verify flags. Any failure along the way yields null. BeginClientTls and BeginServerTls only
 * build the ssl::stream over the already connected socket and set up SNI and name checks. The
 * handshake is left to the caller; once tls_ is set, reads and writes go through the stream.
 */
#include "libs/hpsocket4c/tls.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <cstring>
#include <filesystem>

#include "libs/hpsocket4c/hpsocket4c.h"

namespace hpsocket4c {

namespace ssl = boost::asio::ssl;

namespace {

// Null and "" both mean the setting was not given.
bool Given(const char* text) {
  return text && *text;
}

}  // namespace

std::shared_ptr<TlsContext> MakeTlsContext(bool server, int verifyMode, const char* certificate,
                                           const char* key, const char* keyPassword,
                                           const char* caCertificate, bool byMemory) {
  try {
    auto context =
        std::make_shared<TlsContext>(server ? TlsContext::tls_server : TlsContext::tls_client);
    // With SSLv2, SSLv3, TLS 1.0 and TLS 1.1 switched off, a session can use only TLS 1.2 or
    // newer.
    context->set_options(TlsContext::default_workarounds | TlsContext::no_sslv2 |
                         TlsContext::no_sslv3 | TlsContext::no_tlsv1 | TlsContext::no_tlsv1_1);
    // The callback must be in place before the key is loaded below, because OpenSSL asks for the
    // passphrase while it decrypts an encrypted PEM key during loading. The lambda holds its own
    // copy, so the caller's buffer need not outlive the context.
    if (Given(keyPassword)) {
      std::string password(keyPassword);
      context->set_password_callback(
          [password](std::size_t, TlsContext::password_purpose) { return password; });
    }
    if (Given(certificate)) {
      if (byMemory) {
        // In memory mode the PEM text is measured with strlen, so it must be NUL-terminated.
        context->use_certificate_chain(boost::asio::buffer(certificate, std::strlen(certificate)));
      } else {
        context->use_certificate_chain_file(certificate);
      }
    }
    if (Given(key)) {
      if (byMemory) {
        context->use_private_key(boost::asio::buffer(key, std::strlen(key)), TlsContext::pem);
      } else {
        context->use_private_key_file(key, TlsContext::pem);
      }
    }
    if (Given(caCertificate)) {
      if (byMemory) {
        context->add_certificate_authority(
            boost::asio::buffer(caCertificate, std::strlen(caCertificate)));
      } else if (std::filesystem::is_directory(caCertificate)) {
        context->add_verify_path(caCertificate);
      } else {
        context->load_verify_file(caCertificate);
      }
    } else {
      // With no CA given, peers are checked against OpenSSL's default system trust store.
      context->set_default_verify_paths();
    }
    // Each flag adds its own Asio bit independently, so a verifyMode of 0 gives verify_none.
    ssl::verify_mode mode = ssl::verify_none;
    if (verifyMode & SSL_VM_PEER) mode |= ssl::verify_peer;
    if (verifyMode & SSL_VM_FAIL_IF_NO_PEER_CERT) mode |= ssl::verify_fail_if_no_peer_cert;
    if (verifyMode & SSL_VM_CLIENT_ONCE) mode |= ssl::verify_client_once;
    context->set_verify_mode(mode);
    return context;
  } catch (...) {
    return nullptr;
  }
}

bool TransportStream::BeginClientTls(TlsContext& context, const std::string& host,
                                     bool verifyHost) {
  try {
    // The stream refers to socket_ rather than copying it, so the socket must outlive tls_.
    // Emplace also replaces any session begun earlier.
    tls_.emplace(socket_, context);
    SSL* session = tls_->native_handle();
    boost::system::error_code ec;
    // The parse only decides whether host is an IPv4 or IPv6 literal; the address itself is
    // discarded.
    boost::asio::ip::make_address(host, ec);
    const bool isAddress = !ec;
    // SNI carries DNS names only, so an address literal or an empty host sends none.
    if (!isAddress && !host.empty()) {
      if (SSL_set_tlsext_host_name(session, host.c_str()) != 1) return false;
    }
    // OpenSSL checks the stored name during the handshake, and only when the context's verify mode
    // includes verify_peer.
    if (verifyHost) {
      X509_VERIFY_PARAM* param = SSL_get0_param(session);
      // A wildcard must be a whole leftmost label; a "*" covering part of a label does not match.
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      // An address is matched against the certificate's IP entries and a name against its DNS
      // names. A length of 0 makes OpenSSL measure the name itself.
      const int set = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
      if (set != 1) return false;
    }
    return true;
  } catch (...) {
    // Dropping the half-built stream keeps IsTls() false, so I/O stays on the plain socket.
    tls_.reset();
    return false;
  }
}

bool TransportStream::BeginServerTls(TlsContext& context) {
  try {
    tls_.emplace(socket_, context);
    return true;
  } catch (...) {
    tls_.reset();
    return false;
  }
}

// The error code absorbs failures, such as closing an already closed socket, so Close never
// throws.
void TransportStream::Close() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

}  // namespace hpsocket4c
