// quorvik_stand_ins: the program doing its whole job without the real site.
// It brings up the loopback stand-ins (the platform's site with two authors
// and their player, the maker's server with its alliance list, the AI and
// public-IP services), puts a copy of the program into a fresh folder with
// settings that point at them, starts it there and tells what reaches the
// site until the program is closed.
//
//   quorvik_stand_ins [program] [more browser switches]
//
// Texts of this file are UTF-8, as the stand-ins speak.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ini_file.h"
#include "tests/support/ai_service_stand_in.h"
#include "tests/support/maker_server.h"
#include "tests/support/platform_site.h"
#include "tests/support/public_ip_stand_in.h"
#include "tests/support/site_player.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PlatformSite;

std::atomic<bool> gInterrupted{false};

std::string AllianceEntry(const PlatformSite& site, std::string_view id, std::string_view name) {
  return R"({"name":")" + std::string(name) + R"(","data":")" + site.AuthorUrl(id) +
         R"(","update_time":"2024-03-05 08:00:00","uid":")" + std::string(id) + R"("})";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QVK_PROGRAM;
  std::string switches;
  for (int at = 2; at < argc; ++at)
    switches += (switches.empty() ? "" : " ") + std::string(argv[at]);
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
  maker.SetAnswer(
      testsupport::MakerRequest::kAllianceList,
      testsupport::HttpReply::Text(200, "[" + AllianceEntry(site, "MS4wAuthorA", "作者甲") + "," +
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
  const pid_t child = fork();
  if (child == 0) {
    execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return 1;
  // Ctrl-C ends the program first, so that its folder can go.
  std::signal(SIGINT, [](int) { gInterrupted = true; });
  std::signal(SIGTERM, [](int) { gInterrupted = true; });

  size_t told = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (gInterrupted.exchange(false)) kill(child, SIGTERM);
    const auto actions = player.Actions();
    for (; told < actions.size(); ++told) {
      const auto& action = actions[told];
      if (action.kind == "emoji") continue;
      std::printf("%s %s %s\n", action.kind.c_str(), action.videoId.c_str(), action.text.c_str());
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::printf("uploads to the maker's server: %zu\n",
              maker.RequestsOf(testsupport::MakerRequest::kUpload).size());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
