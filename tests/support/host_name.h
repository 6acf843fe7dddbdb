// This machine's name, as a browser writes it into its profile lock.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

}  // namespace testsupport
