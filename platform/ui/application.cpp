#include "platform/ui/application.h"

#include <QApplication>

#include "platform/ui/program_font.h"

namespace platform::ui {

Application::Application(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  // Message boxes shown before the window read Chinese too.
  QApplication::setFont(detail::ProgramFont());
}

Application::~Application() = default;

int Application::Run() {
  return QApplication::exec();
}

}  // namespace platform::ui
