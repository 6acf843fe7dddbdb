/*
 * Tests Chrome discovery over a fake file tree by giving each search place a candidate: desktop
 * entries under the data directories, the opt/google/chrome path under the root, executables on
 * PATH, and launchers in a desktop folder. Removing the candidates one at a time shows the order
 * in which the places win. A second test checks how a single desktop entry's Exec line is read.
 * The last two tests run against the real machine.
 */
#include "devtools/chrome_path.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace devtools {
namespace {

using testsupport::TempDir;

// Builds a desktop entry whose main Exec is `exec`. It is followed by a new-window action with its
// own Exec, so a result of /wrong/action would mean the reader took the action group's line.
// Without handlesHttp, the MimeType line lists no http or https scheme handler.
std::string Entry(std::string_view exec, bool handlesHttp = true) {
  return std::string("[Desktop Entry]\nType=Application\nName=Browser\nExec=") + std::string(exec) +
         "\n" +
         (handlesHttp ? "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
                      : "MimeType=text/html;\n") +
         "\n[Desktop Action new-window]\nExec=/wrong/action %U\n";
}

class ChromePathTest : public ::testing::Test {
 protected:
  // Puts every search place inside the temp root. dataDirs and path are colon-separated lists of
  // two entries each.
  ChromeSearchPlaces Places() const {
    return {.root = root_.Path().string(),
            .dataHome = root_.Sub("home/.local/share"),
            .dataDirs = root_.Sub("usr/local/share") + ":" + root_.Sub("usr/share"),
            .path = root_.Sub("bin1") + ":" + root_.Sub("bin2"),
            .desktopFolder = root_.Sub("home/Desktop")};
  }
  void Remove(std::string_view relative) { std::filesystem::remove(root_.Sub(relative)); }
  TempDir root_{"qvk-chrome-path"};
};

TEST_F(ChromePathTest, EachPlaceWinsInTurn) {
  ASSERT_TRUE(root_.WriteFile("usr/share/applications/chromium.desktop",
                              Entry("\"/opt/my chrome/chrome\" --flag %U")));
  // The third WriteFile argument makes the file executable. bin1/chromium lacks it, so the PATH
  // search must pass over it and take bin2's copy.
  ASSERT_TRUE(root_.WriteFile("opt/google/chrome/chrome", "#!/bin/sh\n", true));
  ASSERT_TRUE(root_.WriteFile("bin1/chromium", "not executable\n"));
  ASSERT_TRUE(root_.WriteFile("bin2/chromium", "#!/bin/sh\n", true));
  // Only the exact-case name Google Chrome.desktop is read. The lower-case file points at
  // /wrong/case and must never be the answer.
  ASSERT_TRUE(root_.WriteFile("home/Desktop/google chrome.desktop", Entry("/wrong/case")));
  ASSERT_TRUE(root_.WriteFile("home/Desktop/Google Chrome.desktop", Entry("/portable/chrome %U")));

  // The quoted Exec path keeps its inner space and loses its quotes, the --flag argument and the
  // %U field code.
  EXPECT_EQ(FindChromePathIn(Places()), "/opt/my chrome/chrome");
  Remove("usr/share/applications/chromium.desktop");
  EXPECT_EQ(FindChromePathIn(Places()), root_.Sub("opt/google/chrome/chrome"));
  Remove("opt/google/chrome/chrome");
  EXPECT_EQ(FindChromePathIn(Places()), root_.Sub("bin2/chromium"));
  Remove("bin2/chromium");
  EXPECT_EQ(FindChromePathIn(Places()), "/portable/chrome");
  Remove("home/Desktop/Google Chrome.desktop");
  // With every candidate removed, the result is an empty string.
  EXPECT_EQ(FindChromePathIn(Places()), "");
}

TEST_F(ChromePathTest, DesktopEntryRules) {
  struct Case {
    std::string file, content, expected;
  };
  // env with variable assignments is skipped to reach the program. An entry without http handlers,
  // or a desktop file under another name, gives nothing. A bare command name is resolved against
  // PATH.
  const Case cases[] = {
      {"home/.local/share/applications/google-chrome.desktop", Entry("/user/chrome %U"),
       "/user/chrome"},
      {"usr/share/applications/chromium.desktop", Entry("env A=1 B=2 /sys/chromium %U"),
       "/sys/chromium"},
      {"usr/share/applications/chromium.desktop", Entry("/no/http %U", false), ""},
      {"usr/share/applications/chromium.desktop", Entry("chromium %U"), "bin1/chromium"},
      {"usr/share/applications/firefox.desktop", Entry("/other/browser %U"), ""},
  };
  ASSERT_TRUE(root_.WriteFile("bin1/chromium", "#!/bin/sh\n", true));
  for (const Case& c : cases) {
    // Each case gets its own tree, so an entry from an earlier case can't answer. Only the PATH
    // entry, root_'s bin1, is shared.
    TempDir fresh("qvk-chrome-entry");
    ASSERT_TRUE(fresh.WriteFile(c.file, c.content));
    ChromeSearchPlaces places = {.root = fresh.Path().string(),
                                 .dataHome = fresh.Sub("home/.local/share"),
                                 .dataDirs = fresh.Sub("usr/share"),
                                 .path = root_.Sub("bin1")};
    std::string expected = c.expected.starts_with("bin1") ? root_.Sub(c.expected) : c.expected;
    // Without an answer from the entry, the command on PATH is found.
    if (expected.empty()) expected = root_.Sub("bin1/chromium");
    EXPECT_EQ(FindChromePathIn(places), expected) << c.file << ": " << c.content;
  }
}

// Needs a browser installed on the machine. The found path must be executable and contain "chrom",
// which matches both chrome and chromium.
TEST(ChromePath, FindsTheInstalledBrowser) {
  std::string found = FindChromePath();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(access(found.c_str(), X_OK), 0) << found;
  EXPECT_NE(found.find("chrom"), std::string::npos) << found;
}

TEST(ChromePath, UserAndLauncherTarget) {
  EXPECT_FALSE(CurrentUserName().empty());
  TempDir folder("qvk-launcher");
  ASSERT_TRUE(folder.WriteFile("a.desktop", Entry("\"/x y/chrome\" %U")));
  // ShortcutTarget reads the launcher's Exec path with its quotes removed. A missing file or a
  // plain executable path gives an empty string.
  EXPECT_EQ(ShortcutTarget(folder.Sub("a.desktop")), "/x y/chrome");
  EXPECT_EQ(ShortcutTarget(folder.Sub("missing.desktop")), "");
  EXPECT_EQ(ShortcutTarget("/usr/bin/chromium"), "");
}

}  // namespace
}  // namespace devtools
