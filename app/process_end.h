// The end of the process. Threads that nobody stops (launch, work loop,
// downloads, the run clock) may still run when the program ends, so the
// process does not unwind its globals under them: it flushes its output and
// leaves at once.
#pragma once

#include <functional>
#include <string_view>

#include "platform/ui/message_box.h"

namespace app {

// Exit codes: 0 for a normal end (the window closed, an update fetched or
// started), 1 for every end at start that leaves the user without the program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailed = 1;

// Ends the process with `code`; returns only while a test's seam is set.
void EndProcess(int code);

// Tests: while set, EndProcess hands the code to `seam`, lifts the halt of
// an end at start (the threads it held leave their step refused) and returns.
void SetProcessEndSeam(std::function<void(int code)> seam);

// `message` (code page 936) as one line on standard error, in UTF-8 and after
// the program's name; line breaks inside become spaces.
void ReportOnStandardError(std::string_view message);

// An end at start that the user sees. From its first step no other thread
// of the program takes another (platform/process_halt.h); then the line on
// standard error, the same text in a message box on the window thread (where
// windows can be seen; the caller waits until it is closed), then
// EndProcess(code). Returns at once, carrying nothing out, when the user
// closed the window first (the program ends with 0) or another end came first.
void EndAtStart(std::string_view message, int code,
                platform::ui::MessageIcon icon = platform::ui::MessageIcon::kWarning);

}  // namespace app
