// The time a wait of the page may take, shared by the frame, element and
// load waits. A wait has time left until its time-out has passed, while its
// thread's waits have not ended (the window closed) and while its page is
// not gone: once the page is gone nothing the wait looks for can come, and
// polling on to the time-out would only hold up its caller.
#pragma once

#include <cstdint>

#include "foundation/waits.h"
#include "page/page_session.h"

namespace page::detail {

class PageWaitDeadline {
 public:
  // Starts now; `timeoutMs` with the wait's default already in place.
  PageWaitDeadline(const PageSession& session, int64_t timeoutMs)
      : session_(session), timeoutMs_(timeoutMs), start_(foundation::PerfCounterMs()) {}

  // Whether another look may start; a look once started runs to its end.
  bool TimeLeft() const {
    return foundation::PerfCounterMs() - start_ < timeoutMs_ && !foundation::WaitsEnded() &&
           !session_.IsPageGone();
  }

 private:
  const PageSession& session_;
  int64_t timeoutMs_;
  int64_t start_;
};

}  // namespace page::detail
