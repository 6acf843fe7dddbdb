/*
 * Fills an HpSocketApi by looking up each listed library function by name, and keeps one
 * process-wide table bound to HPSocket4C.so for wrappers given no table of their own.
 */
#include "devtools/hpsocket/hp_socket_api.h"

namespace devtools {

// Each list entry becomes one assignment that binds the text of the name to the member of the same
// name, typed as that member's pointee.
HpSocketApi::HpSocketApi(platform::LibraryBinder& binder) {
#define QVK_HPSOCKET_BIND(name) \
  name = platform::BindFunction<std::remove_pointer_t<decltype(name)>>(binder, #name);
  QVK_HPSOCKET_FUNCTIONS(QVK_HPSOCKET_BIND)
  QVK_HPSOCKET_SERVER_FUNCTIONS(QVK_HPSOCKET_BIND)
#undef QVK_HPSOCKET_BIND
}

// Function-local statics: both are built on the first call, initialised thread-safely by the
// language, and live until exit. The binder is declared first because the table's constructor uses
// it.
const HpSocketApi& DefaultHpSocketApi() {
  static platform::LibraryBinder binder(kHpSocketLibraryFile);
  static const HpSocketApi api(binder);
  return api;
}

}  // namespace devtools
