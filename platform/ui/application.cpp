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

// The toolkit's note that XDG_RUNTIME_DIR is not set (as for root under a
// bare X server) asks nothing of the user: it takes a folder of its own. The
// program writes nothing to the terminal while it runs, and this stays out.
bool IsRuntimeFolderNote(QtMsgType type, const QString& text) {
  return type == QtWarningMsg &&
         text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// While the application object is made, a fatal message means the window
// system could not be reached. Its text (which suggests reinstalling) gives
// way to the program's own; the warnings before it name the cause.
void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && gCannotStart) gCannotStart();
  if (IsRuntimeFolderNote(type, text)) return;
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
  gCannotStart = nullptr;
  // Message boxes shown before the window read Chinese too.
  QApplication::setFont(detail::ProgramFont());
  EndLoopWithLastWindow();
}

Application::~Application() {
  app_.reset();
  qInstallMessageHandler(gToolkitHandler);
}

int Application::Run() {
  return RunEventLoop();
}

void EndLoopWithLastWindow(bool on) {
  static QMetaObject::Connection rule;
  QObject::disconnect(rule);
  if (!on) return;
  // Once an end is decided, the thread carrying it out still shows its box on
  // the window thread and ends the process itself once the user has read it.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  rule = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [] {
    if (CloseWindowUnlessEnding()) QCoreApplication::exit(0);
  });
}

int RunEventLoop() {
  return QApplication::exec();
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
