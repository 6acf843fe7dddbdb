/*
 * Builds the scripts and strings used to read an element's image. These are a test and stripper
 * for data:image Base64 URLs, the image type text, a script that resolves an address through an
 * anchor, and scripts that draw an element onto a canvas and read it back. CanvasImageScript
 * stores the canvas in the page global `canvasnode`, which CanvasReadScript reads. The read script
 * must therefore run after the draw script.
 */
#include "page/element_image_scripts.h"

#include "foundation/script_literal.h"
#include "page/element_script.h"

namespace page {

namespace {

constexpr std::string_view kDataImage = "data:image/";
constexpr std::string_view kBase64Mark = ";base64,";
constexpr size_t kDataPrefixWindow = 23;

}  // namespace

bool IsDataImageUrl(std::string_view text) {
  // Only the first 23 characters are searched. "data:image/jpeg;base64," is exactly 23 and fits.
  const std::string_view head = text.substr(0, kDataPrefixWindow);
  return head.find(kDataImage) != std::string_view::npos &&
         head.find(kBase64Mark) != std::string_view::npos;
}

std::string StripDataUrlPrefix(std::string_view text, DataUrlPrefixRemoval removal) {
  // Text that is not a data image URL comes back unchanged.
  if (!IsDataImageUrl(text)) return std::string(text);
  const std::string_view head = text.substr(0, kDataPrefixWindow);
  const size_t typeStart = head.find(kDataImage) + kDataImage.size();
  const size_t typeEnd = head.find(kBase64Mark, typeStart);
  // A mark that only comes before "data:image/" leaves no type between them.
  const std::string_view type = typeEnd == std::string_view::npos
                                    ? std::string_view()
                                    : head.substr(typeStart, typeEnd - typeStart);
  // The prefix is rebuilt from the type found at the start. Only that exact prefix is removed, so
  // image/jpeg prefixes stay when the first one was image/png.
  const std::string prefix = std::string(kDataImage) + std::string(type) + std::string(kBase64Mark);
  std::string result;
  result.reserve(text.size());
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(prefix, from);
    if (at == std::string_view::npos) break;
    result.append(text.substr(from, at - from));
    from = at + prefix.size();
    // kFirst stops after one removal; otherwise every occurrence is cut.
    if (removal == DataUrlPrefixRemoval::kFirst) break;
  }
  result.append(text.substr(from));
  return result;
}

std::string_view ImageType(int32_t jpeg) {
  // Only 1 selects JPEG; every other value gives PNG.
  return jpeg == 1 ? "image/jpeg" : "image/png";
}

std::string UrlResolveScript(std::string_view address) {
  // Assigning to an anchor's href makes the browser resolve the address against the document. The
  // script's value is the last call's result.
  return "function kestrom_absoluteUrl(url){\r\n        var a = document.createElement('A');\r\n"
         "        a.href = url;\r\n        url = a.href;\r\n        return url;\r\n    };\r\n"
         "kestrom_absoluteUrl(\"" +
         foundation::ScriptStringBody(address) + "\");";
}

std::string CanvasImageScript(std::string_view elementReference, int32_t width, int32_t height) {
  std::string script =
      "function getBase64Image(canvas,format) {\r\n    var canvasformat=format?format:'image/png'"
      "\r\n    var dataURL = canvas.toDataURL(canvasformat);\r\n    return dataURL;\r\n} \r\n"
      "function convertImageToCanvas(image,width,height) {\r\n"
      "image.setAttribute(\"crossOrigin\",'Anonymous')\r\n"
      "var canvas = document.createElement(\"canvas\");\r\n"
      "canvas.width = width?width:image.width;\r\n"
      "canvas.height = height?height:image.height;\r\n"
      "canvas.getContext(\"2d\").drawImage(image, 0, 0,canvas.width,canvas.height);\r\n"
      " return canvas;\r\n}\r\n";
  script += kXPathHelperScript;
  script += " canvasnode=convertImageToCanvas(";
  // Inserted as script text, not quoted, so it must be an expression that names the image element.
  script += elementReference;
  script += ',';
  // A width or height of 0 makes the canvas take the image's own size, through
  // `width?width:image.width`.
  script += std::to_string(width);
  script += ',';
  script += std::to_string(height);
  script += ");";
  return script;
}

std::string CanvasReadScript(std::string_view imageType) {
  // Reads `canvasnode`, so CanvasImageScript must have run in the same context first.
  return "canvasnode.toDataURL('" + std::string(imageType) + "')";
}

}  // namespace page
