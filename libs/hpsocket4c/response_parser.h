// Beast's response parser turned into the HTTP agent's listener events, and the small
// text checks of the HTTP side. Used by the connection only.
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "libs/hpsocket4c/agent_connection.h"
#include "libs/hpsocket4c/http_agent.h"
#include "libs/hpsocket4c/http_text.h"

namespace hpsocket4c {

namespace http = boost::beast::http;
using boost::system::error_code;

// The Sec-WebSocket-Accept a server must answer to `key` (RFC 6455 section 4.2.2).
inline std::string ExpectedAccept(const std::string& key) {
  // The client's key is joined with the fixed suffix that the standard sets; the expected answer
  // is the Base64 form of the SHA-1 of this joined text.
  std::string material = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
  // Base64 turns every 3 bytes into 4 characters. The 20-byte digest rounds up to 7 groups, which
  // is 28 characters, plus one byte for the terminating zero that EVP_EncodeBlock writes.
  unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  // EVP_EncodeBlock returns the count of characters it wrote, without the terminator, so the
  // string takes exactly that many.
  int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
}

// Beast's response parser, turning each parsing step into the listener's event.
class ResponseParser final : public http::basic_parser<false> {
 public:
  // The connection must outlive the parser, because every callback locks its mutex and writes its
  // fields. method_ decides whether a body is skipped and whether a tunnel is detected. An empty
  // webSocketKey_ makes any 101 response that upgrades to websocket fail.
  ResponseParser(Connection& connection, std::string method, std::string webSocketKey)
      : c_(connection), method_(std::move(method)), webSocketKey_(std::move(webSocketKey)) {
    // With eager set, one put call keeps parsing past the header into the body instead of stopping
    // once on_header_impl has run.
    eager(true);
    header_limit(kHeaderLimit);
    // An explicit limit: Boost 1.74 treats "no limit" as smaller than any length.
    body_limit(std::numeric_limits<std::uint64_t>::max());
    // Responses to these carry no body whatever their headers say.
    if (EqualsNoCase(method_, "HEAD") || EqualsNoCase(method_, "CONNECT")) skip(true);
  }

  // Set in on_header_impl. It is HUT_NONE until a response's headers are complete, and it stays
  // HUT_NONE when the handshake check fails.
  En_HP_HttpUpgradeType Upgrade() const { return upgrade_; }
  // Empty unless Fail ran; it then holds the reason for the last refusal or mismatch that stopped
  // parsing.
  const std::string& Failure() const { return failure_; }

 private:
  // Each callback pointer is read with load(), so one event sees a single pointer value even if a
  // setter replaces it meanwhile.
  AgentListener& L() { return c_.agent_.Listener(); }
  HP_Agent H() { return c_.agent_.Handle(); }
  // Setting bad_value makes Beast stop parsing and hand the error back to its caller; failure_
  // tells which step refused.
  void Fail(error_code& ec, std::string why) {
    failure_ = std::move(why);
    ec = http::error::bad_value;
  }

  void on_request_impl(http::verb, boost::beast::string_view, boost::beast::string_view, int,
                       error_code& ec) override {
    // Required by the base class. A response parser never has a request line, so this answers with
    // an error.
    ec = http::error::bad_method;
  }

  void on_response_impl(int code, boost::beast::string_view reason, int version,
                        error_code& ec) override {
    // Kept in the parser, outside the lock, for on_header_impl to read when the same response's
    // headers end.
    responseStatus_ = code;
    {
      std::lock_guard lock(c_.mutex_);
      c_.statusCode_ = static_cast<USHORT>(code);
      // Beast gives the version as 10*major+minor. This code puts the major in the low byte and
      // the minor in the high byte: 11 becomes 1 | (1<<8) = 0x0101, and 10 becomes 0x0001.
      c_.version_ = static_cast<USHORT>((version / 10) | ((version % 10) << 8));
    }
    // The reason is copied so that the listener gets a zero-terminated text; it lives only during
    // the call.
    if (auto fn = L().onStatusLine.load()) {
      std::string text(reason);
      // Only HPR_ERROR stops parsing; every other answer from the listener is ignored.
      if (fn(H(), c_.id_, static_cast<USHORT>(code), text.c_str()) == HPR_ERROR) {
        Fail(ec, "status line refused by the listener");
      }
    }
  }

  void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                     error_code& ec) override {
    const char* namePtr;
    const char* valuePtr;
    {
      std::lock_guard lock(c_.mutex_);
      // namePtr and valuePtr point into the stored entry rather than into Beast's buffer. The
      // listener gets texts that live as long as the entry, and it is called after the lock is
      // released.
      auto& header = c_.headers_->emplace_back(std::string(name), std::string(value));
      namePtr = header.first.c_str();
      valuePtr = header.second.c_str();
      // Each Set-Cookie header stays in the header list and is also recorded as a cookie.
      if (EqualsNoCase(header.first, "Set-Cookie")) RecordCookie(header.second);
    }
    if (auto fn = L().onHeader.load()) {
      if (fn(H(), c_.id_, namePtr, valuePtr) == HPR_ERROR) {
        Fail(ec, "header refused by the listener");
      }
    }
  }

  // Called with the connection's lock held.
  void RecordCookie(std::string_view setCookie) {
    // Only the text before the first ';' counts, so attributes are dropped. For example, "id = 7 ;
    // Path=/" gives the pair "id = 7 ", the name "id" and the value "7".
    std::string_view pair = setCookie.substr(0, setCookie.find(';'));
    size_t equals = pair.find('=');
    // If there is no '=' or the name before it is empty, no cookie is recorded, though the header
    // itself is still kept.
    if (equals == std::string_view::npos || equals == 0) return;
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      return std::string(s);
    };
    std::string name = trim(pair.substr(0, equals));
    std::string value = trim(pair.substr(equals + 1));
    // The message's own cookie list keeps every Set-Cookie, duplicates included; the jar below
    // keeps one entry per name.
    c_.cookies_->emplace_back(name, value);
    // Jar names are compared case-sensitively. A later value for a known name replaces the old one
    // in place, so the jar keeps the order in which names were first seen.
    for (auto& stored : c_.cookieJar_) {
      if (stored.first == name) {
        stored.second = value;
        return;
      }
    }
    c_.cookieJar_.emplace_back(std::move(name), std::move(value));
  }

  void on_header_impl(error_code& ec) override {
    const int status = responseStatus_;
    En_HP_HttpUpgradeType upgrade = HUT_NONE;
    {
      std::lock_guard lock(c_.mutex_);
      // These are read only here, once all headers are known. A response without Content-Length, a
      // chunked one for example, records 0.
      c_.keepAlive_ = this->keep_alive();
      auto length = this->content_length();
      c_.contentLength_ = length ? *length : 0;
      // An interim 1xx such as 100 leaves the pending request at the front, because its final
      // answer is still to come. A final status or a 101 retires that request, and an empty queue
      // is allowed.
      if (status >= 200 || status == 101) {
        if (!c_.requests_.empty()) c_.requests_.pop_front();
      }
      if (status == 101) {
        std::string_view upgradeValue, connectionValue, acceptValue;
        // A later header of the same name overwrites an earlier one in these views, so the last
        // Upgrade, Connection and Accept count. The views point into stored entries and are used
        // only under the lock.
        for (auto& [name, value] : *c_.headers_) {
          if (EqualsNoCase(name, "Upgrade")) upgradeValue = value;
          if (EqualsNoCase(name, "Connection")) connectionValue = value;
          if (EqualsNoCase(name, "Sec-WebSocket-Accept")) acceptValue = value;
        }
        // A 101 that upgrades to anything other than websocket is reported as HUT_UNKNOWN with no
        // check at all.
        if (HasToken(upgradeValue, "websocket")) {
          // RFC 6455 4.1: the client fails a handshake whose answer does not prove that
          // the server read this very request.
          if (webSocketKey_.empty() || !HasToken(connectionValue, "upgrade") ||
              acceptValue != ExpectedAccept(webSocketKey_)) {
            Fail(ec, "WebSocket handshake answer does not match the request");
            // Returning here skips onHeadersComplete and leaves both upgradeType_ and upgrade_
            // unchanged.
            return;
          }
          upgrade = HUT_WEB_SOCKET;
        } else {
          upgrade = HUT_UNKNOWN;
        }
      } else if (EqualsNoCase(method_, "CONNECT") && status / 100 == 2) {
        upgrade = HUT_HTTP_TUNNEL;
      }
      c_.upgradeType_ = upgrade;
    }
    upgrade_ = upgrade;
    // HPR_SKIP_BODY still lets Beast frame the body, but it silences onBody through skipBody_.
    // Chunk header and chunk complete events keep firing.
    if (auto fn = L().onHeadersComplete.load()) {
      En_HP_HttpParseResult result = fn(H(), c_.id_);
      if (result == HPR_ERROR) {
        Fail(ec, "headers refused by the listener");
      } else if (result == HPR_SKIP_BODY) {
        skipBody_ = true;
      }
    }
  }

  // Nothing is needed here, because body bytes reach the listener piece by piece through
  // on_body_impl.
  void on_body_init_impl(boost::optional<std::uint64_t> const&, error_code&) override {}

  // Reports every byte as consumed even when the listener refused, since the error set in ec is
  // what stops Beast.
  std::size_t on_body_impl(boost::beast::string_view body, error_code& ec) override {
    FireBody(body, ec);
    return body.size();
  }

  void on_chunk_header_impl(std::uint64_t size, boost::beast::string_view,
                            error_code& ec) override {
    // A new chunk header means the previous chunk has ended, so its onChunkComplete fires first;
    // if that is refused, the new header's event is not fired. The final zero-size chunk also
    // arrives here, with length 0.
    if (inChunk_ && !FireChunkComplete(ec)) return;
    inChunk_ = true;
    if (auto fn = L().onChunkHeader.load()) {
      // The listener takes an int, so larger sizes are clamped; a 5 GiB chunk is reported as
      // 2147483647.
      int length = size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
      if (fn(H(), c_.id_, length) == HPR_ERROR) Fail(ec, "chunk refused by the listener");
    }
  }

  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                 error_code& ec) override {
    FireBody(body, ec);
    return body.size();
  }

  void on_finish_impl(error_code& ec) override {
    // Closes the last open chunk, the zero-size one of a chunked body, before onMessageComplete
    // fires.
    if (inChunk_) {
      inChunk_ = false;
      if (!FireChunkComplete(ec)) return;
    }
    if (auto fn = L().onMessageComplete.load()) {
      if (fn(H(), c_.id_) == HPR_ERROR) Fail(ec, "message refused by the listener");
    }
  }

  void FireBody(boost::beast::string_view body, error_code& ec) {
    // Empty pieces are never reported, and once the listener has asked to skip the body no piece
    // is.
    if (skipBody_ || body.empty()) return;
    if (auto fn = L().onBody.load()) {
      if (fn(H(), c_.id_, reinterpret_cast<const BYTE*>(body.data()),
             static_cast<int>(body.size())) == HPR_ERROR) {
        Fail(ec, "body refused by the listener");
      }
    }
  }

  // Returns false when the listener refused, so its callers fire no further event for this step.
  bool FireChunkComplete(error_code& ec) {
    if (auto fn = L().onChunkComplete.load()) {
      if (fn(H(), c_.id_) == HPR_ERROR) {
        Fail(ec, "chunk refused by the listener");
        return false;
      }
    }
    return true;
  }

  Connection& c_;
  std::string method_;
  std::string webSocketKey_;
  std::string failure_;
  // Mirrors the connection's upgradeType_, so Upgrade() can read it without the lock.
  En_HP_HttpUpgradeType upgrade_ = HUT_NONE;
  // Status of the current response; it is 0 until the status line has been parsed.
  int responseStatus_ = 0;
  bool skipBody_ = false;
  // True from a chunk header until the event that closes that chunk, either the next chunk header
  // or on_finish_impl.
  bool inChunk_ = false;
};

}  // namespace hpsocket4c
