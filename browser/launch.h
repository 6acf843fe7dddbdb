// Starting the browser for a launch: profile folder, extensions, command line
// and process, then the wait for its debugging port's owner.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "browser/launch_types.h"

namespace browser {

// Starts the browser with a debugging port: false when the port is outside 1
// to 65535 or owned by a process, the program file is missing, a running
// browser holds the profile folder, the folder cannot be made, or the start
// fails. After a start `processId` (when given) gets the port owner's id,
// polled 30 times 100 ms apart, 0 when none was seen; the start still counts.
bool LaunchBrowser(std::string_view browserPath, int32_t port, std::string_view profileFolder,
                   bool clearProfile, std::string_view templateFolder, LaunchOptions& options,
                   std::string_view extraSwitches, int32_t* processId, const ProxySettings& proxy,
                   const std::vector<ExtensionFolder>& extensions, bool kestromPack,
                   bool userScriptPack, int32_t launchMethod, bool cascadeWindows);

}  // namespace browser
