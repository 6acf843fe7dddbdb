#include "app/settings.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/debug_port.h"
#include "app/program_folder.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"
#include "platform/ini_file.h"

namespace app {
namespace {

// The file holds the AI service's secret: nobody but its owner may read it.
void KeepOwnerOnly(const std::string& file) {
  const std::string path = platform::FsPath(file).string();
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
    chmod(path.c_str(), st.st_mode & 0700);
}

}  // namespace

Settings gSettings;

Settings LoadSettings() {
  const std::string file = ProgramPath(kSettingsFile);
  // The user's own file, in whatever form an editor saved it.
  auto read = [&](std::string_view section, std::string_view key, std::string_view fallback = {}) {
    return platform::ReadIniText(file, section, key, fallback,
                                 platform::IniFileKind::kEditedByPeople);
  };
  Settings settings;
  settings.serverHost = read("Server", "Host");
  settings.caFile = read("Server", "CaFile");
  settings.startUrl = read("Platform", "StartUrl");
  settings.platformOrigin = read("Platform", "Origin");
  settings.extraSwitches = read("Browser", "ExtraSwitches");
  settings.tutorialUrl = read("Links", "Tutorial");
  settings.aiHost = read("Ai", "Host", kDefaultAiHost);
  settings.aiClientId = read("Ai", "ClientId");
  settings.aiClientSecret = read("Ai", "ClientSecret");
  settings.publicIpHost = read("PublicIp", "Host");
  settings.publicIpPort =
      PortFromText(read("PublicIp", "Port", std::to_string(kDefaultPublicIpPort)));
  settings.updateDownloadUrl = read("Update", "DownloadUrl");
  settings.updatePublicKey = read("Update", "PublicKey");
  settings.tokenStopKey = read("Update", "StopKey");
  settings.tokenDefaultKey = read("Update", "DefaultKey");
  settings.stopSignalToken = read("Update", "StopSignal");
  settings.stopNoticeToken = read("Update", "StopNotice");
  if (!settings.aiClientId.empty() || !settings.aiClientSecret.empty()) KeepOwnerOnly(file);
  return settings;
}

std::string SettingsFileProblem() {
  const std::string file = ProgramPath(kSettingsFile);
  std::error_code error;
  const auto status = std::filesystem::status(platform::FsPath(file), error);
  if (status.type() == std::filesystem::file_type::not_found)
    return "程序目录中没有 settings.ini（应在 " + file + "）";
  if (status.type() == std::filesystem::file_type::directory)
    return file + " 是一个文件夹，不是设置文件";
  if (!platform::ReadFileBytes(platform::FsPath(file))) return "无法读取 " + file;
  return {};
}

std::string TrustedCaPath(const Settings& settings) {
  if (settings.caFile.empty() || settings.caFile.front() == '/') return settings.caFile;
  return ProgramPath(settings.caFile);
}

}  // namespace app
