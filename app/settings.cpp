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
  settings.platformOrigin = read("Platform", "Origin");
  settings.extraSwitches = read("Browser", "ExtraSwitches");
  settings.tutorialUrl = read("Links", "Tutorial");
  return settings;
}

std::string TrustedCaPath(const Settings& settings) {
  if (settings.caFile.empty() || settings.caFile.front() == '/') return settings.caFile;
  return ProgramPath(settings.caFile);
}

}  // namespace app
