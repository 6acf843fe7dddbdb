#include "page/command_document.h"

#include "foundation/json/json_document.h"

namespace page {

void MakeCommandDocument(foundation::JsonDocument& command, std::string_view method,
                         std::string_view sessionId, SessionIdPlace place) {
  command.Create();
  command.SetObject();
  const auto addSession = [&] {
    if (!sessionId.empty()) command.AddMemberString("sessionId", sessionId, command.GetAllocator());
  };
  // Member order follows `place`, and an empty session id adds no member in either place.
  if (place == SessionIdPlace::kFirst) addSession();
  command.AddMemberString("method", method, command.GetAllocator());
  if (place == SessionIdPlace::kAfterMethod) addSession();
}

}  // namespace page
