// The window toolkit's application object: made first thing on the main
// thread, before any box or window, and alive until the program ends.
#pragma once

#include <memory>

class QApplication;

namespace platform::ui {

class Application {
 public:
  // `argc` must outlive the object, as Qt keeps a reference to it.
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until the last window has closed.
  int Run();

 private:
  std::unique_ptr<QApplication> app_;
};

}  // namespace platform::ui
