#include "app/ai_comment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/account_folder.h"
#include "app/alliance.h"
#include "app/control_names.h"
#include "app/window_layout.h"
#include "platform/ui/window.h"
#include "tests/app/server_fixture.h"

namespace app {
namespace {

using testsupport::HttpReply;

constexpr char kPrompt[] = "你在刷抖音视频，请对这个【猫咪\"跳舞\"】视频做个简单的评论";

class AiComment : public apptest::ServerFixture {
 protected:
  std::vector<testsupport::HttpRequestSeen> Requests() const { return ai_.Requests(); }
};

TEST_F(AiComment, AsksForATokenThenSendsOneChatOfOneMessage) {
  EXPECT_EQ(WriteAiComment(kPrompt), "很好看");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target,
            "/oauth/2.0/token?client_id=abcdefghijklmnopqrstuvwx"
            "&client_secret=0123456789abcdefghijklmnopqrstuv&grant_type=client_credentials");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target,
            "/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/completions_pro"
            "?access_token=" +
                std::string(testsupport::kAiStandInToken));
  EXPECT_EQ(requests[1].body,
            Wire(std::string("{\"messages\":[{\"role\":\"user\",\"content\":\"") +
                 "你在刷抖音视频，请对这个【猫咪\\\"跳舞\\\"】视频做个简单的评论\"}]}"));
  EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(AiComment, AnswersBecomeCleanedCommentsOrTheFallback) {
  struct Case {
    std::string name;
    std::string chat;  // the chat answer's text (code page 936)
    std::string comment;
  };
  const std::string fallback(kFallbackComment);
  auto answer = [](const std::string& result) {
    return "{\"id\":\"as-1\",\"result\":\"" + result + "\",\"is_truncated\":false}";
  };
  std::vector<Case> cases = {
      {"plain", answer("真不错，继续加油"), "真不错，继续加油"},
      {"one break", answer("第一行\\n第二行"), "第一行\r\n第二行"},
      {"paragraph", answer("甲\\n\\n乙\\n丙"), "甲\r\n\r\n乙\r\n丙"},
      {"other escapes stay", answer("say \\\"hi\\\""), "say \\\"hi\\\""},
      {"empty", answer(""), fallback},
      {"result last", "{\"id\":\"as-1\",\"result\":\"很好看\"}", fallback},
      {"no result", "{\"error_code\":110,\"error_msg\":\"Access token invalid\"}", fallback},
      {"not json", "<html>502</html>", fallback},
  };
  for (const char* phrase : {"抱歉", "评论为空", "抖音", "的评论", "内容为空", "没有具体视频内容",
                             "{}中并未给出", "供您参考", "以供参考", "我无法", "无法做出针对性",
                             "我不能", "不予以回答", "可以问我一些其它问题"})
    cases.push_back({std::string("refusal ") + phrase,
                     answer(std::string("好的，") + phrase + "。"), fallback});

  for (const Case& c : cases) {
    ai_.SetChatAnswer(HttpReply::Text(200, Wire(c.chat)));
    EXPECT_EQ(WriteAiComment(kPrompt), c.comment) << c.name;
  }
}

TEST_F(AiComment, WithoutATokenTheChatIsStillSentAndItsErrorGivesTheFallback) {
  ai_.SetTokenAnswer(
      HttpReply::Text(401, "{\"error\":\"invalid_client\",\"error_description\":\"x\"}"));
  ai_.SetChatAnswer(HttpReply::Text(200, "{\"error_code\":110,\"error_msg\":\"no token\"}"));
  EXPECT_EQ(WriteAiComment(kPrompt), kFallbackComment);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target,
            "/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/completions_pro?access_token=");
}

TEST_F(AiComment, AnUnreachableServiceGivesTheFallback) {
  gSettings.aiHost = "127.0.0.1:1";
  EXPECT_EQ(WriteAiComment(kPrompt), kFallbackComment);
}

TEST_F(AiComment, AnEmptyIdOrSecretTurnsCommentsOffWithoutTraffic) {
  gSettings.aiClientId.clear();
  EXPECT_EQ(WriteAiComment(kPrompt), "");
  gSettings.aiClientId = "abcdefghijklmnopqrstuvwx";
  gSettings.aiClientSecret.clear();
  EXPECT_EQ(WriteAiComment(kPrompt), "");
  EXPECT_TRUE(Requests().empty());
}

// Nothing the program writes or logs holds the service's secret or its token.
TEST_F(AiComment, NoFileOrLogLineHoldsTheSecretOrTheToken) {
  platform::ui::Window window(MainWindowSpec(), MainWindowControls(gSettings));
  SetAccount("nick", "sec", "uid");
  EXPECT_EQ(WriteAiComment(kPrompt), "很好看");
  RegisterWithAlliance();
  ASSERT_TRUE(std::filesystem::exists(folder_.Path() / "nick" / "L.ini"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = testsupport::ReadWholeFile(entry.path());
    EXPECT_EQ(bytes.find(gSettings.aiClientSecret), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(testsupport::kAiStandInToken), std::string::npos) << entry.path();
  }
  const std::string log = window.Text(kLogBox);
  EXPECT_EQ(log.find(gSettings.aiClientSecret), std::string::npos);
  EXPECT_EQ(log.find(testsupport::kAiStandInToken), std::string::npos);
}

}  // namespace
}  // namespace app
