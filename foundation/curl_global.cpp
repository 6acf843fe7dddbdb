/*
 * Runs curl_global_init with the default flags once per process, even when the first calls race.
 */
#include "foundation/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace foundation {

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace foundation
