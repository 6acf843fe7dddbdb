// Starting a process that outlives the program: a session and process group
// of its own, default signals, and of the program's descriptors only the ones
// it is given at 0 to 3, whatever the program, its libraries or its parent
// left open. Nothing here signals it.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <string>

namespace platform {

// The descriptors a started process gets, by number: its standard input,
// output and error, and a descriptor 3. -1: /dev/null for 0 to 2, nothing at 3.
inline constexpr int kGivenDescriptors = 4;
using GivenDescriptors = std::array<int, kGivenDescriptors>;

// Starts `program` (a path; with `searchPath`, a name looked up in PATH) with
// `argv` in `workingFolder` (empty: ours). 0 and *pid, or the error.
int StartDetached(const std::string& program, char* const argv[], const std::string& workingFolder,
                  const GivenDescriptors& given, pid_t* pid, bool searchPath = false);

// Reaps the process once it ends, on a thread of its own, so it leaves no
// zombie, and runs `ended` with its wait status there. SIGCHLD stays as the
// rest of the program has it.
void ReapWhenEnded(pid_t pid, std::function<void(int waitStatus)> ended = {});

}  // namespace platform
