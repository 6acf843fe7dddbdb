// The end of the process. Threads that nobody stops (launch, work loop,
// downloads, the run clock) may still run when the program ends, so the
// process does not unwind its globals under them: it flushes its output and
// leaves at once.
#pragma once

#include <functional>

namespace app {

// Ends the process with `code`; returns only while a test's seam is set.
void EndProcess(int code);

// Tests: while set, EndProcess hands the code to `seam` and returns.
void SetProcessEndSeam(std::function<void(int code)> seam);

}  // namespace app
