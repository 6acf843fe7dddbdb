#include "devtools/dispatcher.h"

namespace devtools {

EventRoutes DefaultEventRoutes() {
  // The handlers of contexts, frames, targets, child sessions, event routines,
  // interception and pop-ups plug in here.
  return EventRoutes{};
}

EventRoutes& CurrentEventRoutes() {
  static EventRoutes routes = DefaultEventRoutes();
  return routes;
}

}  // namespace devtools
