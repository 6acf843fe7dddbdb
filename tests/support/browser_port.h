// A debugging port for a browser a test starts, directly or through the program.
#pragma once

namespace testsupport {

// A free port below the system's ephemeral range. A free port inside that range
// (the program's own choice, 30000 ... 40000, overlaps it) can become the local
// port of any outgoing connection before the browser binds it; Chromium then
// listens on [::1] alone and the test waits in vain. -1 when none was found.
int PickBrowserPort();

}  // namespace testsupport
