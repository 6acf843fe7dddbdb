// Starting the browser for a launch: profile folder, extensions, command line
// and process, then the wait for its debugging port's owner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/launch_types.h"

namespace browser {

// Why a launch failed, for the caller to tell its user.
enum class LaunchFailureCause {
  kNone,
  kCoreNotStarted,
  kBadPort,          // outside 1 to 65535
  kStartUrlRefused,  // the start address `path` would reach the browser as a switch
  kNoBrowserPath,    // no page listed and no program to start
  kProgramMissing,   // `path`
  kPortTaken,        // another process holds `port`: `portOwner`, 0 when it cannot be told
  kProfileHeld,      // a running browser holds the profile folder `path`
  kProfileNotMade,   // the profile folder `path` could not be emptied or made
  kStartFailed,      // the program `path` could not be started
  kEndedBeforePort,  // it ended (`waitStatus`) before its port listed a page
  kNoPageInTime,     // it runs, but its port listed no page within the time-out
  kCutShort,         // the calling thread's waits ended (the window was closed) meanwhile
};

struct LaunchFailure {
  LaunchFailureCause cause = LaunchFailureCause::kNone;
  int32_t port = 0;
  int32_t portOwner = 0;
  std::string path{};
  int waitStatus = 0;
  // kEndedBeforePort, kNoPageInTime: the last lines it wrote to standard
  // error, as written.
  std::vector<std::string> lastErrorLines{};
};

// The cause of the calling thread's last LaunchOrAttach or LaunchBrowser that
// failed; kNone after one that succeeded.
LaunchFailure LastLaunchFailure();

// When the calling thread's last launch started a browser but not the keeper
// of its standard error, the error of the keeper's start: what the browser or
// a launcher script in front of it writes there after the program's end then
// fails, and may end it. 0 otherwise.
int LastLaunchKeeperError();

// Starts the browser with a debugging port: false when the port is outside 1
// to 65535 or held by any socket (its owner known or not), the start address
// would read as a switch (led by "-"), the program file is missing, a running browser holds the
// profile folder, the folder cannot be made, or the start fails. After a start `processId` (when
// given) gets the port owner's id, polled 30 times 100 ms apart, 0 when none was seen; the start
// still counts.
bool LaunchBrowser(std::string_view browserPath, int32_t port, std::string_view profileFolder,
                   bool clearProfile, std::string_view templateFolder, LaunchOptions& options,
                   std::string_view extraSwitches, int32_t* processId, const ProxySettings& proxy,
                   const std::vector<ExtensionFolder>& extensions, bool kestromPack,
                   bool userScriptPack, int32_t launchMethod, bool cascadeWindows);

}  // namespace browser
