#include "app/ai_comment.h"

#include "app/https_url.h"
#include "app/settings.h"
#include "browser/tab_targets.h"
#include "foundation/charset.h"
#include "foundation/http_request.h"
#include "foundation/jsontree/json_tree.h"
#include "foundation/text_search.h"

namespace app {
namespace {

constexpr int kChatTimeoutSeconds = 100;

constexpr std::string_view kRefusalPhrases[] = {
    "抱歉",           "评论为空",
    "抖音",           "的评论",
    "内容为空",       "没有具体视频内容",
    "{}中并未给出",   "供您参考",
    "以供参考",       "我无法",
    "无法做出针对性", "我不能",
    "不予以回答",     "可以问我一些其它问题",
};

// The raw content of a string member that is followed by another member.
std::string MemberText(std::string_view answer, std::string_view member) {
  const std::string left = std::string("\"").append(member).append("\":\"");
  return foundation::ExtractBetween(answer, left, "\",\"");
}

std::string Exchange(const std::string& url, std::string_view body, int timeoutSeconds) {
  return foundation::ConvertCharset(foundation::HttpRequest({.url = url,
                                                             .method = foundation::kHttpPost,
                                                             .bodyText = body,
                                                             .timeoutSeconds = timeoutSeconds}));
}

}  // namespace

std::string ChatRequestBody(std::string_view prompt) {
  foundation::JsonTree tree;
  tree.CreateOrParse();
  tree.SetString("messages[0].role", "user");
  tree.SetString("messages[0].content", prompt);
  return tree.ToText();
}

std::string CommentOfAnswer(std::string_view answer) {
  std::string comment = MemberText(answer, "result");
  comment = foundation::ReplacePairs(comment, {{"\\n\\n", "\r\n\r\n"}, {"\\n", "\r\n"}},
                                     foundation::kReplaceAll, 1, /*caseSensitive=*/true);
  if (comment.empty()) return std::string(kFallbackComment);
  for (std::string_view phrase : kRefusalPhrases)
    if (comment.find(phrase) != std::string::npos) return std::string(kFallbackComment);
  return comment;
}

std::string WriteAiComment(std::string_view prompt) {
  const Settings& settings = gSettings;
  if (settings.aiClientId.empty() || settings.aiClientSecret.empty()) return {};
  const std::string tokenUrl = HttpsUrlOfHost(
      settings.aiHost, std::string(kAiTokenPath) +
                           "?client_id=" + browser::UrlEncode(settings.aiClientId) +
                           "&client_secret=" + browser::UrlEncode(settings.aiClientSecret) +
                           "&grant_type=client_credentials");
  const std::string token = MemberText(Exchange(tokenUrl, {}, 0), "access_token");
  const std::string chatUrl = HttpsUrlOfHost(
      settings.aiHost, std::string(kAiChatPath) + "?access_token=" + browser::UrlEncode(token));
  return CommentOfAnswer(Exchange(chatUrl, ChatRequestBody(prompt), kChatTimeoutSeconds));
}

}  // namespace app
