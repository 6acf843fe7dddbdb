/*
 * Starts a headless Chromium through the fixture and reads its DevTools /json/version over
 * loopback. It then checks that destroying the fixture removes the profile directory and every
 * process in the browser's process group.
 */
#include "tests/support/chromium.h"

#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/loopback_http.h"

namespace testsupport {
namespace {

TEST(ChromiumFixture, StartsAnswersAndLeavesNothingBehind) {
  std::string profile;
  pid_t group = 0;
  {
    Chromium browser;
    ASSERT_TRUE(browser.Start()) << browser.LogTail();
    profile = browser.UserDataDir();
    group = browser.Pid();
    EXPECT_TRUE(std::filesystem::exists(profile));
    LoopbackAnswer version =
        LoopbackRequest(static_cast<std::uint16_t>(browser.Port()), "GET", "/json/version");
    EXPECT_EQ(version.status, 200);
    EXPECT_NE(version.body.find("\"Browser\""), std::string::npos) << version.body;
  }
  EXPECT_FALSE(std::filesystem::exists(profile));
  // kill with a negative pid and signal 0 probes the whole process group without signalling it; -1
  // means no member is left.
  EXPECT_EQ(kill(-group, 0), -1) << "a process of the browser's group survived";
}

}  // namespace
}  // namespace testsupport
