#include "browser/command_line.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace browser {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kDesktopAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/78.0.3904.70 Safari/537.36";

// The options the application launches with.
LaunchOptions ApplicationOptions() {
  LaunchOptions options;
  options.userAgent = kDesktopAgent;
  options.language = "zh-cn";
  options.windowX = 1;
  options.windowY = 1;
  options.windowWidth = 1024;
  options.windowHeight = 768;
  return options;
}

TEST(CommandLine, ApplicationLaunchIsExact) {
  LaunchOptions options = ApplicationOptions();
  const std::string switches = BuildLaunchSwitches(
      31234, "/opt/quorvik/userdata31234", options,
      "--disable-d3d11 --disable-legacy-window --disable-dwm-composition", {}, false);
  EXPECT_EQ(switches,
            " --remote-debugging-port=31234 --user-data-dir=\"/opt/quorvik/userdata31234\""
            " --user-agent=\"" +
                std::string(kDesktopAgent) +
                "\" --no-default-browser-check --no-first-run --lang=\"zh-cn\""
                " --window-position=1,1 --window-size=\"1024,768\""
                " --disable-d3d11 --disable-legacy-window --disable-dwm-composition about:blank");
  EXPECT_EQ(options.startUrl, "about:blank");

  // The user agent stays one argument, its blanks and parentheses whole.
  const Args args = SplitCommandLine(switches);
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(args[0], "--remote-debugging-port=31234");
  EXPECT_EQ(args[1], "--user-data-dir=/opt/quorvik/userdata31234");
  EXPECT_EQ(args[2], "--user-agent=" + std::string(kDesktopAgent));
  EXPECT_EQ(args[5], "--lang=zh-cn");
  EXPECT_EQ(args[7], "--window-size=1024,768");
  EXPECT_EQ(args[11], "about:blank");
}

TEST(CommandLine, VariantsOfTheTail) {
  struct Case {
    const char* name;
    int32_t x, y, width, height;
    const char* extra;
    const char* tail;  // the text from the window position on
    int32_t writtenX, writtenY;
  };
  const Case cases[] = {
      {"99999 with 5 stands for 0", 99999, 5, 0, 0, "", " --window-position=0,5 about:blank", 0, 5},
      {"99999 with 0 stays", 99999, 0, 0, 0, "", " --window-position=99999,0 about:blank", 99999,
       0},
      {"both 99999", 99999, 99999, 0, 0, "", " --window-position=0,0 about:blank", 0, 0},
      {"zero width: no size", 0, 0, 0, 768, "", " --window-position=0,0 about:blank", 0, 0},
      {"size", 3, 4, 800, 600, "", " --window-position=3,4 --window-size=\"800,600\" about:blank",
       3, 4},
      {"extras ending in a blank", 0, 0, 0, 0, "--a --b ",
       " --window-position=0,0 --a --b about:blank", 0, 0},
      {"extras led by a blank", 0, 0, 0, 0, " --a", " --window-position=0,0 --a about:blank", 0, 0},
  };
  for (const Case& c : cases) {
    LaunchOptions options;
    options.windowX = c.x;
    options.windowY = c.y;
    options.windowWidth = c.width;
    options.windowHeight = c.height;
    const std::string switches = BuildLaunchSwitches(9222, "/p", options, c.extra, {}, false);
    const std::string head =
        " --remote-debugging-port=9222 --user-data-dir=\"/p\" --no-default-browser-check"
        " --no-first-run";
    EXPECT_EQ(switches, head + c.tail) << c.name;
    EXPECT_EQ(options.windowX, c.writtenX) << c.name;
    EXPECT_EQ(options.windowY, c.writtenY) << c.name;
  }
}

TEST(CommandLine, EveryOptionInItsPlace) {
  LaunchOptions options;
  options.proxyServer = "127.0.0.1:8080";
  options.userAgent = "UA";
  options.startMaximized = 1;
  options.ignoreCertificateErrors = 1;
  options.keepDefaultBrowserCheck = 1;
  options.keepFirstRun = 1;
  options.noReferrers = 1;
  options.language = "en";
  options.disableJava = 1;
  options.disableImages = 1;
  options.disablePlugins = 1;
  options.incognito = 1;
  options.disableJavaScript = 1;
  options.disableWebSecurity = 1;
  options.startUrl = "http://127.0.0.1/start";
  EXPECT_EQ(BuildLaunchSwitches(1, "", options, "", {"/p/a", "/p/b"}, false),
            " --load-extension=\"/p/a,/p/b\" --remote-debugging-port=1 --user-data-dir=\"\""
            " --proxy-server=127.0.0.1:8080 --user-agent=\"UA\" --start-maximized"
            " --ignore-certificate-errors --no-referrers --lang=\"en\" --disable-java"
            " --disable-javascript --disable-images --blink-settings=imagesEnabled=false"
            " --disable-plugins --incognito --disable-web-security --window-position=0,0"
            " http://127.0.0.1/start");

  // A flag counts only as 1.
  LaunchOptions two;
  two.startMaximized = 2;
  two.keepFirstRun = 2;
  EXPECT_EQ(BuildLaunchSwitches(1, "/p", two, "", {}, false),
            " --remote-debugging-port=1 --user-data-dir=\"/p\" --no-default-browser-check"
            " --no-first-run --window-position=0,0 about:blank");
}

TEST(CommandLine, QuotedValuesCannotAddSwitches) {
  LaunchOptions options;
  options.userAgent = "A\" --evil \"B";
  options.startUrl = "http://x/?q=a b --evil";
  const Args args = SplitCommandLine(
      BuildLaunchSwitches(1, "/home/u/my \"profile\\", options, "", {"/p/x\\"}, false));
  EXPECT_EQ(args, (Args{"--load-extension=/p/x\\", "--remote-debugging-port=1",
                        "--user-data-dir=/home/u/my \"profile\\", "--user-agent=A\" --evil \"B",
                        "--no-default-browser-check", "--no-first-run", "--window-position=0,0",
                        "http://x/?q=a b --evil"}));
}

TEST(CommandLine, TokenizerFollowsTheCRuntimeRules) {
  struct Case {
    const char* line;
    Args args;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"a\"\"\"", {"a\""}},
      {"a\\\\b", {"a\\\\b"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"unclosed b", {"unclosed b"}},
      {"--user-agent=\"Mozilla/5.0 (X11; Linux)\" --x",
       {"--user-agent=Mozilla/5.0 (X11; Linux)", "--x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, CascadeCountsOneToSixtyAndAgain) {
  std::atomic<int32_t> counter{0};
  for (int32_t expected = 1; expected <= 60; ++expected)
    ASSERT_EQ(NextCascadeIndex(counter), expected);
  EXPECT_EQ(NextCascadeIndex(counter), 1);
  EXPECT_EQ(NextCascadeIndex(counter), 2);
}

TEST(CommandLine, CascadeStaysInRangeUnderConcurrency) {
  std::atomic<int32_t> counter{0};
  constexpr int kThreads = 8;
  constexpr int kCalls = 750;
  std::vector<std::vector<int32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) seen[t].push_back(NextCascadeIndex(counter));
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<int> counts(61, 0);
  for (const auto& values : seen)
    for (int32_t value : values) {
      ASSERT_GE(value, 1);
      ASSERT_LE(value, 60);
      ++counts[value];
    }
  // One step each: every window number is handed out equally often.
  for (int n = 1; n <= 60; ++n) EXPECT_EQ(counts[n], kThreads * kCalls / 60) << n;
}

TEST(CommandLine, CascadedWindowsWriteTheirPosition) {
  LaunchOptions first;
  LaunchOptions second;
  BuildLaunchSwitches(1, "/p", first, "", {}, true);
  const std::string switches = BuildLaunchSwitches(1, "/p", second, "", {}, true);
  EXPECT_EQ(first.windowX, first.windowY);
  EXPECT_EQ((first.windowX - 1) % 10, 0);
  EXPECT_EQ(second.windowX, first.windowX == 591 ? 1 : first.windowX + 10);
  EXPECT_NE(switches.find(" --window-position=" + std::to_string(second.windowX) + "," +
                          std::to_string(second.windowY)),
            std::string::npos);
}

}  // namespace
}  // namespace browser
