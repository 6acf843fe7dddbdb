#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <new>
#include <system_error>
#include <thread>

namespace platform {

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

std::shared_ptr<Thread> StartThread(std::function<void()> body) {
  if (!body) return nullptr;
  try {
    auto handle = std::make_shared<Thread>();
    // The id is known when the start returns, as callers of a thread start expect.
    auto started = std::make_shared<Event>(true);
    std::thread([handle, started, body = std::move(body)] {
      handle->id_ = CurrentThreadId();
      started->Set();
      body();
      handle->ended_.Set();
    }).detach();
    started->Wait();
    return handle;
  } catch (const std::system_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace platform
