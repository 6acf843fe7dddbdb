#include "tests/support/silent_name_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace testsupport {
namespace {

struct SilentLookups {
  std::mutex lock;
  std::condition_variable released;
  bool isReleased = true;       // lock
  std::function<void()> began;  // lock
};

SilentLookups& Lookups() {
  static SilentLookups* const lookups = new SilentLookups;  // looking threads may outlive a test
  return *lookups;
}

int LookUpSilently() {
  SilentLookups& lookups = Lookups();
  std::function<void()> began;
  {
    std::lock_guard lock(lookups.lock);
    if (lookups.isReleased) return EAI_AGAIN;
    began = lookups.began;
  }
  if (began) began();
  std::unique_lock lock(lookups.lock);
  lookups.released.wait_for(lock, kSilentLookup, [&] { return lookups.isReleased; });
  return EAI_AGAIN;
}

}  // namespace

void HoldSilentLookups(std::function<void()> began) {
  std::lock_guard lock(Lookups().lock);
  Lookups().isReleased = false;
  Lookups().began = std::move(began);
}

void ReleaseSilentLookups() {
  SilentLookups& lookups = Lookups();
  {
    std::lock_guard lock(lookups.lock);
    lookups.isReleased = true;
    lookups.began = nullptr;
  }
  lookups.released.notify_all();
}

}  // namespace testsupport

// Takes the place of the C library's lookup for the whole test program; the
// silent name stays here, every other goes on to the library.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** found) noexcept {
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node && std::strcmp(node, testsupport::kSilentHost) == 0)
    return testsupport::LookUpSilently();
  return next ? next(node, service, hints, found) : EAI_SYSTEM;
}
