// quorvik_stand_ins: the program doing its whole job without the real site.
// It brings up the loopback stand-ins (the platform's site with two authors
// and their player, the maker's server with its alliance list, the AI and
// public-IP services), puts a copy of the program into a fresh folder with
// settings that point at them, starts it there and tells what reaches the
// site until the program is closed. Once every video has been worked it has
// the program upload its records (the upload timer's handler, through
// quorvik_stand_ins_hook) and tells what reached the maker's server.
//
//   quorvik_stand_ins [program] [more browser switches]
//
// However it ends (the window closed, Ctrl-C, SIGTERM, the program failing),
// it ends the browser the program started before the folder goes: the
// program itself leaves its browser running.
//
// Texts of this file are UTF-8, as the stand-ins speak.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"
#include "tests/support/ai_service_stand_in.h"
#include "tests/support/browser_on_port.h"
#include "tests/support/maker_server.h"
#include "tests/support/platform_site.h"
#include "tests/support/public_ip_stand_in.h"
#include "tests/support/site_player.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::MakerRequest;
using testsupport::PlatformSite;

std::atomic<bool> gInterrupted{false};

std::string AllianceEntry(const PlatformSite& site, std::string_view id, std::string_view name) {
  // Appended piece by piece: a literal in front of a temporary text makes
  // GCC 12 warn of an overlap that cannot happen (-Wrestrict).
  std::string entry = R"({"name":")";
  entry.append(name).append(R"(","data":")").append(site.AuthorUrl(id));
  entry.append(R"(","update_time":"2024-03-05 08:00:00","uid":")").append(id).append(R"("})");
  return entry;
}

// The arguments of a process; empty when it is gone or not ours to read.
std::vector<std::string> CommandLineOf(const fs::path& process) {
  std::ifstream file(process / "cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

// Ends, when it goes, every browser whose profile folder lies in `folder`
// (the program names its profiles there), with its whole process group: the
// launch starts the browser in a session of its own. Found by its command
// line, so that a browser still starting, before its port opens, is found
// too; the runner's own group is never touched.
class BrowsersOfFolder {
 public:
  explicit BrowsersOfFolder(const fs::path& folder) {
    std::error_code ec;
    for (const fs::path& path : {folder, fs::canonical(folder, ec)})
      if (!path.empty())
        prefixes_.insert(std::string("--user-data-dir=").append(path.string()).append("/"));
  }
  ~BrowsersOfFolder() { End(); }
  BrowsersOfFolder(const BrowsersOfFolder&) = delete;
  BrowsersOfFolder& operator=(const BrowsersOfFolder&) = delete;

  // Returns the number of process groups it ended.
  int End() const {
    int ended = 0;
    // Again while one is found: a browser may have been starting meanwhile.
    for (int pass = 0; pass < 3; ++pass) {
      const std::set<pid_t> groups = Groups();
      if (groups.empty()) break;
      for (pid_t group : groups) kill(-group, SIGTERM);
      for (pid_t group : groups) {
        if (!testsupport::WaitUntilGroupGone(group, 10000)) {
          kill(-group, SIGKILL);
          testsupport::WaitUntilGroupGone(group, 10000);
        }
        ++ended;
      }
    }
    return ended;
  }

 private:
  bool IsOurs(const std::string& argument) const {
    std::string unquoted = argument;
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), '"'), unquoted.end());
    for (const std::string& prefix : prefixes_)
      if (unquoted.starts_with(prefix)) return true;
    return false;
  }

  std::set<pid_t> Groups() const {
    std::set<pid_t> groups;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      bool ours = false;
      for (const std::string& argument : CommandLineOf(entry.path()))
        ours = ours || IsOurs(argument);
      if (!ours) continue;
      const pid_t group = getpgid(static_cast<pid_t>(std::stol(name)));
      if (group > 1 && group != getpgrp()) groups.insert(group);
    }
    return groups;
  }

  std::set<std::string> prefixes_;
};

// The environment of the program: this one's, with the hook preloaded and
// told the pipe it listens on.
std::vector<std::string> ProgramEnvironment(int triggerFd) {
  std::vector<std::string> variables;
  std::string asanOptions = "verify_asan_link_order=0";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.starts_with("LD_PRELOAD=") || text.starts_with("QVK_STAND_INS_TRIGGER_FD=")) continue;
    // A sanitizer build of the program would refuse a library loaded before its runtime.
    if (text.starts_with("ASAN_OPTIONS=")) {
      asanOptions = text.substr(std::strlen("ASAN_OPTIONS=")) + ":" + asanOptions;
      continue;
    }
    variables.push_back(text);
  }
  variables.push_back("ASAN_OPTIONS=" + asanOptions);
  variables.push_back(std::string("LD_PRELOAD=") + QVK_STAND_INS_HOOK);
  variables.push_back(std::string("QVK_STAND_INS_TRIGGER_FD=").append(std::to_string(triggerFd)));
  return variables;
}

void PrintUpload(const testsupport::HttpRequestSeen& upload) {
  using testsupport::FormField;
  std::printf("upload to the maker's server: name=%s uid=%s ip=%s\n  records %s\n",
              FormField(upload.body, "name").c_str(), FormField(upload.body, "uid").c_str(),
              FormField(upload.body, "ip").c_str(), FormField(upload.body, "order").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QVK_PROGRAM;
  std::string switches;
  for (int at = 2; at < argc; ++at) switches.append(switches.empty() ? "" : " ").append(argv[at]);
  // Chromium's sandbox cannot start as root (a container, a CI machine).
  if (geteuid() == 0) switches += switches.empty() ? "--no-sandbox" : " --no-sandbox";

  PlatformSite site;
  testsupport::SitePlayer player;
  testsupport::MakerServer maker;
  testsupport::AiServiceStandIn ai;
  testsupport::PublicIpStandIn publicIp({"HTTP/1.1 200 OK\r\n\r\n", "203.0.113.7"});
  if (!site.Up() || !maker.Up() || !ai.Up()) {
    std::fprintf(stderr, "a stand-in did not come up\n");
    return 1;
  }
  site.SetAccount({"演示", "演示账号", "demo1", "MS4wDemo"});
  site.SetHandler(player.Handler());
  // Short videos: each is watched for the shortest time, six seconds.
  site.AddAuthor({"MS4wAuthorA",
                  "作者甲",
                  {{"7001", "清晨的江边", "作者甲", 3000}, {"7002", "雨后的小巷", "作者甲", 4000}},
                  {},
                  testsupport::SitePlayer::Html()});
  site.AddAuthor({"MS4wAuthorB",
                  "作者乙",
                  {{"7101", "山间小路", "作者乙", 3000}},
                  {},
                  testsupport::SitePlayer::Html()});
  maker.SetAnswer(testsupport::MakerRequest::kAllianceList,
                  testsupport::HttpReply::Text(
                      200, std::string("[") + AllianceEntry(site, "MS4wAuthorA", "作者甲") + "," +
                               AllianceEntry(site, "MS4wAuthorB", "作者乙") + "]"));

  testsupport::TempDir folder("quorvik-stand-ins");
  const std::string copy = folder.Sub("quorvik");
  std::error_code ec;
  fs::copy_file(program, copy, ec);
  const std::string settings = folder.Sub("settings.ini");
  const bool written =
      !ec && folder.WriteFile("stand-ins-ca.pem", maker.CaPem() + ai.CaPem()) &&
      folder.WriteFile("update.exe", "#!/bin/sh\nexit 0\n", true) &&
      platform::WriteIniText(settings, "Server", "Host", maker.Host()) &&
      platform::WriteIniText(settings, "Server", "CaFile", "stand-ins-ca.pem") &&
      platform::WriteIniText(settings, "Platform", "StartUrl", site.StartUrl()) &&
      platform::WriteIniText(settings, "Platform", "Origin", site.Origin()) &&
      platform::WriteIniText(settings, "Browser", "ExtraSwitches", switches) &&
      platform::WriteIniText(settings, "Ai", "Host", ai.Host()) &&
      platform::WriteIniText(settings, "Ai", "ClientId", "stand-in") &&
      platform::WriteIniText(settings, "Ai", "ClientSecret", "stand-in") &&
      platform::WriteIniText(settings, "PublicIp", "Host", "127.0.0.1") &&
      platform::WriteIniText(settings, "PublicIp", "Port", std::to_string(publicIp.Port()));
  if (!written) {
    std::fprintf(stderr, "could not prepare %s\n", folder.Path().c_str());
    return 1;
  }

  std::printf("site %s, program folder %s\n", site.StartUrl().c_str(), folder.Path().c_str());
  std::fflush(stdout);
  // Declared after the folder, so that it goes first: no browser outlives
  // the run, and none is left writing into a folder that is being removed.
  const BrowsersOfFolder browsers(folder.Path());

  int trigger[2];
  if (pipe2(trigger, O_CLOEXEC) != 0) return 1;
  const int programEnd = dup(trigger[0]);  // without close-on-exec: the program's
  std::vector<std::string> environment = ProgramEnvironment(programEnd);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* const programArgv[] = {const_cast<char*>(copy.c_str()), nullptr};

  // Ctrl-C or a stop ends the program first; the browser and the folder
  // follow. The program gets the default handling back with its exec.
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    std::signal(signal, [](int) { gInterrupted = true; });
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    execve(copy.c_str(), programArgv, envp.data());
    _exit(127);
  }
  close(programEnd);
  close(trigger[0]);
  if (child < 0) return 1;

  // The round is over once every video has its flag file; the record of the
  // last one follows it at once.
  const std::vector<std::string> videos = {"7001", "7002", "7101"};
  std::optional<Clock::time_point> roundDone;
  bool triggered = false;
  size_t told = 0, uploadsTold = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (gInterrupted.exchange(false)) kill(child, SIGTERM);
    const auto actions = player.Actions();
    for (; told < actions.size(); ++told) {
      const auto& action = actions[told];
      if (action.kind == "emoji") continue;
      std::printf("%s %s %s\n", action.kind.c_str(), action.videoId.c_str(), action.text.c_str());
    }
    if (!roundDone && std::all_of(videos.begin(), videos.end(), [&](const std::string& id) {
          return fs::exists(folder.Path() / "log" / (id + ".kuq"));
        })) {
      roundDone = Clock::now();
    }
    if (roundDone && !triggered && Clock::now() - *roundDone > std::chrono::seconds(2)) {
      std::printf("every video worked: the program uploads its records now\n");
      triggered = write(trigger[1], "u", 1) == 1;
    }
    const auto uploads = maker.RequestsOf(MakerRequest::kUpload);
    for (; uploadsTold < uploads.size(); ++uploadsTold) PrintUpload(uploads[uploadsTold]);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  close(trigger[1]);
  const auto uploads = maker.RequestsOf(MakerRequest::kUpload);
  for (; uploadsTold < uploads.size(); ++uploadsTold) PrintUpload(uploads[uploadsTold]);
  std::printf("uploads to the maker's server: %zu\n", uploads.size());
  if (const int ended = browsers.End(); ended > 0)
    std::printf("ended the browser the program started (%d process group%s)\n", ended,
                ended == 1 ? "" : "s");
  std::fflush(stdout);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
