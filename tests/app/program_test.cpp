// The built program, copied into a folder holding only its settings and the
// update program, and started offscreen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs_path.h"
#include "platform/md5.h"
#include "tests/support/maker_server.h"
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
    ASSERT_TRUE(maker_.WriteCaFile((program_.Path() / "maker-ca.pem").string()));
    ASSERT_TRUE(program_.WriteFile("update.exe", "#!/bin/sh\nexit 0\n", true));
    ASSERT_TRUE(program_.WriteFile(
        "settings.ini", "[Server]\r\nHost=" + maker_.Host() + "\r\nCaFile=maker-ca.pem\r\n"));
  }
  void TearDown() override { Stop(); }

  // Nothing the program looks at may point to a browser: PATH, the XDG
  // folders and HOME all lead into the empty folder.
  void Start() {
    const std::string folder = program_.Path().string();
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "PATH=" + folder,
                                    "HOME=" + folder,
                                    "XDG_DATA_HOME=" + folder + "/share",
                                    "XDG_DATA_DIRS=" + folder + "/share",
                                    "XDG_CONFIG_HOME=" + folder + "/config"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = folder + "/quorvik", log = (logs_.Path() / "log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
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

}  // namespace
