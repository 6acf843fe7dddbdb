// The commands of the page settings that go to the page and its child
// sessions (emulation, dialogs, downloads, cache, file chooser), each with the
// record the core keeps to replay it on child sessions attached later.
// Records hold the arguments as the caller gave them, before the clamping the
// message applies; their page key is left 0 for the sender to fill.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "devtools/core.h"
#include "page/session_command.h"
#include "page/session_types.h"

namespace page {

struct SettingCommand {
  std::string_view method;
  ParamsWriter params;  // empty: no "params"
  // Stored in the replace form once the page session answered; none for the
  // settings that are not replayed.
  std::optional<devtools::OverrideRecord> record;
};

// The arguments of the full device-metrics form; the optional ones are written
// only when given.
struct FullDeviceMetrics {
  bool mobile = false;
  int32_t width = 0;
  int32_t height = 0;
  std::optional<int32_t> screenWidth;
  std::optional<int32_t> screenHeight;
  double deviceScaleFactor = 0;
  std::optional<double> scale;
  std::optional<ScreenOrientation> screenOrientation;
  std::optional<int32_t> positionX;
  std::optional<int32_t> positionY;
  std::optional<bool> dontSetVisibleSize;
  std::optional<Viewport> viewport;
};

SettingCommand UserAgentOverrideCommand(std::string_view userAgent, std::string_view acceptLanguage,
                                        std::string_view platform);
// Sizes of 0 or less are sent as 0; screen sizes only when positive.
SettingCommand DeviceMetricsOverrideCommand(int32_t width, int32_t height, int32_t screenWidth,
                                            int32_t screenHeight, bool mobile);
SettingCommand MobileOverrideCommand(bool mobile);
SettingCommand FullDeviceMetricsOverrideCommand(const FullDeviceMetrics& metrics);
SettingCommand EmitTouchEventsForMouseCommand(bool enabled, std::string_view configuration);
// A rate below 1 would speed the page up; it is sent as 1.
SettingCommand CpuThrottlingRateCommand(double rate);
SettingCommand TouchEmulationCommand(bool enabled, std::optional<int32_t> maxTouchPoints);
SettingCommand GeolocationOverrideCommand(double accuracy, double latitude, double longitude);
SettingCommand DeviceOrientationOverrideCommand(double alpha, double beta, double gamma);
SettingCommand JavaScriptDialogCommand(bool accept, std::string_view promptText,
                                       bool promptTextIsUtf8);
// 1 with a path allows downloads into it, 2 denies them, anything else (1
// without a path too) gives the browser's default.
SettingCommand DownloadBehaviorCommand(int32_t behavior, std::string_view downloadPath,
                                       bool downloadPathIsUtf8);
SettingCommand CacheDisabledCommand(bool disabled);
SettingCommand InterceptFileChooserCommand(bool enabled);

}  // namespace page
