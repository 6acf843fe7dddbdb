// One HTTP header as two code page 936 texts; lists of them go to the HTTP agent's and
// the HTTP server's request and response senders.
#pragma once

#include <string>

namespace devtools {

struct HeaderPair {
  std::string name;
  std::string value;

  bool operator==(const HeaderPair&) const = default;
};

}  // namespace devtools
