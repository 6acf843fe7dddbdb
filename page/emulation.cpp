// Emulation and the other page settings that go to the page and its child
// sessions: dialogs, downloads, cache, file chooser.
#include "devtools/override_kinds.h"
#include "page/page_session.h"
#include "page/setting_commands.h"

namespace page {

// Each setter builds one command with a builder from page/setting_commands.h and returns
// ApplyToSessions' bool unchanged.
bool PageSession::SetUserAgentOverride(std::string_view userAgent, std::string_view acceptLanguage,
                                       std::string_view platform) {
  return ApplyToSessions(UserAgentOverrideCommand(userAgent, acceptLanguage, platform));
}

// The five numbers pass to DeviceMetricsOverrideCommand in the order received, with no range
// checks here.
bool PageSession::SetDeviceMetricsOverride(int32_t width, int32_t height, int32_t screenWidth,
                                           int32_t screenHeight, bool mobile) {
  return ApplyToSessions(
      DeviceMetricsOverrideCommand(width, height, screenWidth, screenHeight, mobile));
}

bool PageSession::SetMobileOverride(bool mobile) {
  return ApplyToSessions(MobileOverrideCommand(mobile));
}

// Unset optionals pass into FullDeviceMetrics as they are, so the builder decides what an absent
// field means.
bool PageSession::SetDeviceMetricsOverrideFull(
    bool mobile, int32_t width, int32_t height, std::optional<int32_t> screenWidth,
    std::optional<int32_t> screenHeight, double deviceScaleFactor, std::optional<double> scale,
    std::optional<ScreenOrientation> screenOrientation, std::optional<int32_t> positionX,
    std::optional<int32_t> positionY, std::optional<bool> dontSetVisibleSize,
    std::optional<Viewport> viewport) {
  // This is the one call in this group that passes SessionScope::kPageOnly; every other call here
  // uses ApplyToSessions' default scope.
  return ApplyToSessions(
      FullDeviceMetricsOverrideCommand(FullDeviceMetrics{
          mobile, width, height, screenWidth, screenHeight, deviceScaleFactor, scale,
          std::move(screenOrientation), positionX, positionY, dontSetVisibleSize, viewport}),
      SessionScope::kPageOnly);
}

bool PageSession::SetEmitTouchEventsForMouse(bool enabled, std::string_view configuration) {
  return ApplyToSessions(EmitTouchEventsForMouseCommand(enabled, configuration));
}

bool PageSession::ClearDeviceMetricsOverride() {
  // The clears use no builder: they pass the method name together with the override kind constant
  // from devtools/override_kinds.h.
  return ApplyToSessions("Emulation.clearDeviceMetricsOverride", devtools::kOverrideDeviceMetrics);
}

bool PageSession::ClearDeviceOrientationOverride() {
  return ApplyToSessions("DeviceOrientation.clearDeviceOrientationOverride",
                         devtools::kOverrideDeviceOrientation);
}

bool PageSession::SetDeviceOrientationOverride(double alpha, double beta, double gamma) {
  return ApplyToSessions(DeviceOrientationOverrideCommand(alpha, beta, gamma));
}

bool PageSession::SetCpuThrottlingRate(double rate) {
  return ApplyToSessions(CpuThrottlingRateCommand(rate));
}

// An empty maxTouchPoints passes through unset.
bool PageSession::SetTouchEmulationEnabled(bool enabled, std::optional<int32_t> maxTouchPoints) {
  return ApplyToSessions(TouchEmulationCommand(enabled, maxTouchPoints));
}

bool PageSession::SetGeolocationOverride(double accuracy, double latitude, double longitude) {
  return ApplyToSessions(GeolocationOverrideCommand(accuracy, latitude, longitude));
}

bool PageSession::ClearGeolocationOverride() {
  return ApplyToSessions("Emulation.clearGeolocationOverride", devtools::kOverrideGeolocation);
}

// promptTextIsUtf8 gives the encoding of promptText, and the builder receives it with the text.
bool PageSession::HandleJavaScriptDialog(bool accept, std::string_view promptText,
                                         bool promptTextIsUtf8) {
  return ApplyToSessions(JavaScriptDialogCommand(accept, promptText, promptTextIsUtf8));
}

// behavior passes through as a raw integer, and downloadPathIsUtf8 gives the path's encoding.
bool PageSession::SetDownloadBehavior(int32_t behavior, std::string_view downloadPath,
                                      bool downloadPathIsUtf8) {
  return ApplyToSessions(DownloadBehaviorCommand(behavior, downloadPath, downloadPathIsUtf8));
}

bool PageSession::SetCacheDisabled(bool disabled) {
  return ApplyToSessions(CacheDisabledCommand(disabled));
}

bool PageSession::SetInterceptFileChooserDialog(bool enabled) {
  return ApplyToSessions(InterceptFileChooserCommand(enabled));
}

}  // namespace page
