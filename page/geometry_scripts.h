// Scripts of the scrolling operations and the scroll and size readers, built
// on the element script rules of page/element_script.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

enum class ScrollMethod { kBy, kTo };

// window.scrollBy(x,y) (or scrollTo) for an empty selector; otherwise the
// element's own method, the element named by the selector mode.
std::string ScrollScript(ScrollMethod method, int32_t x, int32_t y, int32_t selectorMode,
                         std::string_view selector, int32_t index);

// The readers of two numbers an element reports, joined by ",".
enum class ScrollReader {
  kScrollOffset,  // scrollLeft, scrollTop
  kScrollSize,    // scrollWidth, scrollHeight
  kClientSize,    // clientWidth, clientHeight
};

// A function that returns the two numbers, or '' when the element is missing,
// and its call. An empty selector reads the document's root element: "*" in
// the CSS form, whatever the mode.
std::string ScrollReaderScript(ScrollReader reader, int32_t selectorMode, std::string_view selector,
                               int32_t index);

}  // namespace page
