#include "app/maker_server.h"

#include "app/https_url.h"

namespace app::maker {

std::string UpdateBlockStart(std::string_view product) {
  return "--" + std::string(product) + "开始--";
}

std::string UpdateBlockEnd(std::string_view product) {
  return "--" + std::string(product) + "结束--";
}

std::string FormValue(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (char c : value) {
    if (c == '&') {
      text += kAmpersandToken;
    } else {
      text += c;
    }
  }
  return text;
}

std::string FormUrlOfHost(std::string_view host) {
  return HttpsUrlOfHost(host, kFormPath);
}

std::string UpdateUrlOfHost(std::string_view host) {
  return HttpsUrlOfHost(host, kUpdatePath);
}

}  // namespace app::maker
