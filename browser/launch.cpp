#include "browser/launch.h"

#include <algorithm>
#include <memory>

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
// The port wait's own poll interval: between two looks the launch sees
// whether the browser is still there.
constexpr int32_t kPortWaitSliceMs = 500;
constexpr std::size_t kErrorLinesKept = 5;

thread_local LaunchFailure tLastFailure;
thread_local int tLastKeeperError = 0;

bool Fail(LaunchFailure failure) {
  tLastFailure = std::move(failure);
  return false;
}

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

// LaunchBrowser, keeping the started process's watch for the port wait.
bool StartBrowser(std::string_view browserPath, int32_t port, std::string_view profileFolder,
                  bool clearProfile, std::string_view templateFolder, LaunchOptions& options,
                  std::string_view extraSwitches, int32_t* processId, const ProxySettings& proxy,
                  const std::vector<ExtensionFolder>& extensions, bool kestromPack,
                  bool userScriptPack, int32_t launchMethod, bool cascadeWindows,
                  std::shared_ptr<const ProcessWatch>& watch) {
  tLastFailure = {};
  tLastKeeperError = 0;
  if (!IsUsablePort(port)) return Fail({.cause = LaunchFailureCause::kBadPort, .port = port});
  // An address stays an address: one led by "-" would be a switch of the
  // browser's (or of its launcher script's) own choosing.
  if (ReadsAsSwitch(options.startUrl))
    return Fail({.cause = LaunchFailureCause::kStartUrlRefused, .path = options.startUrl});
  if (!foundation::FileExists(browserPath))
    return Fail({.cause = LaunchFailureCause::kProgramMissing, .path = std::string(browserPath)});
  // Checked before the profile is emptied: a taken port fails the launch
  // anyway. Any socket on the port takes it, also one whose owner (another
  // user's process) cannot be found, and one on IPv6.
  if (!devtools::IsPortFree(port, 0))
    return Fail({.cause = LaunchFailureCause::kPortTaken,
                 .port = port,
                 .portOwner = devtools::PortOwnerPid(port)});
  if (!profileFolder.empty() && IsDataDirLocked(profileFolder))
    return Fail({.cause = LaunchFailureCause::kProfileHeld, .path = std::string(profileFolder)});
  if (!profileFolder.empty() && !PrepareProfileFolder(profileFolder, clearProfile, templateFolder))
    return Fail({.cause = LaunchFailureCause::kProfileNotMade, .path = std::string(profileFolder)});

  const std::vector<std::string> folders = InstallExtensions(
      profileFolder, options, extraSwitches, proxy, extensions, kestromPack, userScriptPack);
  const std::string switches =
      BuildLaunchSwitches(port, profileFolder, options, extraSwitches, folders, cascadeWindows);

  int32_t pid = 0;
  if (launchMethod == 1) {
    pid = StartProcess(browserPath, switches, {}, &watch);
    foundation::DelayMs(kDirectStartPauseMs);
  } else if (launchMethod == 2) {
    pid = ShellStart(browserPath, switches, &watch);
  } else {
    pid = StartDetachedProcess(browserPath, switches, {}, &watch);
  }
  if (pid < 1)
    return Fail({.cause = LaunchFailureCause::kStartFailed, .path = std::string(browserPath)});
  if (watch) tLastKeeperError = watch->KeeperStartError();

  for (int i = 0; i < kOwnerPolls; ++i) {
    foundation::DelayMs(kOwnerPollMs);
    if (foundation::WaitsEnded()) break;
    const int32_t owner = devtools::PortOwnerPid(port);
    if (processId) *processId = owner;
    if (owner > 0) break;
  }
  return true;
}

// WaitForDebuggingPort, cut short when the started browser has ended and
// nothing it started holds its standard error (no page can come any more),
// or when the thread's waits have ended (each slice would return at once).
bool WaitForPortOrEnd(int32_t port, int32_t timeoutMs, const ProcessWatch* watch) {
  const int64_t start = foundation::PerfCounterMs();
  for (;;) {
    const int64_t left = timeoutMs - (foundation::PerfCounterMs() - start);
    if (left <= 0) return false;
    if (WaitForDebuggingPort(port, static_cast<int32_t>(std::min<int64_t>(left, kPortWaitSliceMs))))
      return true;
    if (foundation::WaitsEnded()) return false;
    if (watch && watch->HasEnded() && watch->ErrorOutputClosed()) return false;
  }
}

// The cause of a start whose port listed no page.
LaunchFailure NoPageFailure(int32_t port, const ProcessWatch* watch) {
  if (watch && watch->HasEnded())
    return {.cause = LaunchFailureCause::kEndedBeforePort,
            .port = port,
            .waitStatus = watch->WaitStatus(),
            .lastErrorLines = watch->LastErrorLines(kErrorLinesKept)};
  return {.cause = LaunchFailureCause::kNoPageInTime,
          .port = port,
          .lastErrorLines =
              watch ? watch->LastErrorLines(kErrorLinesKept) : std::vector<std::string>{}};
}

}  // namespace

LaunchFailure LastLaunchFailure() {
  return tLastFailure;
}

int LastLaunchKeeperError() {
  return tLastKeeperError;
}

bool LaunchBrowser(std::string_view browserPath, int32_t port, std::string_view profileFolder,
                   bool clearProfile, std::string_view templateFolder, LaunchOptions& options,
                   std::string_view extraSwitches, int32_t* processId, const ProxySettings& proxy,
                   const std::vector<ExtensionFolder>& extensions, bool kestromPack,
                   bool userScriptPack, int32_t launchMethod, bool cascadeWindows) {
  std::shared_ptr<const ProcessWatch> watch;
  return StartBrowser(browserPath, port, profileFolder, clearProfile, templateFolder, options,
                      extraSwitches, processId, proxy, extensions, kestromPack, userScriptPack,
                      launchMethod, cascadeWindows, watch);
}

bool BrowserController::LaunchOrAttach(
    int32_t port, std::string_view browserPath, std::string_view profileFolder, bool clearProfile,
    std::string_view templateFolder, LaunchOptions* options, std::string_view extraSwitches,
    int32_t* processId, const ProxySettings& proxy, const std::vector<ExtensionFolder>& extensions,
    bool kestromPack, bool userScriptPack, int32_t startTimeoutMs, int32_t launchMethod,
    bool cascadeWindows) {
  tLastFailure = {};
  tLastKeeperError = 0;
  if (!devtools::gCoreStarted.load()) return Fail({.cause = LaunchFailureCause::kCoreNotStarted});
  if (!IsUsablePort(port)) return Fail({.cause = LaunchFailureCause::kBadPort, .port = port});
  // The program is ending (the window was closed): no step of the launch
  // follows, and what was done of it counts for nothing.
  const auto cutShort = [] { return Fail({.cause = LaunchFailureCause::kCutShort}); };
  std::vector<std::string> ids;
  devtools::ListPageIds(port, ids);
  if (foundation::WaitsEnded()) return cutShort();
  if (ids.empty()) {
    if (browserPath.empty()) return Fail({.cause = LaunchFailureCause::kNoBrowserPath});
    LaunchOptions defaults;
    LaunchOptions& used = options ? *options : defaults;
    std::shared_ptr<const ProcessWatch> watch;
    if (!StartBrowser(browserPath, port, profileFolder, clearProfile, templateFolder, used,
                      extraSwitches, processId, proxy, extensions, kestromPack, userScriptPack,
                      launchMethod, cascadeWindows, watch))
      return false;
    const bool listed = WaitForPortOrEnd(
        port, startTimeoutMs == 0 ? kDefaultStartTimeoutMs : startTimeoutMs, watch.get());
    if (foundation::WaitsEnded()) return cutShort();
    if (!listed) return Fail(NoPageFailure(port, watch.get()));
    devtools::ListPageIds(port, ids);
    if (ids.empty()) return Fail(NoPageFailure(port, watch.get()));
  }
  // The page was just listed: the bind stands whatever its own check says.
  BindToTarget(port, ids.front());
  if (foundation::WaitsEnded()) return cutShort();
  return true;
}

}  // namespace browser
