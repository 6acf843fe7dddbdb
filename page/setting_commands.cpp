/*
 * Turns each page setting into a DevTools method name, a deferred writer for its "params" object
 * and, for the replayed settings, an override record of its own kind. The small Write helpers put
 * one key and value on a JsonWriter, and Params wraps a member-writing callable so nothing is
 * written until the sender runs the returned writer. Each builder fills the record from the raw
 * arguments first, then captures by value what its writer needs. Message and record can therefore
 * differ: the message clamps sizes and leaves out absent or empty values, while the record keeps
 * them as given or as the devtools absence markers.
 */
#include "page/setting_commands.h"

#include <array>
#include <string>
#include <utility>

#include "devtools/override_kinds.h"
#include "foundation/json/json_writer.h"

namespace page {
namespace {

using devtools::OverrideRecord;
using foundation::JsonWriter;

// Every builder starts from this, so only the fields its kind uses are set and the rest keep
// OverrideRecord's defaults.
OverrideRecord Record(devtools::OverrideKind kind) {
  OverrideRecord record;
  record.kind = kind;
  return record;
}

void WriteInt(JsonWriter& writer, std::string_view key, int32_t value) {
  writer.Key(key);
  writer.Int(value);
}

void WriteDouble(JsonWriter& writer, std::string_view key, double value) {
  writer.Key(key);
  writer.Double(value);
}

void WriteBool(JsonWriter& writer, std::string_view key, bool value) {
  writer.Key(key);
  writer.Bool(value);
}

// isUtf8 goes straight to JsonWriter::String; only the dialog prompt and the download path pass
// anything but the default false.
void WriteText(JsonWriter& writer, std::string_view key, std::string_view text,
               bool isUtf8 = false) {
  writer.Key(key);
  writer.String(text, isUtf8);
}

// "params" around what `members` writes.
template <typename Members>
ParamsWriter Params(Members members) {
  // The callable is moved into the returned writer, which can run after the builder has returned,
  // so captures here are by value and the dialog prompt and download path are copied into owned
  // strings.
  return [members = std::move(members)](JsonWriter& writer) {
    writer.Key("params");
    writer.StartObject();
    members(writer);
    writer.EndObject();
  };
}

// Geolocation and orientation: three doubles, sent and kept in real1 to real3.
SettingCommand ThreeRealsCommand(std::string_view method, devtools::OverrideKind kind,
                                 std::array<std::pair<std::string_view, double>, 3> members) {
  OverrideRecord record = Record(kind);
  record.real1 = members[0].second;
  record.real2 = members[1].second;
  record.real3 = members[2].second;
  return {method, Params([members](JsonWriter& writer) {
            for (const auto& [key, value] : members) WriteDouble(writer, key, value);
          }),
          record};
}

// Clamps a size for the message only: -20 and 0 give 0, 640 stays 640.
int32_t NotBelowZero(int32_t size) {
  return size > 0 ? size : 0;
}

}  // namespace

// The user agent is written even when empty; accept language and platform only when non-empty,
// though the record keeps all three as given.
SettingCommand UserAgentOverrideCommand(std::string_view userAgent, std::string_view acceptLanguage,
                                        std::string_view platform) {
  OverrideRecord record = Record(devtools::kOverrideUserAgent);
  record.text1 = userAgent;
  record.text2 = acceptLanguage;
  record.text3 = platform;
  return {"Network.setUserAgentOverride", Params([record](JsonWriter& writer) {
            WriteText(writer, "userAgent", record.text1);
            if (!record.text2.empty()) WriteText(writer, "acceptLanguage", record.text2);
            if (!record.text3.empty()) WriteText(writer, "platform", record.text3);
          }),
          record};
}

// The record stores the raw sizes, so a width of -20 is recorded as -20 while the message sends 0;
// text1 carries the label of this short form, where the full form puts the orientation type
// instead.
SettingCommand DeviceMetricsOverrideCommand(int32_t width, int32_t height, int32_t screenWidth,
                                            int32_t screenHeight, bool mobile) {
  OverrideRecord record = Record(devtools::kOverrideDeviceMetrics);
  record.flag1 = mobile ? 1 : 0;
  record.text1 = devtools::kDeviceMetricsLabel;
  record.int1 = width;
  record.int2 = height;
  record.int3 = screenWidth;
  record.int4 = screenHeight;
  return {"Emulation.setDeviceMetricsOverride", Params([=](JsonWriter& writer) {
            WriteDouble(writer, "deviceScaleFactor", 0);
            WriteBool(writer, "mobile", mobile);
            WriteInt(writer, "height", NotBelowZero(height));
            WriteInt(writer, "width", NotBelowZero(width));
            if (screenHeight > 0) WriteInt(writer, "screenHeight", screenHeight);
            if (screenWidth > 0) WriteInt(writer, "screenWidth", screenWidth);
          }),
          record};
}

// Shares the device-metrics method but sends the scale factor and both sizes as 0, so only mobile
// varies; its record is a separate kind holding just the flag.
SettingCommand MobileOverrideCommand(bool mobile) {
  OverrideRecord record = Record(devtools::kOverrideMobileFlag);
  record.flag1 = mobile ? 1 : 0;
  return {"Emulation.setDeviceMetricsOverride", Params([mobile](JsonWriter& writer) {
            WriteDouble(writer, "deviceScaleFactor", 0);
            WriteBool(writer, "mobile", mobile);
            WriteInt(writer, "height", 0);
            WriteInt(writer, "width", 0);
          }),
          record};
}

SettingCommand FullDeviceMetricsOverrideCommand(const FullDeviceMetrics& metrics) {
  // Every argument left out is stored as the marker the replay reads as absent.
  OverrideRecord record = Record(devtools::kOverrideDeviceMetrics);
  record.flag1 = metrics.mobile ? 1 : 0;
  record.real1 = metrics.deviceScaleFactor;
  record.int1 = metrics.width;
  record.int2 = metrics.height;
  // Without an orientation, text1 takes the absence marker and int7 a plain 0.
  record.text1 = metrics.screenOrientation ? std::string_view(metrics.screenOrientation->type)
                                           : devtools::kNoTextArgument;
  record.int7 = metrics.screenOrientation ? metrics.screenOrientation->angle : 0;
  // Absent gives the text absence marker, true gives kTrueText and false gives kFalseText.
  record.text2 = !metrics.dontSetVisibleSize   ? devtools::kNoTextArgument
                 : *metrics.dontSetVisibleSize ? devtools::kTrueText
                                               : devtools::kFalseText;
  record.int5 = metrics.positionX.value_or(devtools::kNoIntArgument);
  record.int6 = metrics.positionY.value_or(devtools::kNoIntArgument);
  record.real2 = metrics.scale.value_or(devtools::kNoRealArgument);
  // Screen height goes to int4 and screen width to int3, the same slots the short form uses.
  record.int4 = metrics.screenHeight.value_or(devtools::kNoIntArgument);
  record.int3 = metrics.screenWidth.value_or(devtools::kNoIntArgument);
  if (metrics.viewport) {
    record.real3 = metrics.viewport->x;
    record.real4 = metrics.viewport->y;
    record.real5 = metrics.viewport->width;
    record.real6 = metrics.viewport->height;
    record.real7 = metrics.viewport->scale;
  } else {
    record.real3 = devtools::kNoRealArgument;
  }
  // Unlike the short form, the optional sizes and positions are sent as given whenever present, 0
  // and negatives included; only width and height are clamped.
  return {"Emulation.setDeviceMetricsOverride", Params([metrics](JsonWriter& writer) {
            WriteDouble(writer, "deviceScaleFactor", metrics.deviceScaleFactor);
            WriteBool(writer, "mobile", metrics.mobile);
            WriteInt(writer, "width", NotBelowZero(metrics.width));
            WriteInt(writer, "height", NotBelowZero(metrics.height));
            if (const auto& orientation = metrics.screenOrientation) {
              writer.Key("screenOrientation");
              writer.StartObject();
              WriteText(writer, "type", orientation->type);
              WriteInt(writer, "angle", orientation->angle);
              writer.EndObject();
            }
            if (metrics.dontSetVisibleSize) {
              WriteBool(writer, "dontSetVisibleSize", *metrics.dontSetVisibleSize);
            }
            if (metrics.positionX) WriteInt(writer, "positionX", *metrics.positionX);
            if (metrics.positionY) WriteInt(writer, "positionY", *metrics.positionY);
            if (metrics.scale) WriteDouble(writer, "scale", *metrics.scale);
            if (metrics.screenHeight) WriteInt(writer, "screenHeight", *metrics.screenHeight);
            if (metrics.screenWidth) WriteInt(writer, "screenWidth", *metrics.screenWidth);
            if (const auto& viewport = metrics.viewport) {
              writer.Key("viewport");
              writer.StartObject();
              WriteDouble(writer, "x", viewport->x);
              WriteDouble(writer, "y", viewport->y);
              WriteDouble(writer, "width", viewport->width);
              WriteDouble(writer, "height", viewport->height);
              WriteDouble(writer, "scale", viewport->scale);
              writer.EndObject();
            }
          }),
          record};
}

SettingCommand EmitTouchEventsForMouseCommand(bool enabled, std::string_view configuration) {
  OverrideRecord record = Record(devtools::kOverrideEmitTouchEvents);
  record.flag1 = enabled ? 1 : 0;
  record.text1 = configuration;
  // configuration is left out of the message when empty; the record holds it either way.
  return {"Emulation.setEmitTouchEventsForMouse", Params([enabled, record](JsonWriter& writer) {
            WriteBool(writer, "enabled", enabled);
            if (!record.text1.empty()) WriteText(writer, "configuration", record.text1);
          }),
          record};
}

SettingCommand CpuThrottlingRateCommand(double rate) {
  OverrideRecord record = Record(devtools::kOverrideCpuThrottling);
  record.real1 = rate;
  // Example: 0.5 gives 0.5 - 1 = -0.5, below the negative tolerance, so 1.0 is sent while the
  // record keeps 0.5; a rate under 1 by no more than kNoRealTolerance is sent unchanged.
  const double sent = rate - 1 < -devtools::kNoRealTolerance ? 1.0 : rate;
  return {"Emulation.setCPUThrottlingRate",
          Params([sent](JsonWriter& writer) { WriteDouble(writer, "rate", sent); }), record};
}

SettingCommand TouchEmulationCommand(bool enabled, std::optional<int32_t> maxTouchPoints) {
  OverrideRecord record = Record(devtools::kOverrideTouchEmulation);
  record.flag1 = enabled ? 1 : 0;
  // An absent count is recorded as kNoMaxTouchPoints and left out of the message.
  record.int1 = maxTouchPoints.value_or(devtools::kNoMaxTouchPoints);
  return {"Emulation.setTouchEmulationEnabled", Params([=](JsonWriter& writer) {
            WriteBool(writer, "enabled", enabled);
            if (maxTouchPoints) WriteInt(writer, "maxTouchPoints", *maxTouchPoints);
          }),
          record};
}

SettingCommand GeolocationOverrideCommand(double accuracy, double latitude, double longitude) {
  return ThreeRealsCommand(
      "Emulation.setGeolocationOverride", devtools::kOverrideGeolocation,
      {{{"accuracy", accuracy}, {"latitude", latitude}, {"longitude", longitude}}});
}

SettingCommand DeviceOrientationOverrideCommand(double alpha, double beta, double gamma) {
  return ThreeRealsCommand("DeviceOrientation.setDeviceOrientationOverride",
                           devtools::kOverrideDeviceOrientation,
                           {{{"alpha", alpha}, {"beta", beta}, {"gamma", gamma}}});
}

SettingCommand JavaScriptDialogCommand(bool accept, std::string_view promptText,
                                       bool promptTextIsUtf8) {
  // Carries no record, so a dialog answer is not replayed; an empty prompt leaves promptText out.
  return {"Page.handleJavaScriptDialog",
          Params([accept, prompt = std::string(promptText), promptTextIsUtf8](JsonWriter& writer) {
            WriteBool(writer, "accept", accept);
            if (!prompt.empty()) WriteText(writer, "promptText", prompt, promptTextIsUtf8);
          }),
          std::nullopt};
}

SettingCommand DownloadBehaviorCommand(int32_t behavior, std::string_view downloadPath,
                                       bool downloadPathIsUtf8) {
  // Example: 1 with a non-empty path gives "allow" plus the path; 2 gives "deny" and drops any
  // path; 1 with an empty path, 0 or 3 gives "default" with no path.
  const bool allow = behavior == 1 && !downloadPath.empty();
  const std::string_view kind = allow ? "allow" : behavior == 2 ? "deny" : "default";
  return {"Page.setDownloadBehavior",
          Params([=, path = std::string(allow ? downloadPath : std::string_view())](
                     JsonWriter& writer) {
            if (allow) WriteText(writer, "downloadPath", path, downloadPathIsUtf8);
            WriteText(writer, "behavior", kind);
          }),
          std::nullopt};
}

SettingCommand CacheDisabledCommand(bool disabled) {
  return {"Network.setCacheDisabled",
          Params([disabled](JsonWriter& writer) { WriteBool(writer, "cacheDisabled", disabled); }),
          std::nullopt};
}

SettingCommand InterceptFileChooserCommand(bool enabled) {
  // Recorded under its own kind, unlike the dialog, download and cache settings, so this one is
  // replayed.
  OverrideRecord record = Record(devtools::kOverrideFileChooserInterception);
  record.flag1 = enabled ? 1 : 0;
  return {"Page.setInterceptFileChooserDialog",
          Params([enabled](JsonWriter& writer) { WriteBool(writer, "enabled", enabled); }), record};
}

}  // namespace page
