// Comments written by the chat-completion service: an access token by the
// client-credentials grant, then one chat of one user message. The service's
// host, client id and secret are settings; the id, the secret and the token
// are never logged, shown or stored.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kAiTokenPath = "/oauth/2.0/token";
inline constexpr std::string_view kAiChatPath =
    "/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/completions_pro";
inline constexpr std::string_view kFallbackComment = "本想写点精彩的评论，无奈我没有文化。";

// The comment for a prompt (code page 936 both ways): the empty text, with
// no request at all, while the client id or secret is empty; otherwise never
// empty, the fallback comment standing in for a failed exchange, an empty
// answer or one that reads like a refusal.
std::string WriteAiComment(std::string_view prompt);

// The chat request's body: {"messages":[{"role":"user","content":prompt}]}.
std::string ChatRequestBody(std::string_view prompt);

// The comment in a chat answer's text, cleaned ("\n" escapes become CR LF),
// with the fallback comment for an empty one or a refusal.
std::string CommentOfAnswer(std::string_view answer);

}  // namespace app
