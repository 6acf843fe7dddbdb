// One command addressed to the page session or to one of its child sessions,
// written on a writer that the caller reuses for every session of a call.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace foundation {
class JsonWriter;
}  // namespace foundation

namespace page {

class MessageWriter;

// A setting's command and record (setting_commands.h).
struct SettingCommand;

// Writes the "params" member, key and object. An empty writer means the
// command has no "params".
using ParamsWriter = std::function<void(foundation::JsonWriter&)>;

// Where a child session's "sessionId" goes: the fan-out of page settings puts
// it first, the removal of a child's script after "method".
enum class SessionIdPlace { kFirst, kAfterMethod };

// Starts a new message and writes "sessionId" (when `sessionId` is not
// empty), "method" and the params. The object stays open: the core adds "id"
// and closes it.
void BeginSessionCommand(MessageWriter& message, std::string_view sessionId,
                         std::string_view method, const ParamsWriter& params,
                         SessionIdPlace place = SessionIdPlace::kFirst);

// What one pass of a fan-out gives the caller's routine.
struct SessionPass {
  std::size_t index = 0;       // 0: the page session; i: the i-th child of the snapshot
  std::string_view sessionId;  // empty for the page session
  int result = 0;              // the core's 0 (not sent), 1 (no reply), 2 (answered)
  const std::string& reply;    // the whole answer when `result` is 2
};

// Called after every pass; false stops the fan-out before the next session.
using PassRoutine = std::function<bool(const SessionPass& pass)>;

}  // namespace page
