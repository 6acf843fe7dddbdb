// The kinds of stored page settings and the values that mark an argument the
// caller left out. The setting operations write these; the replay on child
// sessions reads them back as "absent".
#pragma once

#include <cstdint>
#include <string_view>

namespace devtools {

enum OverrideKind : int32_t {
  kOverrideInitScript = 1,
  kOverrideInterceptionPattern = 2,
  kOverrideCpuThrottling = 3,
  kOverrideTouchEmulation = 4,
  kOverrideGeolocation = 5,
  kOverrideUserAgent = 6,
  kOverrideDeviceMetrics = 7,
  kOverrideDeviceOrientation = 8,
  kOverrideEmitTouchEvents = 9,
  kOverrideMobileFlag = 10,  // stored, never replayed
  kOverrideBreakpoint = 11,
  kOverrideFileChooserInterception = 12,
};

// "Kestrom空参数" in code page 936: a text or boolean argument left out.
inline constexpr std::string_view kNoTextArgument = "Kestrom\xBF\xD5\xB2\xCE\xCA\xFD";
inline constexpr int32_t kNoIntArgument = -9999511;
// Any value within kNoRealTolerance of it counts as absent.
inline constexpr double kNoRealArgument = 0.9999511;
inline constexpr double kNoRealTolerance = 0.0000001;
inline constexpr int32_t kNoMaxTouchPoints = -991;
// In text1 of a device-metrics record: the short form.
inline constexpr std::string_view kDeviceMetricsLabel = "SimpleDeviceMetrics";
// dontSetVisibleSize as stored: "真" and "假" in code page 936.
inline constexpr std::string_view kTrueText = "\xD5\xE6";
inline constexpr std::string_view kFalseText = "\xBC\xD9";

}  // namespace devtools
