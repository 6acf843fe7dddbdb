// A link of the window opens its web address through the desktop's
// xdg-open, which gets our standard output and error and nothing else of
// ours: a browser it starts holds none of the program's connections.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/control_names.h"
#include "app/settings.h"
#include "app/window_layout.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_.empty())
      unsetenv(name_);
    else
      setenv(name_, old_.c_str(), 1);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string old_;
};

void Click(QWidget* widget) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

TEST(WindowLink, OpensItsAddressThroughXdgOpenThatHoldsNothingElseOfOurs) {
  const testsupport::TempDir bin("qvk-link-bin"), records("qvk-link-record");
  // The stand-in records its arguments and, first, the descriptors it got.
  ASSERT_NO_THROW(fs::create_symlink(QVK_ARGV_RECORDER, bin.Path() / "xdg-open"));
  const ScopedVariable path("PATH", bin.Path().string());
  const ScopedVariable argvRecord("QVK_ARGV_RECORD", records.Sub("argv"));
  const ScopedVariable fdRecord("QVK_FD_RECORD", records.Sub("fds"));

  const testsupport::OpenDescriptors ours(records.Path() / "a file of ours");
  ASSERT_TRUE(ours.Opened());

  platform::ui::Window window(MainWindowSpec(), MainWindowControls(Settings{}));
  window.SetLinkTarget(kTutorialLink1, "https://example.test/tutorial?a=1&b=2");
  QLabel* link = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!link) link = top->findChild<QLabel*>(platform::ui::detail::ToQString(kTutorialLink1));
  ASSERT_NE(link, nullptr);
  Click(link);

  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!testsupport::ReadWholeFile(records.Sub("argv")).ends_with("b=2\n") &&
         std::chrono::steady_clock::now() < due)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testsupport::ReadWholeFile(records.Sub("argv")),
            "xdg-open\nhttps://example.test/tutorial?a=1&b=2\n");
  EXPECT_EQ(testsupport::ReadWholeFile(records.Sub("fds")), "0\n1\n2\n");
}

}  // namespace
}  // namespace app
