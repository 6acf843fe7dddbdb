// The main window as built: title, place and size, and every control with its
// kind, name, parent, design-time text and geometry.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/ui/window.h"

namespace app {

platform::ui::WindowSpec MainWindowSpec();

// The address fields start with the settings' start address.
std::vector<platform::ui::ControlSpec> MainWindowControls(const Settings& settings);

}  // namespace app
