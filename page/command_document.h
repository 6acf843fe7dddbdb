// Commands in the document form, for the operations whose messages are
// built as a JSON document: {"method":M}, with "sessionId" when one is given.
#pragma once

#include <string_view>

#include "page/session_command.h"

namespace foundation {
class JsonDocument;
}

namespace page {

// Replaces whatever `command` held.
void MakeCommandDocument(foundation::JsonDocument& command, std::string_view method,
                         std::string_view sessionId = {},
                         SessionIdPlace place = SessionIdPlace::kAfterMethod);

}  // namespace page
