#include "app/settings.h"

#include "app/program_folder.h"
#include "platform/ini_file.h"

namespace app {

Settings gSettings;

Settings LoadSettings() {
  const std::string file = ProgramPath(kSettingsFile);
  auto read = [&](std::string_view section, std::string_view key) {
    return platform::ReadIniText(file, section, key);
  };
  Settings settings;
  settings.serverHost = read("Server", "Host");
  settings.caFile = read("Server", "CaFile");
  settings.startUrl = read("Platform", "StartUrl");
  settings.extraSwitches = read("Browser", "ExtraSwitches");
  settings.tutorialUrl = read("Links", "Tutorial");
  return settings;
}

std::string UpdateUrlOfHost(std::string_view host) {
  if (host.empty()) return {};
  for (char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain) return {};
  }
  return "https://" + std::string(host) + "/pzt/updatebytolvaren/";
}

}  // namespace app
