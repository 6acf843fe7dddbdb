/*
 * Turns port texts into numbers and picks the text for the port field, keeping a picked port in
 * port.ini in the program's folder.
 */
#include "app/debug_port.h"

#include <limits>

#include "app/program_folder.h"
#include "devtools/debug_port.h"
#include "devtools/message_kind.h"
#include "foundation/utilities.h"
#include "platform/ini_file.h"

namespace app {

int32_t PortFromText(std::string_view text) {
  const int64_t value = devtools::LeadingInt64(text);
  // A value outside int32_t gives 0 instead of a truncated port, so "99999999999" counts as no
  // port.
  return value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()
             ? 0
             : static_cast<int32_t>(value);
}

std::string DebugPortFieldText(std::string fieldText) {
  const std::string file = ProgramPath(kPortFile);
  // The saved port is read only when the field is empty; a saved text of 0 or below is dropped,
  // and a new port is picked and written over it.
  if (fieldText.empty() && foundation::FileExists(file)) {
    std::string saved = platform::ReadIniText(file, kPortSection, kPortKey);
    if (PortFromText(saved) > 0) fieldText = std::move(saved);
  }
  if (fieldText.empty()) {
    // Only a newly picked port is saved; the field's own text is returned without being written.
    fieldText = std::to_string(devtools::PickFreeDebugPort());
    platform::WriteIniText(file, kPortSection, kPortKey, fieldText);
  }
  return fieldText;
}

}  // namespace app
