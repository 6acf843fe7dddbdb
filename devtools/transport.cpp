#include "devtools/transport.h"

#include <mutex>

namespace devtools {
namespace {

std::mutex gSinkLock;
detail::FrameSink gSink;

}  // namespace

namespace detail {
void SetFrameSinkForTesting(FrameSink sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSink = std::move(sink);
}
}  // namespace detail

bool AgentIsConnected(int32_t) {
  return false;
}
bool AgentDisconnect(int32_t) {
  return false;
}
int32_t AgentConnectionExtra(int32_t) {
  return 0;
}
bool AgentSetConnectionExtra(int32_t, int32_t) {
  return false;
}

bool AgentSendTextFrame(int32_t connectionId, std::string_view payload) {
  detail::FrameSink sink;
  {
    std::lock_guard<std::mutex> lock(gSinkLock);
    sink = gSink;
  }
  if (sink) return sink(connectionId, payload);
  return false;
}

}  // namespace devtools
