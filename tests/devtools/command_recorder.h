// Takes the frames the core sends in place of the agent, keeps them without
// their message id, and answers the commands that wait through a responder.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/dispatcher.h"
#include "devtools/message_kind.h"
#include "devtools/transport.h"

namespace devtools::testing {

class CommandRecorder {
 public:
  // Gives the "result" member's JSON for a command without its id, or nothing
  // to leave it unanswered.
  using Responder = std::function<std::optional<std::string>(const std::string& command)>;

  explicit CommandRecorder(Responder responder = EmptyResult) : responder_(std::move(responder)) {
    detail::SetFrameSinkForTesting([this](int32_t, std::string_view payload) {
      std::string command = WithoutId(std::string(payload));
      const int64_t id = IdOf(std::string(payload));
      std::optional<std::string> result;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
        result = responder_(command);
      }
      changed_.notify_all();
      // Answered as the dispatcher would: the row exists before the frame
      // leaves, so the reply is found even before the sender waits.
      if (result && id > 0) {
        HandOverReply(id, std::make_unique<HeapBlock>("{\"id\":" + std::to_string(id) +
                                                      ",\"result\":" + *result + "}"));
      }
      return true;
    });
  }
  ~CommandRecorder() { detail::SetFrameSinkForTesting(nullptr); }

  static std::optional<std::string> EmptyResult(const std::string&) { return "{}"; }

  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return commands_.size() >= count; });
  }

  // The "id" member taken out, wherever the sender put it: first or last.
  static std::string WithoutId(const std::string& payload) {
    std::string text = payload;
    if (size_t length = LeadingIdLength(text)) text.replace(0, length, "{");
    const size_t start = TrailingIdStart(text);
    if (start != std::string::npos && start > 0 && text[start - 1] == ',' && text.back() == '}')
      text.replace(start - 1, std::string::npos, "}");
    return text;
  }
  static int64_t IdOf(const std::string& payload) {
    if (size_t length = LeadingIdLength(payload))
      return std::stoll(payload.substr(kLeadingId.size(), length - kLeadingId.size() - 1));
    const size_t start = TrailingIdStart(payload);
    if (start == std::string::npos || (payload.back() != ',' && payload.back() != '}')) return 0;
    const size_t digits = start + kIdKey.size();
    return std::stoll(payload.substr(digits, payload.size() - 1 - digits));
  }

 private:
  // Scanned by hand: <regex> costs more to build under the sanitizers than
  // the rest of a test file.
  static constexpr std::string_view kIdKey = "\"id\":";
  static constexpr std::string_view kLeadingId = "{\"id\":";

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // The length of {"id":N, opening the text, or 0.
  static size_t LeadingIdLength(std::string_view text) {
    if (!text.starts_with(kLeadingId)) return 0;
    size_t end = kLeadingId.size();
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end > kLeadingId.size() && end < text.size() && text[end] == ',' ? end + 1 : 0;
  }
  // Where "id":N starts when only one character follows it at the end, or npos.
  static size_t TrailingIdStart(std::string_view text) {
    if (text.size() < 2) return std::string::npos;
    size_t digits = text.size() - 1;
    while (digits > 0 && IsDigit(text[digits - 1])) --digits;
    if (digits == text.size() - 1 || digits < kIdKey.size() ||
        text.substr(digits - kIdKey.size(), kIdKey.size()) != kIdKey)
      return std::string::npos;
    return digits - kIdKey.size();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> commands_;
  Responder responder_;
};

}  // namespace devtools::testing
