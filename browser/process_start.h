// Starting the browser's process. The program path is executed whole, never
// split; the arguments come from SplitCommandLine. The process leads a session
// and process group of its own, reads /dev/null and writes nowhere; a detached
// waiter thread reaps it when it ends. Nothing here signals it. Texts are code
// page 936.
#pragma once

#include <cstdint>
#include <string_view>

namespace browser {

// The one start routine: `program` with the arguments of `commandLine`, in
// `workingFolder` (empty: ours). The process id, 0 when it could not start.
int32_t StartDetachedProcess(std::string_view program, std::string_view commandLine,
                             std::string_view workingFolder);

// Starts without waiting; an empty working folder is the program's own folder.
int32_t StartProcess(std::string_view program, std::string_view commandLine,
                     std::string_view workingFolder);

// The start "through the shell with elevation". Linux has no such start: the
// program starts plainly, as the user.
int32_t ShellStart(std::string_view program, std::string_view parameters);

}  // namespace browser
