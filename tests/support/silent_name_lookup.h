// A host name whose lookup never answers, as behind a name server that stays
// silent: getaddrinfo of it, from anywhere in a test program linked with the
// silent_name_lookup library (libcurl's resolver threads too), blocks until
// the lookups are released or half a minute has passed (about what three
// silent name servers take), then fails with EAI_AGAIN. Every other name is
// looked up as usual.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

inline constexpr char kSilentHost[] = "silent-name-server.test";
inline constexpr std::chrono::seconds kSilentLookup{30};

// From now on lookups of it block again, and `began` runs on the looking
// thread as each begins.
void HoldSilentLookups(std::function<void()> began);
// Ends the lookups under way; later ones fail at once.
void ReleaseSilentLookups();

}  // namespace testsupport
