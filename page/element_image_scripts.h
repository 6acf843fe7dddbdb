// The pure pieces of the element image operations: data image addresses,
// the image type a canvas is asked for, and the scripts that resolve an
// address and draw an image onto a canvas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/session_types.h"

namespace page {

// Whether the first 23 characters hold both "data:image/" and ";base64,"
// (so image/png and image/jpeg are, image/svg+xml is not).
bool IsDataImageUrl(std::string_view text);

// A data image address without its "data:image/<type>;base64," prefix
// (the first occurrence or every one); any other text unchanged.
std::string StripDataUrlPrefix(std::string_view text,
                               DataUrlPrefixRemoval removal = DataUrlPrefixRemoval::kFirst);

// "image/jpeg" for a JPEG flag of exactly 1, else "image/png".
std::string_view ImageType(int32_t jpeg);

// Evaluates to `address` made absolute against the document's base address.
std::string UrlResolveScript(std::string_view address);

// Draws the image `elementReference` names onto a new canvas of `width` by
// `height` (0: the image's own) and keeps it in the global canvasnode. The
// XPath helper is declared by the script itself.
std::string CanvasImageScript(std::string_view elementReference, int32_t width, int32_t height);

// canvasnode as a data address of `imageType`.
std::string CanvasReadScript(std::string_view imageType);

}  // namespace page
