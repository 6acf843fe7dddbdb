// The built program, copied into a folder holding only its settings and the
// update program, and started offscreen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/codepage.h"
#include "platform/fs_path.h"
#include "platform/ini_file.h"
#include "platform/md5.h"
#include "tests/support/maker_server.h"
#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = fs::path(platform::ProgramFolder());
    fs::copy_file(built / "quorvik", program_.Path() / "quorvik");
    hpDigest_ = platform::Md5Hex(Read(built / "HPSocket4C.so"));
    jsonDigest_ = platform::Md5Hex(Read(built / "RapidJSON.so"));
    // The update check lets the program run on only when the update program
    // is in place and the maker's server names the program's own version.
    ASSERT_TRUE(maker_.Up());
    PlaceWhatRunsOn();
  }

  void PlaceWhatRunsOn() {
    ASSERT_TRUE(maker_.WriteCaFile((program_.Path() / "maker-ca.pem").string()));
    ASSERT_TRUE(program_.WriteFile("update.exe", "#!/bin/sh\nexit 0\n", true));
    WriteSettings("[Server]\r\nHost=" + maker_.Host() + "\r\nCaFile=maker-ca.pem\r\n");
    maker_.SetUpdateAnswer("1.1.3");
  }
  void TearDown() override { Stop(); }

  // Nothing the program looks at may point to a browser: PATH, the XDG
  // folders and HOME all lead into the empty folder.
  // `windowSystem`: "offscreen", a display, or empty for none.
  // `asUser`: another account to run as (root only), through setpriv.
  // `withoutInput`: started with its standard input closed.
  pid_t Spawn(const fs::path& log, std::string_view windowSystem = "offscreen",
              std::optional<uid_t> asUser = std::nullopt, bool withoutInput = false) {
    const std::string folder = program_.Path().string();
    std::vector<std::string> env = {
        "PATH=" + folder, "HOME=" + folder, "XDG_DATA_HOME=" + folder + "/share",
        "XDG_DATA_DIRS=" + folder + "/share", "XDG_CONFIG_HOME=" + folder + "/config"};
    if (windowSystem == "offscreen")
      env.push_back("QT_QPA_PLATFORM=offscreen");
    else if (!windowSystem.empty())
      env.push_back("DISPLAY=" + std::string(windowSystem));
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string logPath = log.string();
    std::vector<std::string> arguments;
    if (asUser) {
      const std::string id = std::to_string(*asUser);
      arguments = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }
    arguments.push_back(folder + "/quorvik");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (withoutInput) posix_spawn_file_actions_addclose(&actions, 0);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  void Start() { pid_ = Spawn(logs_.Path() / "log"); }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // The exit code once `pid` has ended by itself; -1 when it did not end
  // within two minutes (then it is ended) or was killed.
  static int ExitCodeOf(pid_t pid) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > due) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The program's own lines on standard error, in the log `log`.
  static std::vector<std::string> OwnLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream text(Read(log));
    for (std::string line; std::getline(text, line);)
      if (line.starts_with("quorvik: ")) lines.push_back(line);
    return lines;
  }

  // Waits until the running program has bound HPSocket4C.so from its folder,
  // which it does only once both files are in place and the core is up.
  bool WaitUntilBound() {
    const std::string mapped = (program_.Path() / "HPSocket4C.so").string();
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < due) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        ADD_FAILURE() << "the program ended: " << Read(logs_.Path() / "log");
        return false;
      }
      if (Read("/proc/" + std::to_string(pid_) + "/maps").find(mapped) != std::string::npos &&
          fs::exists(program_.Path() / "port.ini"))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "HPSocket4C.so was not bound: " << Read(logs_.Path() / "log");
    return false;
  }

  fs::path File(const char* name) const { return program_.Path() / name; }

  std::optional<std::string> Status() const {
    const std::string status =
        platform::ReadIniText(program_.Sub("Secret Key.ini"), "Secret Update", "Update", "<none>");
    if (status == "<none>") return std::nullopt;
    return status;
  }

  void WriteSettings(std::string_view content) {
    fs::remove_all(File("settings.ini"));
    ASSERT_TRUE(program_.WriteFile("settings.ini", content));
  }

  struct Identity {
    ino_t inode;
    timespec modified;
  };
  Identity IdentityOf(const char* name) const {
    struct stat st {};
    stat(File(name).c_str(), &st);
    return {st.st_ino, st.st_mtim};
  }
  static bool Same(const Identity& a, const Identity& b) {
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
  }

  testsupport::MakerServer maker_;
  testsupport::TempDir program_{"qvk-program"};
  testsupport::TempDir logs_{"qvk-program-log"};
  std::string hpDigest_, jsonDigest_;
  pid_t pid_ = 0;
};

TEST_F(ProgramRun, WritesItsLibrariesOnceAndRepairsThem) {
  Start();
  ASSERT_TRUE(WaitUntilBound());
  EXPECT_EQ(platform::Md5Hex(Read(File("HPSocket4C.so"))), hpDigest_);
  EXPECT_EQ(platform::Md5Hex(Read(File("RapidJSON.so"))), jsonDigest_);
  const std::string port = Read(File("port.ini"));
  Stop();

  const Identity hp = IdentityOf("HPSocket4C.so"), json = IdentityOf("RapidJSON.so");
  Start();
  ASSERT_TRUE(WaitUntilBound());
  EXPECT_TRUE(Same(IdentityOf("HPSocket4C.so"), hp));
  EXPECT_TRUE(Same(IdentityOf("RapidJSON.so"), json));
  EXPECT_EQ(Read(File("port.ini")), port);
  Stop();

  {
    std::fstream file(File("RapidJSON.so"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(1000);
    const char byte = static_cast<char>(file.get() ^ 0x20);
    file.seekp(1000);
    file.put(byte);
  }
  ASSERT_NE(platform::Md5Hex(Read(File("RapidJSON.so"))), jsonDigest_);
  Start();
  ASSERT_TRUE(WaitUntilBound());
  EXPECT_EQ(platform::Md5Hex(Read(File("RapidJSON.so"))), jsonDigest_);
  EXPECT_FALSE(Same(IdentityOf("RapidJSON.so"), json));
  EXPECT_TRUE(Same(IdentityOf("HPSocket4C.so"), hp));
}

// What the user sees on a terminal: the program's texts are code page 936.
std::string Utf8(std::string_view text) {
  return platform::GbkToUtf8(text);
}

TEST_F(ProgramRun, EachEndAtStartLeavesItsStatusSaysWhyAndExitsWithItsCode) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // on the folder of a program that runs on
    std::string_view windowSystem;
    std::optional<std::string> status;
    int exitCode;
    std::vector<std::string_view> says;  // in its one line on standard error
  };
  const std::string server = "[Server]\r\nHost=" + maker_.Host() + "\r\nCaFile=maker-ca.pem\r\n";
  const Case cases[] = {
      {"an empty folder",
       [&] {
         for (const char* name : {"settings.ini", "update.exe", "maker-ca.pem"})
           fs::remove(File(name));
       },
       "offscreen",
       "111",
       1,
       {"没有 settings.ini", "[Update] DownloadUrl", "状态 111"}},
      {"settings.ini is a folder",
       [&] {
         fs::remove(File("settings.ini"));
         fs::create_directory(File("settings.ini"));
       },
       "offscreen",
       "113",
       1,
       {"settings.ini 是一个文件夹", "[Server] Host", "状态 113"}},
      {"a certificate file that is not there",
       [&] { WriteSettings("[Server]\r\nHost=" + maker_.Host() + "\r\nCaFile=gone.pem\r\n"); },
       "offscreen",
       "113",
       1,
       {"[Server] CaFile", "gone.pem 不存在"}},
      {"a Host where nothing answers",
       [&] { WriteSettings("[Server]\r\nHost=127.0.0.1:1\r\nCaFile=maker-ca.pem\r\n"); },
       "offscreen",
       "113",
       1,
       {"无法连接 127.0.0.1:1", "[Server] Host"}},
      {"a Host that is not the maker's",
       [&] {
         maker_.SetAnswer(testsupport::MakerRequest::kUpdate,
                          testsupport::HttpReply::Text(200, "<html>welcome</html>"));
       },
       "offscreen",
       "114",
       1,
       {"没有版本信息", "[Server] Host"}},
      {"an update program to fetch",
       [&] {
         fs::remove(File("update.exe"));
         WriteSettings(server + "[Update]\r\nDownloadUrl=" + maker_.Url("/files/update.exe") +
                       "\r\n");
       },
       "offscreen",
       "111",
       0,
       {"已下载更新程序 update.exe", "状态 111"}},
      {"an update program the file host does not have",
       [&] {
         fs::remove(File("update.exe"));
         WriteSettings(server + "[Update]\r\nDownloadUrl=" + maker_.Url("/missing/update.exe") +
                       "\r\n");
       },
       "offscreen",
       "111",
       1,
       {"下载失败", "HTTP 404", "状态 111"}},
      {"no display", [] {}, "", std::nullopt, 1, {"DISPLAY", app::kNoWindowSystemText}},
      // No X server listens on a display of that number.
      {"a display that is not there",
       [] {},
       ":32109",
       std::nullopt,
       1,
       {app::kWindowSystemUnreachableText}},
  };
  maker_.SetHandler(
      [](const testsupport::HttpRequestSeen& request) -> std::optional<testsupport::HttpReply> {
        if (request.path.starts_with("/files/"))
          return testsupport::HttpReply::Text(200, "#!/bin/sh\nexit 0\n");
        if (request.path.starts_with("/missing/"))
          return testsupport::HttpReply::Text(404, "<html>not here</html>");
        return std::nullopt;
      });
  for (const Case& c : cases) {
    PlaceWhatRunsOn();
    for (const char* name : {"Secret Key.ini", "Secret Notify.ini", "port.ini"})
      fs::remove(File(name));
    c.arrange();
    const fs::path log = logs_.Path() / c.name;
    EXPECT_EQ(ExitCodeOf(Spawn(log, c.windowSystem)), c.exitCode) << c.name << ": " << Read(log);
    EXPECT_EQ(Status(), c.status) << c.name;
    const auto lines = OwnLines(log);
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << Read(log);
    // Nothing else reaches the terminal, the toolkit's note on an unset
    // XDG_RUNTIME_DIR neither (the window system's own warnings on a display
    // it cannot reach name the cause).
    if (c.windowSystem == "offscreen") {
      EXPECT_EQ(Read(log), lines[0] + "\n") << c.name;
    }
    for (std::string_view fragment : c.says)
      EXPECT_NE(lines[0].find(Utf8(fragment)), std::string::npos)
          << c.name << ": " << lines[0] << " lacks " << Utf8(fragment);
  }
}

// The folder lock comes first: in a folder the user may not write, the
// message names that, not what a later attempt ran into.
TEST_F(ProgramRun, AFolderTheUserCannotWriteIsNamedWithItsCause) {
  const fs::path log = logs_.Path() / "read-only";
  std::optional<uid_t> user;
  if (geteuid() == 0) {
    // Root writes everywhere: another account meets the folder instead.
    user = 65534;
    fs::permissions(program_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  } else {
    fs::permissions(program_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_EQ(ExitCodeOf(Spawn(log, "offscreen", user)), 1) << Read(log);
  fs::permissions(program_.Path(), fs::perms::owner_all);
  const auto lines = OwnLines(log);
  ASSERT_EQ(lines.size(), 1u) << Read(log);
  EXPECT_NE(lines[0].find(Utf8(app::kFolderUnusableText)), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("quorvik.lock: Permission denied"), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(File("quorvik.lock")));
}

TEST_F(ProgramRun, ASettingsFileWithAUtf8SignatureIsRead) {
  WriteSettings("\xEF\xBB\xBF[Server]\r\nHost=" + maker_.Host() + "\r\nCaFile=maker-ca.pem\r\n");
  maker_.SetUpdateAnswer("1.1.3", Utf8("今日公告"));
  Start();
  // The notice is saved only from an answer of the server the file names.
  const auto due = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool ended = false;
  while (!ended && !fs::exists(File("Secret Notify.ini")) &&
         std::chrono::steady_clock::now() < due) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
  }
  ended = ended || waitpid(pid_, nullptr, WNOHANG) == pid_;
  if (ended) pid_ = 0;
  EXPECT_EQ(platform::ReadIniText(program_.Sub("Secret Notify.ini"), "Secret Notify", "Notify"),
            "今日公告");
  EXPECT_FALSE(ended) << Read(logs_.Path() / "log");
  EXPECT_EQ(Status(), std::nullopt);
}

// Started without a standard input, the program gives the update program
// /dev/null there, not a file or connection of its own that took the number.
TEST_F(ProgramRun, AnUpdateStartedByAProgramWithoutStandardInputReadsNothingOfOurs) {
  const testsupport::SigningKey maker;
  // Its PATH is the program's: the program's folder alone.
  const std::string update =
      "#!/bin/sh\n/bin/readlink /proc/$$/fd/0 > update-input.tmp\n"
      "/bin/mv update-input.tmp update-input\n";
  ASSERT_TRUE(program_.WriteFile("update.exe", update, true));
  ASSERT_TRUE(program_.WriteFile("update.exe.sig", maker.Sign(update)));
  WriteSettings("[Server]\r\nHost=" + maker_.Host() +
                "\r\nCaFile=maker-ca.pem\r\n[Update]\r\nPublicKey=" + maker.PublicKeyBase64() +
                "\r\n");
  maker_.SetUpdateAnswer("9.9.9");
  const fs::path log = logs_.Path() / "without-input";
  EXPECT_EQ(ExitCodeOf(Spawn(log, "offscreen", std::nullopt, /*withoutInput=*/true)), 0)
      << Read(log);
  EXPECT_EQ(Status(), "117") << Read(log);
  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(File("update-input")) && std::chrono::steady_clock::now() < due)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Read(File("update-input")), "/dev/null\n");
}

TEST_F(ProgramRun, ASecondCopyInTheSameFolderEndsAndTheFirstGoesOn) {
  Start();
  ASSERT_TRUE(WaitUntilBound());
  ASSERT_TRUE(maker_.WaitFor(testsupport::MakerRequest::kUpdate, 1, 60000));
  const Identity port = IdentityOf("port.ini"), hp = IdentityOf("HPSocket4C.so"),
                 json = IdentityOf("RapidJSON.so");
  const size_t requests = maker_.Requests().size();

  const fs::path log = logs_.Path() / "second";
  EXPECT_EQ(ExitCodeOf(Spawn(log)), 1);
  const auto lines = OwnLines(log);
  ASSERT_EQ(lines.size(), 1u) << Read(log);
  EXPECT_EQ(lines[0], "quorvik: " + Utf8(app::kSecondCopyText));

  // It touched neither the first copy, nor the folder's files, nor the server.
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << Read(logs_.Path() / "log");
  EXPECT_TRUE(Same(IdentityOf("port.ini"), port));
  EXPECT_TRUE(Same(IdentityOf("HPSocket4C.so"), hp));
  EXPECT_TRUE(Same(IdentityOf("RapidJSON.so"), json));
  EXPECT_FALSE(fs::exists(File("Secret Key.ini")));
  EXPECT_EQ(maker_.Requests().size(), requests);

  // A copy that died leaves the folder free.
  Stop();
  Start();
  EXPECT_TRUE(WaitUntilBound());
}

}  // namespace
