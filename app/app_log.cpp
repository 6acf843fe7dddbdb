#include "app/app_log.h"

#include <string>

#include "app/control_names.h"
#include "app/formatting.h"
#include "platform/process_halt.h"
#include "platform/ui/ui_bridge.h"
#include "platform/ui/window.h"

namespace app {

void AppendLog(std::string_view message) {
  // Once an end is decided only its own thread adds a line: the window
  // thread too leaves the log as the decision found it.
  if (!platform::MayProceed()) return;
  std::string line = LogLineText(platform::Now(), message);
  // The window thread appends at once; every other thread queues the whole
  // line, and one thread's queued lines run in order.
  if (auto* window = platform::ui::CurrentWindow()) {
    window->AppendText(kLogBox, line);
    return;
  }
  platform::ui::UiPost(
      [line = std::move(line)](platform::ui::Window& window) { window.AppendText(kLogBox, line); });
}

}  // namespace app
