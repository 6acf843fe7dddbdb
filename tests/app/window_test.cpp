#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <mutex>
#include <vector>

#include "app/app_threads.h"
#include "app/control_names.h"
#include "app/debug_port.h"
#include "app/program_folder.h"
#include "devtools/chrome_path.h"
#include "devtools/core.h"
#include "platform/ini_file.h"
#include "tests/app/qt_application.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

using platform::ui::Window;

QWidget* TopWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QStringLiteral("Quorvik")) return top;
  return nullptr;
}

template <typename T>
T* Control(const char16_t* name) {
  QWidget* top = TopWindow();
  return top ? top->findChild<T*>(QString::fromUtf16(name)) : nullptr;
}

class WindowMain : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(folder_.Path().string());
    ASSERT_TRUE(platform::WriteIniText(folder_.Sub("Secret Notify.ini"), "Secret Notify", "Notify",
                                       "今日公告"));
    SetThreadStartSeam([this](std::string_view entry) {
      std::lock_guard lock(mutex_);
      started_.emplace_back(entry);
      return entry == kRunClockThread;
    });
    window_ = LoadMainWindow();
  }
  void TearDown() override {
    window_.reset();
    SetThreadStartSeam({});
    SetProgramFolder({});
  }

  testsupport::TempDir folder_{"qvk-window"};
  std::mutex mutex_;
  std::vector<std::string> started_;
  std::unique_ptr<Window> window_;
};

TEST_F(WindowMain, CreatedHandlerFillsTheWindowAndStartsTheCore) {
  Window& w = *window_;
  EXPECT_EQ(w.Title(), "Quorvik");
  ASSERT_NE(TopWindow(), nullptr);
  EXPECT_EQ(TopWindow()->geometry(), QRect(50, 50, 1278, 733));
  EXPECT_EQ(w.Text(kVersionLabel), "V1.1.3");
  EXPECT_EQ(w.Text(kBrowserPathField), devtools::FindChromePath());

  const std::string port = w.Text(kPortField);
  EXPECT_GT(PortFromText(port), 0) << port;
  EXPECT_EQ(platform::ReadIniText(folder_.Sub("port.ini"), kPortSection, kPortKey), port);

  const std::string help = w.Text(kHelpBox);
  size_t lines = 0;
  for (size_t at = 0; (at = help.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 8u);
  EXPECT_EQ(help.rfind("1、软件需要谷歌浏览器的支持", 0), 0u);
  EXPECT_NE(help.find("\r\n8、软件由Merovan公益维护。\r\n"), std::string::npos);

  const std::string log = w.Text(kLogBox);
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
  EXPECT_NE(log.find(">>今日公告\r\n"), std::string::npos) << log;

  EXPECT_EQ(w.TimerPeriod(kStatisticsTimer), 0);
  EXPECT_EQ(w.TimerPeriod(kDateTimer), 1000);
  EXPECT_EQ(w.TimerPeriod(kSyncTimer), 1800000);
  EXPECT_EQ(w.TimerPeriod(kReloadTimer), 0);

  EXPECT_TRUE(devtools::gCoreStarted);
  EXPECT_GT(devtools::gAgentHandle.load(), 0);
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(started_, (std::vector<std::string>{"UpdateCheckThread", "AutoLaunchThread",
                                                  "RunClockThread"}));
  }

  EXPECT_EQ(w.Text(kRunClockLabel), "000天00时00分00秒");
  EXPECT_TRUE(apptest::PumpUntil([&] { return w.Text(kRunClockLabel) == "000天:00时:00分:01秒"; }))
      << w.Text(kRunClockLabel);

  w.Close();
  EXPECT_FALSE(devtools::gCoreStarted);
}

TEST_F(WindowMain, ControlsCarryTheirNamesTextsAndPlaces) {
  auto* tabs = Control<QTabWidget>(u"选择夹1");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->geometry(), QRect(552, 16, 720, 592));
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), QString::fromUtf16(u"基础"));
  EXPECT_EQ(tabs->tabText(3), QString::fromUtf16(u"我的"));

  const struct {
    const char16_t* name;
    const char16_t* text;
    QRect place;
  } buttons[] = {
      {u"按钮_启动连接浏览器", u"1.启动连接浏览器", {10, 19, 126, 30}},
      {u"按钮_打开网址", u"2.取控制标签页打开网址", {168, 19, 168, 30}},
      {u"按钮_取框架元素操作", u"3.取框架元素操作", {368, 19, 136, 30}},
      {u"刷新列表1", u"刷新", {8, 679, 104, 30}},
      {u"开始执行", u"开始执行", {120, 679, 104, 30}},
  };
  for (const auto& b : buttons) {
    auto* button = Control<QAbstractButton>(b.name);
    ASSERT_NE(button, nullptr) << QString::fromUtf16(b.name).toStdString();
    EXPECT_EQ(button->text(), QString::fromUtf16(b.text));
    EXPECT_EQ(button->geometry(), b.place);
  }

  auto* port = Control<QLineEdit>(u"编辑框_端口");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->geometry(), QRect(50, 74, 72, 21));
  auto* group = Control<QGroupBox>(u"分组框2");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), QString::fromUtf16(u"执行结果日志"));

  auto* records = Control<QTreeWidget>(u"超级列表框log");
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->columnCount(), 10);
  EXPECT_EQ(records->headerItem()->text(9), QString::fromUtf16(u"同步"));
  auto* clock = Control<QLabel>(u"标签_解析27");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->geometry(), QRect(1104, 664, 160, 32));
  EXPECT_EQ(clock->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace app
