/*
 * Builds the capture and resource-content commands by creating members through JSON Pointers in a
 * document that MakeCommandDocument starts. Each builder writes only the parameters that are
 * given. A number at or below kTiny counts as absent, except a clip's scale, which is replaced by
 * 1.0 when near zero in magnitude. SetText passes the document's allocator with each string.
 */
#include "page/capture_commands.h"

#include <cmath>
#include <string>

#include "devtools/contexts_frames.h"
#include "foundation/json/json_document.h"
#include "page/command_document.h"

namespace page {

namespace {

// Below this a number counts as not given.
constexpr double kTiny = 1e-7;

void SetText(foundation::JsonDocument& command, std::string_view pointer, std::string_view text) {
  command.CreateValueByPointer(pointer).SetString(text, command.GetAllocator());
}

}  // namespace

void BuildScreenshotCommand(foundation::JsonDocument& command,
                            const std::optional<ScreenshotClip>& clip, int32_t format,
                            int32_t quality, int32_t captureBeyondViewport) {
  MakeCommandDocument(command, "Page.captureScreenshot");
  // Position and size are written even when zero. A scale of 0 or 1e-8 becomes 1.0, while -2 is
  // kept because the test uses its magnitude.
  if (clip) {
    command.CreateValueByPointer("/params/clip/x").SetDouble(clip->x);
    command.CreateValueByPointer("/params/clip/y").SetDouble(clip->y);
    command.CreateValueByPointer("/params/clip/width").SetDouble(clip->width);
    command.CreateValueByPointer("/params/clip/height").SetDouble(clip->height);
    command.CreateValueByPointer("/params/clip/scale")
        .SetDouble(std::fabs(clip->scale) > kTiny ? clip->scale : 1.0);
  }
  // Any format other than 1 writes no format at all. Quality is written only together with jpeg
  // and only when positive.
  if (format == 1) {
    SetText(command, "/params/format", "jpeg");
    if (quality > 0) command.CreateValueByPointer("/params/quality").SetInt(quality);
  }
  // Only exactly 1 turns this on; 2 or -1 leave it out.
  if (captureBeyondViewport == 1) {
    command.CreateValueByPointer("/params/captureBeyondViewport").SetBool(true);
  }
}

void BuildPrintToPdfCommand(foundation::JsonDocument& command, const PdfOptions& options) {
  MakeCommandDocument(command, "Page.printToPDF");
  const auto flag = [&](std::string_view pointer, bool on) {
    if (on) command.CreateValueByPointer(pointer).SetBool(true);
  };
  const auto text = [&](std::string_view pointer, std::string_view value) {
    if (!value.empty()) SetText(command, pointer, value);
  };
  // Unlike the clip's scale, this test has no fabs, so a margin of -1 or 0 is omitted while 0.5 is
  // written.
  const auto number = [&](std::string_view pointer, double value) {
    if (value > kTiny) command.CreateValueByPointer(pointer).SetDouble(value);
  };
  // The order of these calls sets the order of the members inside "params".
  flag("/params/displayHeaderFooter", options.displayHeaderFooter);
  text("/params/headerTemplate", options.headerTemplate);
  text("/params/footerTemplate", options.footerTemplate);
  flag("/params/ignoreInvalidPageRanges", options.ignoreInvalidPageRanges);
  flag("/params/landscape", options.landscape);
  number("/params/marginTop", options.marginTop);
  number("/params/marginBottom", options.marginBottom);
  number("/params/marginLeft", options.marginLeft);
  number("/params/marginRight", options.marginRight);
  text("/params/pageRanges", options.pageRanges);
  number("/params/paperHeight", options.paperHeight);
  number("/params/paperWidth", options.paperWidth);
  flag("/params/preferCSSPageSize", options.preferCSSPageSize);
  flag("/params/printBackground", options.printBackground);
  number("/params/scale", options.scale);
}

void BuildResourceContentCommand(foundation::JsonDocument& command, std::string_view frameKey,
                                 std::string_view url) {
  MakeCommandDocument(command, "Page.getResourceContent");
  // The first part of frameKey is the frame id, and any second part is the session id.
  SetText(command, "/params/frameId", devtools::KeyFirstPart(frameKey));
  SetText(command, "/params/url", url);
  const std::string sessionId = devtools::KeySecondPart(frameKey);
  if (!sessionId.empty()) {
    // The member is added at the top level, after "params", which already exists at this point.
    command.AddMemberString("sessionId", sessionId, command.GetAllocator());
  }
}

}  // namespace page
