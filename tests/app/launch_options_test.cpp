// The launch chain without a browser: the command line the application
// starts the browser with, and a start address that is missing.
#include <gtest/gtest.h>

#include "app/control_names.h"
#include "app/launch_chain.h"
#include "app/program_folder.h"
#include "app/settings.h"
#include "app/window_layout.h"
#include "browser/command_line.h"
#include "platform/ui/window.h"

namespace app {
namespace {

TEST(LaunchOptions, TheApplicationsCommandLine) {
  struct Case {
    const char* name;
    std::string extraSwitches;  // the setting
    std::string tail;
  };
  const Case cases[] = {
      {"no setting", "",
       " --disable-d3d11 --disable-legacy-window --disable-dwm-composition about:blank"},
      {"switches from the settings", "--headless=new --no-sandbox",
       " --disable-d3d11 --disable-legacy-window --disable-dwm-composition --headless=new"
       " --no-sandbox about:blank"},
  };
  SetProgramFolder("/opt/quorvik");
  const Settings saved = gSettings;
  for (const Case& c : cases) {
    gSettings.extraSwitches = c.extraSwitches;
    browser::LaunchOptions options = MakeLaunchOptions();
    EXPECT_EQ(ProfileFolderOfPort(31234), "/opt/quorvik/userdata31234");
    EXPECT_EQ(browser::BuildLaunchSwitches(31234, ProfileFolderOfPort(31234), options,
                                           DefaultExtraSwitches(), {}, false),
              " --remote-debugging-port=31234 --user-data-dir=\"/opt/quorvik/userdata31234\""
              " --user-agent=\"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"
              " (KHTML, like Gecko) Chrome/78.0.3904.70 Safari/537.36\""
              " --no-default-browser-check --no-first-run --lang=\"zh-cn\""
              " --window-position=1,1 --window-size=\"1024,768\"" +
                  c.tail)
        << c.name;
    // The launch writes the start address back; the next launch gets a new record.
    EXPECT_EQ(options.startUrl, "about:blank");
    EXPECT_EQ(MakeLaunchOptions().startUrl, "");
  }
  gSettings = saved;
  SetProgramFolder({});
}

// Nothing to open: the log names the setting, and the tab is left alone
// (without that check the chain went on to its bare failure lines).
TEST(ControlTabStart, AnEmptyStartAddressIsNamedAndNothingIsOpened) {
  platform::ui::Window window(MainWindowSpec(), MainWindowControls(Settings{}));
  window.SetText(kStartUrlField, "   ");
  OnOpenControlTabClicked();
  const std::string log = window.Text(kLogBox);
  EXPECT_NE(log.find("[Platform] StartUrl"), std::string::npos) << log;
  EXPECT_EQ(log.find("取控制标签页失败"), std::string::npos) << log;
  EXPECT_EQ(log.find("打开网址失败"), std::string::npos) << log;
}

}  // namespace
}  // namespace app
