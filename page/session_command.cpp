/*
 * Writes the opening of one command, putting "sessionId" before "method" or after it as `place`
 * asks, then the params. The object is left open for the core to finish.
 */
#include "page/session_command.h"

#include "foundation/json/json_writer.h"
#include "page/message_writer.h"

namespace page {

void BeginSessionCommand(MessageWriter& message, std::string_view sessionId,
                         std::string_view method, const ParamsWriter& params,
                         SessionIdPlace place) {
  if (place == SessionIdPlace::kAfterMethod) {
    message.Begin(method);
    message.SessionId(sessionId);
  } else {
    message.Restart();
    foundation::JsonWriter& writer = message.Writer();
    writer.StartObject();
    message.SessionId(sessionId);
    writer.Key("method");
    writer.String(method);
  }
  if (params) params(message.Writer());
}

}  // namespace page
