// The pieces of an element's position in the top page: each frame on the way
// up learns the offset of its iframe element from its parent, which posts it
// into the frame's window; the position adds what each frame received.
//
// The listener only takes messages from the frame's own parent and is added
// beside the page's handlers, once per document: a third-party frame can
// neither shift the position nor lose the page its own onmessage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

// The time as 13 decimal digits of milliseconds since 1970-01-01 UTC (cut or
// filled with "0" on the right to 13): one call's marker.
std::string TimestampText();

// Sets the frame's globals kestromFramePos (the marker) and
// kestromFramePosXY ("-1,-1"), and adds the listener that keeps a message
// from the parent window shorter than 19 characters holding ",kestrom".
std::string OffsetListenerScript(std::string_view marker);

// The marker the frame's listener was installed with (raises without one).
inline constexpr std::string_view kMarkerProbeScript = "kestromFramePos";
inline constexpr std::string_view kIframeCountScript = "document.querySelectorAll('iframe').length";
// The marker, a comma and the last message kept.
inline constexpr std::string_view kOffsetReadBackScript = "kestromFramePos+','+kestromFramePosXY;";

// Posts "left,top,kestrom" of the frame's iframe `k` (rounded, in the
// frame's viewport) into that iframe's window.
std::string IframeOffsetScript(int32_t k);

// What a read-back tells.
struct OffsetReadBack {
  enum class Kind {
    kNone,     // another marker, another shape, or a negative offset: adds nothing
    kPending,  // this call's listener, no message yet
    kOffset,   // this call's listener got the offset
  };
  Kind kind = Kind::kNone;
  int32_t x = 0;
  int32_t y = 0;
};
OffsetReadBack ParseOffsetReadBack(std::string_view text, std::string_view marker);

}  // namespace page
