#include "app/server_post.h"

#include "app/maker_server.h"
#include "app/settings.h"
#include "foundation/charset.h"
#include "foundation/http_request.h"

namespace app {

ServerAnswer PostFormToServer(std::string_view form) {
  const std::string url = maker::FormUrlOfHost(gSettings.serverHost);
  if (url.empty()) return {};
  ServerAnswer answer;
  const foundation::Bytes body = foundation::HttpRequest({.url = url,
                                                          .method = foundation::kHttpPost,
                                                          .bodyText = form,
                                                          .headers = maker::kUserAgentLine,
                                                          .status = &answer.status});
  answer.text = foundation::ConvertCharset(body);
  return answer;
}

std::string PostToServer(std::string_view form) {
  ServerAnswer answer = PostFormToServer(form);
  return answer.status == 0 ? std::string() : std::move(answer.text);
}

}  // namespace app
