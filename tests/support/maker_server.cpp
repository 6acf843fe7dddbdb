#include "tests/support/maker_server.h"

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/test_ca.h"
#include "tests/support/tls_front.h"

namespace testsupport {

// Owns the authority, the backend and the front; `front` stays null when no certificate could be
// issued or the backend has no port.
struct MakerServer::State {
  TestCa ca;
  TestHttpServer backend;
  std::unique_ptr<TlsFront> front;
  mutable std::mutex mutex;
  std::map<MakerRequest, HttpReply> answers;                              // mutex
  std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first;  // mutex
};

// Only these exact method and path pairs count: the GET path ends in "/" and the POST path does
// not. For example, a POST with body "type=tongbudata&x=1" is kUpload, while a POST with an
// unknown type is kOther.
MakerRequest KindOfMakerRequest(const HttpRequestSeen& request) {
  if (request.method == "GET" && request.path == "/pzt/updatebytolvaren/") {
    return MakerRequest::kUpdate;
  }
  if (request.method != "POST" || request.path != "/pzt/updatebytolvaren") {
    return MakerRequest::kOther;
  }
  const std::string type = FormField(request.body, "type");
  if (type == "addauthorlianmeng") return MakerRequest::kRegistration;
  if (type == "getauthorlianmeng") return MakerRequest::kAllianceList;
  if (type == "tongbudata") return MakerRequest::kUpload;
  return MakerRequest::kOther;
}

// Splits on "&" and returns the first field that starts with `name` followed by "=". For
// "a=1&type=x" and "type", the first field fails and the second gives "x". A bare "type" with no
// "=" never matches because the field must be longer than the name. The loop ends once `start`
// passes the end of the body.
std::string FormField(std::string_view body, std::string_view name) {
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view field = body.substr(start, end - start);
    if (field.size() > name.size() && field.substr(0, name.size()) == name &&
        field[name.size()] == '=') {
      return std::string(field.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return {};
}

// Version and notice are inserted as given, without JSON escaping.
std::string UpdateAnswerText(std::string_view product, std::string_view version,
                             std::string_view notice) {
  const std::string p(product);
  return "<html><body>--" + p + "开始--{\"notify\":\"" + std::string(notice) + "\",\"version\":\"" +
         std::string(version) + "\"}--" + p + "结束--</body></html>";
}

// The defaults are in place before the handler is installed, so no request can find an empty
// table.
MakerServer::MakerServer() : state_(std::make_shared<State>()) {
  state_->answers[MakerRequest::kRegistration] = HttpReply::Text(200, "0");
  state_->answers[MakerRequest::kAllianceList] = HttpReply::Text(200, "[]");
  state_->answers[MakerRequest::kUpload] = HttpReply::Text(200, "ok");
  state_->answers[MakerRequest::kUpdate] =
      HttpReply::Text(200, UpdateAnswerText("Quorvik", "1.1.3", ""));
  // The backend lives inside State, so its handler holds only a weak pointer, because a strong one
  // would keep State alive from within itself. Once State is gone, requests get 503.
  std::weak_ptr<State> weak = state_;
  state_->backend.SetHandler([weak](const HttpRequestSeen& request) {
    const auto state = weak.lock();
    if (!state) return HttpReply::Text(503, "");
    // The handler is copied under the lock and called outside it, so a handler that calls
    // SetAnswer or SetHandler does not block on the same non-recursive mutex.
    std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first;
    {
      std::lock_guard lock(state->mutex);
      first = state->first;
    }
    if (first) {
      if (auto reply = first(request)) return *reply;
    }
    std::lock_guard lock(state->mutex);
    const auto found = state->answers.find(KindOfMakerRequest(request));
    return found != state->answers.end() ? found->second : HttpReply::Text(404, "");
  });
  // Without a certificate or a bound backend no front is made, and then Up() is false and Port()
  // is 0.
  const PemPair certificate = state_->ca.Issue({"IP:127.0.0.1", "DNS:localhost"});
  if (!certificate.certificate.empty() && state_->backend.Port() != 0) {
    state_->front = std::make_unique<TlsFront>(state_->backend.Port(), certificate);
  }
}

MakerServer::~MakerServer() = default;

bool MakerServer::Up() const {
  return !state_->ca.CertificatePem().empty() && state_->front && state_->front->Port() != 0;
}

std::uint16_t MakerServer::Port() const {
  return state_->front ? state_->front->Port() : 0;
}

std::string MakerServer::Host() const {
  return "127.0.0.1:" + std::to_string(Port());
}

std::string MakerServer::Url(std::string_view path) const {
  return "https://" + Host() + std::string(path);
}

const std::string& MakerServer::CaPem() const {
  return state_->ca.CertificatePem();
}

// The file is truncated first, and the result is the stream's state after the write.
bool MakerServer::WriteCaFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << CaPem();
  return static_cast<bool>(out);
}

// This also works for kOther, which then gets this reply instead of 404.
void MakerServer::SetAnswer(MakerRequest kind, HttpReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->answers[kind] = std::move(reply);
}

void MakerServer::SetUpdateAnswer(std::string_view version, std::string_view notice) {
  SetAnswer(MakerRequest::kUpdate,
            HttpReply::Text(200, UpdateAnswerText("Quorvik", version, notice)));
}

void MakerServer::SetHandler(
    std::function<std::optional<HttpReply>(const HttpRequestSeen&)> first) {
  std::lock_guard lock(state_->mutex);
  state_->first = std::move(first);
}

std::vector<HttpRequestSeen> MakerServer::Requests() const {
  return state_->backend.Requests();
}

std::vector<HttpRequestSeen> MakerServer::RequestsOf(MakerRequest kind) const {
  std::vector<HttpRequestSeen> requests;
  for (auto& request : Requests()) {
    if (KindOfMakerRequest(request) == kind) requests.push_back(std::move(request));
  }
  return requests;
}

// The count is checked before the deadline, so a count already reached returns true even with a
// time-out of 0. The poll runs every 20 ms.
bool MakerServer::WaitFor(MakerRequest kind, std::size_t count, int timeoutMs) const {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (RequestsOf(kind).size() < count) {
    if (std::chrono::steady_clock::now() >= due) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace testsupport
