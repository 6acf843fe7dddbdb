#include "page/session_command.h"

#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace page {

void BeginSessionCommand(foundation::JsonWriter& writer, foundation::JsonStringBuffer& buffer,
                         std::string_view sessionId, std::string_view method,
                         const ParamsWriter& params, SessionIdPlace place) {
  buffer.Clear();
  writer.Reset(buffer);
  writer.StartObject();
  auto writeSession = [&] {
    if (sessionId.empty()) return;
    writer.Key("sessionId");
    writer.String(sessionId);
  };
  if (place == SessionIdPlace::kFirst) writeSession();
  writer.Key("method");
  writer.String(method);
  if (place == SessionIdPlace::kAfterMethod) writeSession();
  if (params) params(writer);
}

}  // namespace page
