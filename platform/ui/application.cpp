#include "platform/ui/application.h"

#include <stdlib.h>

#include <QApplication>
#include <string_view>

#include "platform/process_halt.h"
#include "platform/ui/program_font.h"

namespace platform::ui {
namespace {

Application::CannotStart gCannotStart = nullptr;
QtMessageHandler gToolkitHandler = nullptr;

// Only while the application object is made: a fatal message then means the
// window system could not be reached. Its text (which suggests reinstalling)
// gives way to the program's own; the warnings before it name the cause.
void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && gCannotStart) gCannotStart();
  if (gToolkitHandler) gToolkitHandler(type, context, text);
}

bool Named(const char* variable) {
  const char* value = getenv(variable);
  return value && *value;
}

}  // namespace

Application::Application(int& argc, char** argv, CannotStart cannotStart) {
  gCannotStart = cannotStart;
  gToolkitHandler = qInstallMessageHandler(OnToolkitMessage);
  app_ = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(gToolkitHandler);
  gCannotStart = nullptr;
  // Message boxes shown before the window read Chinese too.
  QApplication::setFont(detail::ProgramFont());
  EndLoopWithLastWindow();
}

Application::~Application() = default;

int Application::Run() {
  return RunEventLoop();
}

void EndLoopWithLastWindow() {
  // Once an end is decided, the thread carrying it out still shows its box on
  // the window thread and ends the process itself once the user has read it.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [] {
    if (!IsHalted()) QCoreApplication::exit(0);
  });
}

int RunEventLoop() {
  for (;;) {
    const int code = QApplication::exec();
    // The window closed just before a decision: the loop runs on for its box.
    if (!IsHalted() || IsHaltingThread()) return code;
  }
}

bool WindowSystemNamed(int argc, char** argv) {
  if (Named("DISPLAY") || Named("WAYLAND_DISPLAY") || Named("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "-platform" || option == "--platform") return true;
  }
  return false;
}

bool WindowsCanBeSeen() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace platform::ui
