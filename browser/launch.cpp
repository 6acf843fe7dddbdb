#include "browser/launch.h"

#include "browser/browser_controller.h"
#include "browser/command_line.h"
#include "browser/extension_packs.h"
#include "browser/page_targets.h"
#include "browser/process_start.h"
#include "browser/profile_folder.h"
#include "devtools/core.h"
#include "devtools/debug_port.h"
#include "devtools/devtools_http.h"
#include "devtools/local_server.h"
#include "foundation/utilities.h"
#include "foundation/waits.h"
#include "platform/fs_path.h"

namespace browser {

namespace {

constexpr int32_t kDefaultStartTimeoutMs = 60000;
constexpr int32_t kDirectStartPauseMs = 1000;
constexpr int kOwnerPolls = 30;
constexpr int32_t kOwnerPollMs = 100;

// A port the wait can see; 0 or -1 would start a browser nobody finds.
bool IsUsablePort(int32_t port) {
  return port >= 1 && port <= 65535;
}

// The extension folders to load, in the order they are named on the command line.
std::vector<std::string> InstallExtensions(std::string_view profileFolder,
                                           const LaunchOptions& options,
                                           std::string_view extraSwitches,
                                           const ProxySettings& proxy,
                                           const std::vector<ExtensionFolder>& extensions,
                                           bool kestromPack, bool userScriptPack) {
  std::vector<std::string> folders;
  const auto add = [&folders](std::string folder) {
    if (!folder.empty()) folders.push_back(std::move(folder));
  };
  if (ProxyExtensionWanted(proxy, options.proxyServer, extraSwitches,
                           !BuiltInPackBytes(BuiltInPack::kProxy).empty())) {
    std::string folder = UnpackExtensionPack(BuiltInPack::kProxy, profileFolder);
    if (!folder.empty())
      WriteProxyExtensionConfig(proxy, platform::JoinPath(folder, "background.js"));
    add(std::move(folder));
  }
  for (const ExtensionFolder& extension : extensions)
    add(CopyUserExtension(extension, profileFolder));
  if (kestromPack) add(UnpackExtensionPack(BuiltInPack::kKestrom, profileFolder));
  if (userScriptPack && devtools::gLocalServerStarted.load() != 0)
    add(UnpackExtensionPack(BuiltInPack::kUserScripts, profileFolder));
  return folders;
}

}  // namespace

bool LaunchBrowser(std::string_view browserPath, int32_t port, std::string_view profileFolder,
                   bool clearProfile, std::string_view templateFolder, LaunchOptions& options,
                   std::string_view extraSwitches, int32_t* processId, const ProxySettings& proxy,
                   const std::vector<ExtensionFolder>& extensions, bool kestromPack,
                   bool userScriptPack, int32_t launchMethod, bool cascadeWindows) {
  if (!IsUsablePort(port) || !foundation::FileExists(browserPath)) return false;
  // Checked before the profile is emptied: a taken port fails the launch anyway.
  if (devtools::PortOwnerPid(port) > 0) return false;
  if (!profileFolder.empty() &&
      (IsDataDirLocked(profileFolder) ||
       !PrepareProfileFolder(profileFolder, clearProfile, templateFolder)))
    return false;

  const std::vector<std::string> folders = InstallExtensions(
      profileFolder, options, extraSwitches, proxy, extensions, kestromPack, userScriptPack);
  const std::string switches =
      BuildLaunchSwitches(port, profileFolder, options, extraSwitches, folders, cascadeWindows);

  int32_t pid = 0;
  if (launchMethod == 1) {
    pid = StartProcess(browserPath, switches, {});
    foundation::DelayMs(kDirectStartPauseMs);
  } else if (launchMethod == 2) {
    pid = ShellStart(browserPath, switches);
  } else {
    pid = StartDetachedProcess(browserPath, switches, {});
  }
  if (pid < 1) return false;

  for (int i = 0; i < kOwnerPolls; ++i) {
    foundation::DelayMs(kOwnerPollMs);
    const int32_t owner = devtools::PortOwnerPid(port);
    if (processId) *processId = owner;
    if (owner > 0) break;
  }
  return true;
}

bool BrowserController::LaunchOrAttach(
    int32_t port, std::string_view browserPath, std::string_view profileFolder, bool clearProfile,
    std::string_view templateFolder, LaunchOptions* options, std::string_view extraSwitches,
    int32_t* processId, const ProxySettings& proxy, const std::vector<ExtensionFolder>& extensions,
    bool kestromPack, bool userScriptPack, int32_t startTimeoutMs, int32_t launchMethod,
    bool cascadeWindows) {
  if (!devtools::gCoreStarted.load() || !IsUsablePort(port)) return false;
  std::vector<std::string> ids;
  devtools::ListPageIds(port, ids);
  if (ids.empty()) {
    if (browserPath.empty()) return false;
    LaunchOptions defaults;
    LaunchOptions& used = options ? *options : defaults;
    if (!LaunchBrowser(browserPath, port, profileFolder, clearProfile, templateFolder, used,
                       extraSwitches, processId, proxy, extensions, kestromPack, userScriptPack,
                       launchMethod, cascadeWindows) ||
        !WaitForDebuggingPort(port, startTimeoutMs == 0 ? kDefaultStartTimeoutMs : startTimeoutMs))
      return false;
    devtools::ListPageIds(port, ids);
  }
  if (ids.empty()) return false;
  // The page was just listed: the bind stands whatever its own check says.
  BindToTarget(port, ids.front());
  return true;
}

}  // namespace browser
