// The app tests' window toolkit: one offscreen QApplication on the test's main
// thread, made before the first test and gone after the last.
#pragma once

#include <chrono>
#include <functional>

namespace apptest {

// Runs the window thread's events until `done` holds or `timeoutMs` pass;
// the last answer of `done`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace apptest
