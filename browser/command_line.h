// The browser's command line: the switches text a launch builds, the one
// tokenizer that turns it into arguments, and the numbering of cascaded
// windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/launch_types.h"

namespace browser {

// Everything after the program path, each switch led by a blank:
// --load-extension (when `extensionFolders` is not empty), the port, the
// profile folder, the options' switches, window position and size, the extra
// switches and the start address; trailing blanks cut. Writes back into
// `options` the window position when it cascades or replaces 99999, and
// "about:blank" for an empty start address. Quoted values are escaped so that
// SplitCommandLine gives each back whole; the launch refuses a start address
// that ReadsAsSwitch, which would be written as its own argument.
std::string BuildLaunchSwitches(int32_t port, std::string_view profileFolder,
                                LaunchOptions& options, std::string_view extraSwitches,
                                const std::vector<std::string>& extensionFolders, bool cascade);

// Whether the browser would take the argument as a switch: Chromium trims its
// ASCII white space and takes one led by "-" as a switch. An argument "--"
// does not help: Debian's launcher script drops it before Chromium sees it.
bool ReadsAsSwitch(std::string_view argument);

// Splits a command line into arguments by the Windows C runtime's rules:
// blanks and tabs separate; double quotes group and vanish; "" inside quotes is
// a literal quote; 2n backslashes before a quote give n backslashes, 2n+1 give
// n and a literal quote; other backslashes stay.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The next window number, 1 to 60 and then 1 again, as one atomic step on the
// process-wide counter (or on `counter`).
int32_t NextCascadeIndex();
int32_t NextCascadeIndex(std::atomic<int32_t>& counter);

}  // namespace browser
