#include "app/maker_server.h"

namespace app::maker {
namespace {

bool IsPlainHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain) return false;
  }
  return true;
}

std::string UrlOfHost(std::string_view host, std::string_view path) {
  if (!IsPlainHost(host)) return {};
  return "https://" + std::string(host) + std::string(path);
}

}  // namespace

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
  return UrlOfHost(host, kFormPath);
}

std::string UpdateUrlOfHost(std::string_view host) {
  return UrlOfHost(host, kUpdatePath);
}

}  // namespace app::maker
