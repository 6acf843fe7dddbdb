#include "tests/support/refused_threads.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

namespace testsupport {
namespace {

thread_local bool tRefusing = false;
thread_local int tRefused = 0;

}  // namespace

RefusedThreads::RefusedThreads() {
  tRefusing = true;
  tRefused = 0;
}

RefusedThreads::~RefusedThreads() {
  tRefusing = false;
}

int RefusedThreads::Refused() const {
  return tRefused;
}

}  // namespace testsupport

// Takes the place of the C library's thread start for the whole test program
// (std::thread's among them); it refuses only on a thread that asked it to.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) noexcept {
  using Start = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "pthread_create"));
  if (testsupport::tRefusing) {
    ++testsupport::tRefused;
    return EAGAIN;
  }
  return next ? next(thread, attributes, routine, argument) : EAGAIN;
}
