// The window toolkit's application object: made first thing on the main
// thread, before any box or window, and alive until the program ends.
#pragma once

#include <memory>

class QApplication;

namespace platform::ui {

class Application {
 public:
  // Called when the window system named cannot be reached (the toolkit would
  // abort with its own text); when it returns, the process aborts.
  using CannotStart = void (*)();

  // `argc` must outlive the object, as Qt keeps a reference to it.
  Application(int& argc, char** argv, CannotStart cannotStart = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop (RunEventLoop, below).
  int Run();

 private:
  std::unique_ptr<QApplication> app_;
};

// The event loop ends when the last window has closed, unless an end has been
// decided first (platform/process_halt.h): then it runs on, so that the thread
// carrying out the end can show its box here, until that thread ends the
// process. The close and the decision are ordered: a decision after the close
// carries nothing out. Application turns the rule on; a test with a toolkit
// application of its own turns it on and, when done, off.
void EndLoopWithLastWindow(bool on = true);
int RunEventLoop();

// True when the environment or the command line names a window system for
// the toolkit: DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or "-platform".
bool WindowSystemNamed(int argc, char** argv);

// False on a platform that draws nowhere (offscreen, minimal): a window or a
// box there is seen by nobody and a box would wait for ever.
bool WindowsCanBeSeen();

}  // namespace platform::ui
