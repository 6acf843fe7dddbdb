/*
 * Builds the script texts and parsing used to read an element's position across frames.
 * TimestampText makes a marker from the clock, and OffsetListenerScript installs a listener in
 * each frame under that marker. IframeOffsetScript posts an iframe's offset into that iframe, and
 * ParseOffsetReadBack interprets what the frame kept. The marker ties a read-back to the call that
 * installed the listener, so results left by an earlier call are ignored.
 */
#include "page/page_position.h"

#include <chrono>
#include <vector>

#include "foundation/script_literal.h"
#include "page/element_results.h"

namespace page {

namespace {

std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t comma = text.find(',');
    // With npos, substr takes the rest of the text, so the last part is whatever follows the final
    // comma. "a,,b" gives "a", "", "b", and an empty text gives one empty part.
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string TimestampText() {
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  std::string text =
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since1970).count());
  text.resize(13, '0');
  return text;
}

std::string OffsetListenerScript(std::string_view marker) {
  return "var kestromFramePos=\"" + foundation::ScriptStringBody(marker) +
         "\";\r\n"
         "var kestromFramePosXY=\"-1,-1\";\r\n"
         "if(!window.kestromFramePosListening){\r\n"
         "window.kestromFramePosListening=true;\r\n"
         "window.addEventListener('message',function(e){\r\n"
         "\tif(window.parent===window||e.source!==window.parent)return;\r\n"
         "\tif(typeof e.data=='string'&&e.data.length<19&&e.data.indexOf(\",kestrom\")!=-1){\r\n"
         "\t\tkestromFramePosXY=e.data;\r\n"
         "\t}\r\n"
         "});\r\n"
         "}";
}

std::string IframeOffsetScript(int32_t k) {
  const std::string index = std::to_string(k);
  return "function kestromFrameXY(){\r\nvar n = document.querySelectorAll('iframe')[" + index +
         "].getBoundingClientRect();\r\nvar x = n.left ;\r\nvar y = n.top ;\r\nx=Math.round(x);"
         "\r\ny=Math.round(y);\r\n//console.log(x+\",\"+y+'----------');\r\nreturn x+\",\"+y+\","
         "kestrom\";\r\n}\r\ndocument.querySelectorAll('iframe')[" +
         index + "].contentWindow.postMessage(kestromFrameXY(), '*');";
}

OffsetReadBack ParseOffsetReadBack(std::string_view text, std::string_view marker) {
  OffsetReadBack read;
  const std::vector<std::string_view> parts = SplitAtCommas(text);
  if (parts.empty() || parts[0] != marker) return read;
  // "-1,-1" is the listener's initial value: the listener is installed, but no offset message has
  // arrived yet.
  if (parts.size() == 3 && parts[1] == "-1" && parts[2] == "-1") {
    read.kind = OffsetReadBack::Kind::kPending;
    return read;
  }
  // A kept message is "x,y,kestrom", so a full read-back has four parts. "M,12,40,kestrom" read
  // with marker "M" gives the offset (12, 40).
  if (parts.size() != 4) return read;
  const int32_t x = WholeNumberValue(parts[1]);
  const int32_t y = WholeNumberValue(parts[2]);
  if (x < 0 || y < 0) return read;
  read.kind = OffsetReadBack::Kind::kOffset;
  read.x = x;
  read.y = y;
  return read;
}

}  // namespace page
