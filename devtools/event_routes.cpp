#include "devtools/dispatcher.h"
#include "devtools/interception.h"

namespace devtools {

EventRoutes DefaultEventRoutes() {
  // The handlers of contexts, frames, targets, child sessions, event routines
  // and pop-ups plug in here.
  EventRoutes routes;
  routes.requestIntercepted = HandleRequestIntercepted;
  return routes;
}

EventRoutes& CurrentEventRoutes() {
  static EventRoutes routes = DefaultEventRoutes();
  return routes;
}

}  // namespace devtools
