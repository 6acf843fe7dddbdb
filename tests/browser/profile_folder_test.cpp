/*
 * Tests IsDataDirLocked, PrepareProfileFolder and CopyUserExtension on temporary folders. The lock
 * table builds SingletonLock links of the form host-pid, using this process's pid or one that has
 * just ended, and checks which of them count as held. The other tests check that clearing never
 * follows links out of the profile and sets the folder to 0700, that a template gives only its top
 * files and those in Default, that a home folder is never emptied, and that an extension name must
 * be a single folder name.
 */
#include "browser/profile_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/host_name.h"
#include "tests/support/temp_dir.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

using testsupport::HostName;

// A pid that has just ended and been reaped.
pid_t DeadPid() {
  // The child ends at once, and the waitpid reaps it so that it does not stay behind as a zombie
  // holding its pid.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProfileFolder, LockTable) {
  testsupport::TempDir dir("qvk-lock");
  struct Case {
    const char* name;
    std::string target;  // "" for no lock
    bool locked;
  };
  // Only a link on this host with a dead pid leaves the folder free. Another host holds it
  // whatever its pid, and a target with no pid or a malformed pid also holds it.
  const Case cases[] = {
      {"no lock", "", false},
      {"live pid on this host", HostName() + "-" + std::to_string(getpid()), true},
      {"dead pid on this host", HostName() + "-" + std::to_string(DeadPid()), false},
      {"another host", "elsewhere.invalid-" + std::to_string(getpid()), true},
      {"another host, dead pid", "elsewhere.invalid-" + std::to_string(DeadPid()), true},
      {"no pid", HostName(), true},
      {"pid not a number", HostName() + "-12x", true},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir.Path() / "profile";
    fs::remove_all(folder);
    fs::create_directory(folder);
    // An empty target means no lock link is made.
    if (!c.target.empty()) fs::create_symlink(c.target, folder / "SingletonLock");
    EXPECT_EQ(IsDataDirLocked(folder.string()), c.locked) << c.name;
  }
  // A missing folder or an empty path counts as unlocked.
  EXPECT_FALSE(IsDataDirLocked(dir.Sub("missing")));
  EXPECT_FALSE(IsDataDirLocked(""));
  // A lock that is not a link cannot be read: the folder counts as held.
  ASSERT_TRUE(dir.WriteFile("plain/SingletonLock", "x"));
  EXPECT_TRUE(IsDataDirLocked(dir.Sub("plain")));
}

TEST(ProfileFolder, ClearingEmptiesWithoutFollowingLinks) {
  testsupport::TempDir dir("qvk-profile");
  ASSERT_TRUE(dir.WriteFile("outside/keep.txt", "keep"));
  ASSERT_TRUE(dir.WriteFile("profile/Default/Cookies", "old"));
  ASSERT_TRUE(dir.WriteFile("profile/marker", "old"));
  fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "profile" / "linked");
  fs::create_symlink(dir.Path() / "outside" / "keep.txt", dir.Path() / "profile" / "file-link");

  // Clearing removes the two links themselves and not what they lead to, so the file in the
  // outside folder keeps its content.
  ASSERT_TRUE(PrepareProfileFolder(dir.Sub("profile"), true, ""));
  EXPECT_TRUE(fs::is_empty(dir.Path() / "profile"));
  EXPECT_EQ(Read(dir.Path() / "outside" / "keep.txt"), "keep");
  struct stat info {};
  ASSERT_EQ(stat(dir.Sub("profile").c_str(), &info), 0);
  // After preparing, only the owner may read, write or enter the profile folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ProfileFolder, WithoutClearingOnlyCreates) {
  testsupport::TempDir dir("qvk-profile");
  ASSERT_TRUE(dir.WriteFile("profile/marker", "kept"));
  ASSERT_TRUE(dir.WriteFile("template/Local State", "template"));
  // Without clearing, the existing contents are kept and the template is not copied in.
  ASSERT_TRUE(PrepareProfileFolder(dir.Sub("profile"), false, dir.Sub("template")));
  EXPECT_EQ(Read(dir.Path() / "profile" / "marker"), "kept");
  EXPECT_FALSE(fs::exists(dir.Path() / "profile" / "Local State"));

  // Missing parent folders are created along the way.
  ASSERT_TRUE(PrepareProfileFolder(dir.Sub("new/deeper"), false, ""));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "new" / "deeper"));
}

TEST(ProfileFolder, TemplateGivesTopFilesAndDefaultFilesOnly) {
  testsupport::TempDir dir("qvk-profile");
  ASSERT_TRUE(dir.WriteFile("template/Local State", "state"));
  ASSERT_TRUE(dir.WriteFile("template/First Run", ""));
  ASSERT_TRUE(dir.WriteFile("template/Sub/ignored", "x"));
  ASSERT_TRUE(dir.WriteFile("template/Default/Preferences", "prefs"));
  ASSERT_TRUE(dir.WriteFile("template/Default/Cache/ignored", "x"));
  ASSERT_TRUE(dir.WriteFile("profile/stale", "x"));

  // Folders in the template other than Default, and folders inside Default, are left out. The
  // stale file goes because clearing is on.
  ASSERT_TRUE(PrepareProfileFolder(dir.Sub("profile"), true, dir.Sub("template")));
  const fs::path profile = dir.Path() / "profile";
  EXPECT_EQ(Read(profile / "Local State"), "state");
  EXPECT_TRUE(fs::exists(profile / "First Run"));
  EXPECT_EQ(Read(profile / "Default" / "Preferences"), "prefs");
  EXPECT_FALSE(fs::exists(profile / "Sub"));
  EXPECT_FALSE(fs::exists(profile / "Default" / "Cache"));
  EXPECT_FALSE(fs::exists(profile / "stale"));
}

TEST(ProfileFolder, HomeFolderIsNeverEmptied) {
  testsupport::TempDir dir("qvk-home");
  ASSERT_TRUE(dir.WriteFile("home/.bashrc", "mine"));
  const char* saved = getenv("HOME");
  const std::string savedHome = saved ? saved : "";
  setenv("HOME", dir.Sub("home").c_str(), 1);
  // The path is given with a trailing slash, yet it is still taken as the home folder and refused.
  const bool prepared = PrepareProfileFolder(dir.Sub("home") + "/", true, "");
  // HOME is put back before any check runs, so later tests see the real value.
  if (saved)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
  EXPECT_FALSE(prepared);
  EXPECT_EQ(Read(dir.Path() / "home" / ".bashrc"), "mine");
}

TEST(ProfileFolder, UserExtensionIsCopiedUnderItsName) {
  testsupport::TempDir dir("qvk-extension");
  ASSERT_TRUE(dir.WriteFile("source/manifest.json", "{}"));
  ASSERT_TRUE(dir.WriteFile("source/js/popup.js", "js"));
  ASSERT_TRUE(dir.WriteFile("profile/ext/stale.js", "old"));
  ASSERT_TRUE(dir.WriteFile("profile/keep", "kept"));

  // The call returns the copy's folder, profile/ext. The stale file there is gone, so the old copy
  // is replaced as a whole.
  const std::string copied = CopyUserExtension({"ext", dir.Sub("source")}, dir.Sub("profile"));
  EXPECT_EQ(copied, dir.Sub("profile/ext"));
  EXPECT_EQ(Read(dir.Path() / "profile" / "ext" / "js" / "popup.js"), "js");
  EXPECT_FALSE(fs::exists(dir.Path() / "profile" / "ext" / "stale.js"));

  // A name that is not one folder name would delete outside the extension's place.
  for (const char* name : {"", ".", "..", "../profile", "a/b", "a\\b"})
    EXPECT_EQ(CopyUserExtension({name, dir.Sub("source")}, dir.Sub("profile/ext")), "") << name;
  // The rejected names deleted nothing: the profile's own file and the earlier copy are both still
  // there.
  EXPECT_EQ(Read(dir.Path() / "profile" / "keep"), "kept");
  EXPECT_TRUE(fs::exists(dir.Path() / "profile" / "ext" / "manifest.json"));

  // A source folder that does not exist gives an empty result.
  EXPECT_EQ(CopyUserExtension({"gone", dir.Sub("missing")}, dir.Sub("profile")), "");
}

}  // namespace
}  // namespace browser
