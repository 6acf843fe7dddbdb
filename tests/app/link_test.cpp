// A link of the window opens its web address through the desktop's
// xdg-open, which gets nothing of ours: a browser it starts holds none of the
// program's connections, files or output.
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
#include "app/main_window.h"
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

QLabel* TutorialLink() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* link = top->findChild<QLabel*>(platform::ui::detail::ToQString(kTutorialLink1)))
      return link;
  return nullptr;
}

class WindowLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ours_.Opened());
    ConnectTutorialLinks(window_, kAddress);
  }

  static constexpr char kAddress[] = "https://example.test/tutorial?a=1&b=2";
  const testsupport::TempDir bin_{"qvk-link-bin"}, records_{"qvk-link-record"};
  // The stand-ins record their arguments and, first, the descriptors they got.
  const ScopedVariable argvRecord_{"QVK_ARGV_RECORD", records_.Sub("argv")};
  const ScopedVariable fdRecord_{"QVK_FD_RECORD", records_.Sub("fds")};
  const testsupport::OpenDescriptors ours_{records_.Path() / "a file of ours"};
  platform::ui::Window window_{MainWindowSpec(), MainWindowControls(Settings{})};
};

TEST_F(WindowLink, OpensItsAddressThroughXdgOpenThatGetsNothingOfOurs) {
  ASSERT_NO_THROW(fs::create_symlink(QVK_ARGV_RECORDER, bin_.Path() / "xdg-open"));
  const ScopedVariable path("PATH", bin_.Path().string());
  ASSERT_NE(TutorialLink(), nullptr);
  Click(TutorialLink());

  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!testsupport::ReadWholeFile(records_.Sub("argv")).ends_with("b=2\n") &&
         std::chrono::steady_clock::now() < due)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testsupport::ReadWholeFile(records_.Sub("argv")),
            "xdg-open\nhttps://example.test/tutorial?a=1&b=2\n");
  // Not even our output: a browser it starts would hold it after our end.
  EXPECT_EQ(testsupport::ReadWholeFile(records_.Sub("fds")),
            "0 /dev/null\n1 /dev/null\n2 /dev/null\n");
}

// Without xdg-open nothing else opens the link (the toolkit's opener would
// start $BROWSER with every descriptor we hold); the log says why.
TEST_F(WindowLink, WithoutXdgOpenNothingStartsAndTheLogSaysWhy) {
  const ScopedVariable path("PATH", bin_.Path().string());
  const ScopedVariable browser("BROWSER", QVK_ARGV_RECORDER);
  ASSERT_NE(TutorialLink(), nullptr);
  Click(TutorialLink());

  const std::string log = window_.Text(kLogBox);
  EXPECT_NE(log.find("链接无法打开（找不到 xdg-open，请安装 xdg-utils）：" + std::string(kAddress)),
            std::string::npos)
      << log;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(records_.Sub("argv")));
  EXPECT_FALSE(fs::exists(records_.Sub("fds")));
}

}  // namespace
}  // namespace app
