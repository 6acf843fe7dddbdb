// Takes the frames the core sends in place of the agent, keeps them without
// their message id, and answers the commands that wait through a responder.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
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

  // The "id" member taken out, wherever the sender put it.
  static std::string WithoutId(const std::string& payload) {
    static const std::regex first(R"(^\{"id":\d+,)");
    static const std::regex last(R"(,"id":\d+\}$)");
    std::string text = std::regex_replace(payload, first, "{");
    return std::regex_replace(text, last, "}");
  }
  static int64_t IdOf(const std::string& payload) {
    static const std::regex id(R"("id":(\d+)[,}]$|^\{"id":(\d+),)");
    std::smatch match;
    if (!std::regex_search(payload, match, id)) return 0;
    return std::stoll(match[1].matched ? match[1].str() : match[2].str());
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> commands_;
  Responder responder_;
};

}  // namespace devtools::testing
