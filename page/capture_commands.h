// The capture and resource-content commands, built as documents whose
// members appear in the order they are set: "method" first, then each
// parameter by JSON Pointer, so a command without parameters has no
// "params".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "page/session_types.h"

namespace foundation {
class JsonDocument;
}

namespace page {

// "Page.captureScreenshot": the clip (its scale 1 when not above 1e-7 in
// magnitude), "jpeg" for format 1 with its quality when above 0, and
// captureBeyondViewport for 1.
void BuildScreenshotCommand(foundation::JsonDocument& command,
                            const std::optional<ScreenshotClip>& clip, int32_t format,
                            int32_t quality, int32_t captureBeyondViewport);

// "Page.printToPDF" with the options that are set: true flags, non-empty
// texts (code page 936) and numbers above 1e-7.
void BuildPrintToPdfCommand(foundation::JsonDocument& command, const PdfOptions& options);

// "Page.getResourceContent" for the frame id of `frameKey`, with its session
// id as "sessionId" after "params" when the key has one.
void BuildResourceContentCommand(foundation::JsonDocument& command, std::string_view frameKey,
                                 std::string_view url);

}  // namespace page
