#include "tests/support/chromium.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/support/browser_port.h"
#include "tests/support/loopback_http.h"

extern char** environ;

namespace testsupport {

std::string HeadlessLaunchSwitches() {
  std::string extra =
      "--headless=new --disable-gpu --disable-background-networking --disable-component-update "
      "--disable-sync --disable-dev-shm-usage";
  if (geteuid() == 0) extra += " --no-sandbox";
  return extra;
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Chromium::~Chromium() {
  Stop();
}

bool Chromium::Start() {
  return Start(Options{});
}

bool Chromium::Start(const Options& options) {
  Stop();
  std::string pattern = (fs::temp_directory_path() / "qvk-chromium-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  folder_ = pattern;
  profile_ = folder_ + "/profile";
  log_ = folder_ + "/chromium.log";
  // Another process can take the chosen port before the browser binds it;
  // then the browser says so in its log and we try another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = PickBrowserPort();
    if (port <= 0) break;
    if (Launch(options, port)) return true;
    const bool portTaken = PortWasTaken();
    EndProcessGroup();
    if (!portTaken) break;
  }
  return false;
}

// When the IPv4 port is taken, Chromium either gives up or quietly listens on
// [::1] alone, where the loopback client never looks.
bool Chromium::PortWasTaken() const {
  const std::string log = LogTail(1 << 16);
  return log.find("Cannot start http server") != std::string::npos ||
         log.find("DevTools listening on ws://[::1]") != std::string::npos;
}

bool Chromium::Launch(const Options& options, int port) {
  std::error_code ec;
  fs::remove_all(profile_, ec);
  fs::create_directories(profile_, ec);
  std::vector<std::string> args = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-dev-shm-usage",
                                   "--remote-debugging-port=" + std::to_string(port),
                                   "--user-data-dir=" + profile_};
  // Chromium's sandbox cannot start as root; tests only open their own loopback pages.
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  args.insert(args.end(), options.extraFlags.begin(), options.extraFlags.end());
  args.push_back(options.startUrl);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A fresh log per attempt: an earlier attempt's "port taken" must not end this one.
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, kChromium, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  pid_ = pid;
  port_ = port;

  const auto deadline = Clock::now() + std::chrono::milliseconds(options.readyTimeoutMs);
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -pid_;  // gone, but its group may linger: keep the id for EndProcessGroup
      return false;
    }
    LoopbackAnswer answer =
        LoopbackRequest(static_cast<std::uint16_t>(port), "GET", "/json/version", 2000);
    if (answer.status == 200 && answer.body.find("webSocketDebuggerUrl") != std::string::npos)
      return true;
    if (PortWasTaken()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void Chromium::EndProcessGroup() {
  if (pid_ == 0) return;
  const bool reaped = pid_ < 0;
  const pid_t group = reaped ? -pid_ : pid_;
  kill(-group, SIGTERM);
  bool exited = reaped;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!exited && Clock::now() < deadline) {
    int status = 0;
    pid_t done = waitpid(group, &status, WNOHANG);
    if (done == group || done < 0)
      exited = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Helpers the browser started may outlive it; the group takes them all.
  kill(-group, SIGKILL);
  if (!exited) {
    int status = 0;
    waitpid(group, &status, 0);
  }
  // SIGKILL lands asynchronously; wait until the group is really empty.
  const auto killDeadline = Clock::now() + std::chrono::seconds(10);
  while (kill(-group, 0) == 0 && Clock::now() < killDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pid_ = 0;
  port_ = 0;
}

void Chromium::RemoveFolder() {
  if (folder_.empty()) return;
  // Dying helpers may still be writing; a few tries settle it.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    if (!fs::exists(folder_, ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  folder_.clear();
  profile_.clear();
  log_.clear();
}

void Chromium::Stop() {
  EndProcessGroup();
  RemoveFolder();
}

std::string Chromium::LogTail(std::size_t bytes) const {
  if (log_.empty()) return {};
  std::string text = ReadAll(log_);
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace testsupport
