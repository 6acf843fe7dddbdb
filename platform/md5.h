// MD5 digests (RFC 1321) as the program writes them: 32 lower-case
// hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Md5Hex(std::string_view bytes);

}  // namespace platform
