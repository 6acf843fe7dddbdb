#include "platform/ui/application.h"

#include <QApplication>

namespace platform::ui {

Application::Application(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {}

Application::~Application() = default;

int Application::Run() {
  return QApplication::exec();
}

}  // namespace platform::ui
