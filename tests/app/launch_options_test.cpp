// The command line the application starts the browser with.
#include <gtest/gtest.h>

#include "app/launch_chain.h"
#include "app/program_folder.h"
#include "app/settings.h"
#include "browser/command_line.h"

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

}  // namespace
}  // namespace app
