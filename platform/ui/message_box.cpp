/*
 * Shows a message box by one of three routes: a test seam read under its lock, a box run directly
 * on the application's thread, or a box handed to the window thread through UiSend, which blocks
 * the caller until the box has run or been dropped. Show builds every real box and skips it once
 * the window is closed.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <mutex>
#include <string>

#include "platform/process_halt.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/ui_bridge.h"

namespace platform::ui {
namespace {

std::mutex gSeamLock;
MessageBoxSeam gSeam;  // gSeamLock

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

void Show(const std::string& text, MessageIcon icon, const std::string& title) {
  // After the user's close nothing more comes on screen: the program is ending.
  if (IsWindowClosed()) return;
  QMessageBox box(QtIcon(icon), detail::ToQString(title), detail::ToQString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool OnApplicationThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

void ShowMessageBox(std::string_view text, MessageIcon icon, std::string_view title) {
  MessageBoxSeam seam;
  {
    std::lock_guard lock(gSeamLock);
    // The seam is copied out so that it runs without the lock held; a seam that calls
    // SetMessageBoxSeam therefore does not block on the lock.
    seam = gSeam;
  }
  if (seam) {
    seam(text, icon);
    return;
  }
  if (!WindowsCanBeSeen()) return;
  // Show takes std::string. The task captures these copies by reference, which holds because
  // UiSend returns only after the task has run or was dropped.
  std::string ownText(text), ownTitle(title);
  if (OnApplicationThread()) {
    Show(ownText, icon, ownTitle);
    return;
  }
  UiSend([&](Window&) { Show(ownText, icon, ownTitle); });
}

void SetMessageBoxSeam(MessageBoxSeam seam) {
  std::lock_guard lock(gSeamLock);
  gSeam = std::move(seam);
}

}  // namespace platform::ui
