#include "app/platform_site.h"

namespace app::site {

std::string UserPageUrl(std::string_view origin, std::string_view secUid) {
  if (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  return std::string(origin) + std::string(kUserPagePath) + std::string(secUid);
}

std::string VideoMemberPath(int32_t index, std::string_view member) {
  return std::string("[").append(std::to_string(index)).append("]").append(member);
}

}  // namespace app::site
