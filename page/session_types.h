// Records that the page operations hand out or take in, shared by both
// controllers.
#pragma once

#include <cstdint>
#include <string>

namespace page {

// The outcome of one script evaluation.
struct EvaluateResult {
  std::string description;
  std::string type;
  std::string subtype;
  std::string className;
  std::string stringValue;
  int32_t intValue = 0;  // low 32 bits of an integral number
  int32_t boolValue = 0;
  double doubleValue = 0;  // a number that is not integral
  int32_t hasException = 0;
};

// The browser's "/json/version" answer.
struct BrowserVersionInfo {
  std::string browser;
  double protocolVersion = 0;
  std::string userAgent;
  std::string v8Version;
  std::string webKitVersion;
  std::string webSocketDebuggerUrl;
};

// --- Frames, navigation and window

// One frame of a page. A frame key is the frame id, the key separator and the
// id of the session the frame was read through (empty for the page's own).
struct FrameRecord {
  std::string frameKey;
  std::string mimeType;  // "iframe" in an iframe target's entry
  std::string name;      // an iframe target's title
  std::string url;
  std::string parentId;       // the parent's frame key once listed; an entry's parent target id
  std::string contextHandle;  // a frame handle; empty while no context is known
};

// One resource of a frame.
struct ResourceRecord {
  std::string frameKey;
  std::string url;
  std::string type;
  std::string mimeType;
  int32_t contentSize = 0;  // low 32 bits
};

// One entry of the page's history.
struct NavigationEntry {
  int64_t id = 0;
  std::string url;
  std::string userTypedURL;
  std::string title;
  std::string transitionType;
};
using HistoryEntry = NavigationEntry;

// A browser window's placement, in screen pixels.
struct WindowBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string windowState;  // "normal", "minimized", "maximized", "fullscreen"
};

// How a wait for a frame by name or address paces its looks.
enum class FramePollPacing {
  kLookThenWait,        // look, then wait 500 ms
  kWaitAroundEachLook,  // wait 500 ms, look, and wait again after a look that is not complete
};

// --- Settings

// The screen orientation that full device metrics may carry.
struct ScreenOrientation {
  std::string type;  // a DevTools screen-orientation type, e.g. "portraitPrimary"
  int32_t angle = 0;
};

// The visible area that full device metrics may carry.
struct Viewport {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 0;
};

// --- Input

// One touch of a touch event. x and y are always sent; the other fields are
// left out of the message when 0.
struct TouchPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t radiusX = 0;
  int32_t radiusY = 0;
  int32_t rotationAngle = 0;
  int32_t force = 0;
  int32_t id = 0;
};

// Where a stepped drag or swipe waits its step time: after every step move,
// or once, after the move to the end point.
enum class StepPause { kAfterEachStep, kOnceAfterEnd };

// What pressing a key-table line that types no text gives: always false, or
// whether both its key press and its key release were posted.
enum class NonTextKeyResult { kFalse, kBothPosted };

// Whether typing makes sure of the connection again before each key release.
enum class KeyUpConnectionCheck { kCheck, kNoCheck };

// --- Captures and element images

// --- Cookies and storage

// --- Page WebSocket hook

// --- Element operations

// A point in CSS pixels from the top-left corner of the viewport of the frame
// whose context measured it; (-1, -1): not found or not read.
struct ElementPoint {
  double x = -1.0;
  double y = -1.0;
};

// Two whole numbers an element reader gives; (-1, -1): not found or not read.
struct IntPair {
  int32_t first = -1;
  int32_t second = -1;
};

}  // namespace page
