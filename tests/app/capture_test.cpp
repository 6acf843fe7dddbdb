// The capture routine and the record/reply texts it trades with the core.
#include "app/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_threads.h"
#include "app/globals.h"
#include "app/interception_reply.h"
#include "foundation/base64.h"
#include "foundation/json/json_document.h"
#include "foundation/text.h"

namespace app {
namespace {

// The record as the core writes it for a response-stage XHR: the body as
// Base64 of its UTF-8 bytes (texts in this file are code page 936).
std::string RecordOf(std::string_view body, bool isBase64 = true) {
  // With isBase64 false the body goes into ztnr as it stands, with no conversion to UTF-8. That
  // also lets a test keep the flag true while putting plain text in ztnr, as the end of
  // ABodyNotMarkedBase64IsReadAsItStands does.
  const std::string ztnr =
      isBase64 ? foundation::Base64Encode(foundation::AnsiToUtf8(body)) : std::string(body);
  // Only ztnr and isbase64 change between records. The request headers, method, type and response
  // headers are fixed, so the reply test can expect this same qqt and xyt back.
  foundation::JsonDocument record;
  record.Parse(
      R"({"qqt":{"Accept":"*/*"},"qqlx":"GET","wjlx":"XHR","xyt":{"content-type":"application/json"}})");
  record.AddMemberString("ztnr", ztnr, record.GetAllocator());
  record.AddMemberBool("isbase64", isBase64, record.GetAllocator());
  return record.ToText();
}

// Answers from this address carry data.realName, which the capture stores as the nickname before
// any profile is seen.
constexpr std::string_view kLoginUrl =
    "https://sso.example/passport/openplatfrom-authserver/user/getCurrentUser?aid=1";
// Answers from this address fill the captured video list and its count.
constexpr std::string_view kVideosUrl =
    "https://www.example/aweme/v1/web/aweme/post/?sec_user_id=MS4w&max_cursor=0";
// Only this exact profile path is read; the profile/other path on the same host is ignored, as the
// first test checks.
constexpr std::string_view kProfileUrl = "https://www.example/aweme/v1/web/user/profile/self/";

// Joins the names into JSON with no escaping, so callers pass names without quotes or backslashes.
// The default secUid is the one expected in cases that name no other.
std::string Profile(std::string_view nickname, std::string_view uniqueId,
                    std::string_view secUid = "MS4wLjAB") {
  return R"({"status_code":0,"user":{"nickname":")" + std::string(nickname) + R"(","unique_id":")" +
         std::string(uniqueId) + R"(","sec_uid":")" + std::string(secUid) + R"("}})";
}

// Built the same way: LoginUser("x") gives {"data":{"realName":"x"}}.
std::string LoginUser(std::string_view realName) {
  return R"({"data":{"realName":")" + std::string(realName) + R"("}})";
}

// Snapshot of the six captured globals. The defaulted == compares every field, so a case written
// as Account{"小明"} also expects an empty uniqueId, secUid, accountUid and list, and a count of 0.
struct Account {
  std::string nickname{};
  std::string uniqueId{};
  std::string secUid{};
  std::string accountUid{};
  std::string videoList{};
  int32_t videoCount = 0;
  bool operator==(const Account&) const = default;
};

// Reads all six fields under gAccountLock, so they come from one moment even while other threads
// run the capture.
Account Globals() {
  std::lock_guard lock(gAccountLock);
  return {gNickname, gUniqueId, gSecUid, gAccountUid, gCapturedVideoList, gCapturedVideoCount};
}

// Lets gtest print both sides when an Account comparison fails.
std::ostream& operator<<(std::ostream& out, const Account& a) {
  return out << "{" << a.nickname << "," << a.uniqueId << "," << a.secUid << "," << a.accountUid
             << "," << a.videoList << "," << a.videoCount << "}";
}

// Counts the threads the capture starts; none of them runs.
class Capture : public ::testing::Test {
 protected:
  // Globals are reset first so that no account from an earlier test decides whether a nickname
  // counts as new. The seam records each entry under mutex_ because the capture may call it from
  // several threads at once.
  void SetUp() override {
    ConstructGlobals();
    SetThreadStartSeam([this](std::string_view entry) {
      std::lock_guard lock(mutex_);
      started_.emplace_back(entry);
      return false;
    });
  }
  // The seam is cleared before the reset, so nothing recorded after this point reaches a fixture
  // that is going away.
  void TearDown() override {
    SetThreadStartSeam({});
    ConstructGlobals();
  }
  // Returns a copy taken under the lock, so the caller compares a list that no thread is still
  // changing.
  std::vector<std::string> Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  std::mutex mutex_;
  std::vector<std::string> started_;
};

// What one accepted login starts, in this order. A case expecting n logins expects this pair n
// times over.
const std::vector<std::string> kOnePair = {std::string(kRegistrationThread),
                                           std::string(kAllianceRefreshThread)};

TEST_F(Capture, ReadsTheThreeAnswersFromBase64Bodies) {
  HandleInterceptedResponse(kLoginUrl, RecordOf(LoginUser("张实名")));
  EXPECT_EQ(Globals().nickname, "张实名");

  // The stored list is the aweme_list array's text exactly as it stood in the answer, and the
  // count is the array's length, here 1.
  const std::string list =
      R"([{"aweme_id":"7301","desc":"春天的花","author":{"nickname":"作者甲"},"duration":6500}])";
  HandleInterceptedResponse(kVideosUrl, RecordOf(R"({"status_code":0,"aweme_list":)" + list + "}"));
  EXPECT_EQ(Globals().videoList, list);
  EXPECT_EQ(Globals().videoCount, 1);

  // The nickname changes from the real name to 小明 and comes with a unique id, so this is a login.
  // nickname, uniqueId and secUid are taken, uniqueId is copied into accountUid, the list is kept,
  // and one pair starts.
  HandleInterceptedResponse(kProfileUrl, RecordOf(Profile("小明", "xm2024", "MS4wX")));
  EXPECT_EQ(Globals(), (Account{"小明", "xm2024", "MS4wX", "xm2024", list, 1}));
  EXPECT_EQ(Started(), kOnePair);

  // Other addresses are not read, whatever they carry.
  HandleInterceptedResponse("https://www.example/aweme/v1/web/user/profile/other/",
                            RecordOf(Profile("别人", "other")));
  EXPECT_EQ(Globals().nickname, "小明");
}

TEST_F(Capture, ALoginIsANewNicknameWithAUniqueId) {
  using Step = std::pair<std::string_view, std::string>;
  struct Case {
    const char* name;
    std::string heldNickname;
    std::vector<Step> steps;
    Account after;
    // Counts accepted logins. The expected start list is kOnePair repeated this many times.
    size_t pairs;
  };
  // Traced rules: a profile is a login only when its nickname is non-empty, differs from the held
  // one and comes with a unique id; otherwise at most the nickname is taken. In "no unique id,
  // twice" the first answer takes 小红, so the second, with the same nickname, is no longer new and
  // its id is dropped. A login answer with null data clears the held nickname.
  const Case cases[] = {
      {"same nickname", "小明", {{kProfileUrl, Profile("小明", "xm")}}, {"小明"}, 0},
      {"empty nickname", "小明", {{kProfileUrl, Profile("", "xm")}}, {"小明"}, 0},
      {"no unique id, twice",
       "",
       {{kProfileUrl, Profile("小红", "")}, {kProfileUrl, Profile("小红", "xh")}},
       {"小红"},
       0},
      {"realName then profile",
       "",
       {{kLoginUrl, LoginUser("王实名")}, {kProfileUrl, Profile("小王", "xw", "MS4wW")}},
       {"小王", "xw", "MS4wW", "xw"},
       1},
      {"the same profile again",
       "",
       {{kProfileUrl, Profile("小王", "xw")}, {kProfileUrl, Profile("小王", "xw")}},
       {"小王", "xw", "MS4wLjAB", "xw"},
       1},
      {"realName equal to the nickname",
       "",
       {{kLoginUrl, LoginUser("小王")}, {kProfileUrl, Profile("小王", "xw")}},
       {"小王"},
       0},
      {"login answer without realName", "小明", {{kLoginUrl, R"({"data":null})"}}, {""}, 0},
      {"another account",
       "",
       {{kProfileUrl, Profile("小王", "xw")}, {kProfileUrl, Profile("小李", "xl", "MS4wL")}},
       {"小李", "xl", "MS4wL", "xl"},
       2},
      {"profile that is not JSON", "小明", {{kProfileUrl, "<html>登录</html>"}}, {"小明"}, 0},
  };
  // Each case starts from empty globals and an empty start list, then seeds only the held
  // nickname, under the same lock that Globals uses.
  for (const Case& c : cases) {
    ConstructGlobals();
    {
      std::lock_guard lock(mutex_);
      started_.clear();
    }
    {
      std::lock_guard lock(gAccountLock);
      gNickname = c.heldNickname;
    }
    for (const auto& [url, body] : c.steps) HandleInterceptedResponse(url, RecordOf(body));
    EXPECT_EQ(Globals(), c.after) << c.name;
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.pairs; ++i)
      expected.insert(expected.end(), kOnePair.begin(), kOnePair.end());
    EXPECT_EQ(Started(), expected) << c.name;
  }
}

// "[]" already counts as a held list, so the second answer with one video leaves it. Only once the
// list text is emptied does a later answer's list get taken.
TEST_F(Capture, TheFirstVideoListIsHeldUntilEmptied) {
  const std::string second =
      R"({"aweme_list":[{"aweme_id":"7302","desc":"b","author":{"nickname":"x"},"duration":7000}]})";
  // An empty array is stored as the text "[]" with a count of 0.
  HandleInterceptedResponse(kVideosUrl, RecordOf(R"({"status_code":0,"aweme_list":[]})"));
  EXPECT_EQ(Globals().videoList, "[]");
  EXPECT_EQ(Globals().videoCount, 0);
  HandleInterceptedResponse(kVideosUrl, RecordOf(second));
  EXPECT_EQ(Globals().videoList, "[]");

  {
    // Emptying the list by hand while leaving a count of 5 sets up an answer that lacks
    // aweme_list.
    std::lock_guard lock(gAccountLock);
    gCapturedVideoList.clear();
    gCapturedVideoCount = 5;
  }
  // An answer without the list leaves it empty and the count at 0.
  HandleInterceptedResponse(kVideosUrl, RecordOf(R"({"status_code":2154})"));
  EXPECT_EQ(Globals().videoList, "");
  EXPECT_EQ(Globals().videoCount, 0);
  // With the list empty again, the next answer's list is taken and counted.
  HandleInterceptedResponse(kVideosUrl, RecordOf(second));
  EXPECT_EQ(Globals().videoCount, 1);
}

// Sixteen threads spin on go so that their calls overlap, and all of them see the same new
// nickname. The test passes only if a single pair is started across all of them.
TEST_F(Capture, OverlappingAnswersOfOneLoginStartEachThreadOnce) {
  const std::string record = RecordOf(Profile("并发", "cc"));
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      HandleInterceptedResponse(kProfileUrl, record);
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  std::vector<std::string> started = Started();
  // Sorting both sides keeps the check independent of the order in which entries were recorded.
  std::sort(started.begin(), started.end());
  std::vector<std::string> expected = kOnePair;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(started, expected);
  // Shows the login's unique id was stored once all the calls had finished.
  EXPECT_EQ(Globals().accountUid, "cc");
}

TEST_F(Capture, ABodyNotMarkedBase64IsReadAsItStands) {
  // With isBase64 false, ztnr holds the JSON text itself and it is read without decoding.
  HandleInterceptedResponse(kProfileUrl, RecordOf(Profile("明文", "plain"), /*isBase64=*/false));
  EXPECT_EQ(Globals().nickname, "明文");
  EXPECT_EQ(Started(), kOnePair);

  // Marked Base64 but not Base64: nothing is read.
  ConstructGlobals();
  // Built from RecordOf("x") to keep the fixed members and isbase64 true; ztnr is then replaced by
  // plain JSON text that is not Base64.
  foundation::JsonDocument record;
  record.Parse(RecordOf("x"));
  record.FindMember("ztnr").SetString(Profile("坏的", "bad"), record.GetAllocator());
  HandleInterceptedResponse(kProfileUrl, record.ToText());
  // Nothing was read, so the nickname stays as ConstructGlobals left it.
  EXPECT_EQ(Globals().nickname, "");
}

// The reply does not depend on the address or on what was captured. qqt, xyt and ztnr come back as
// given, isbase64 keeps its value, postData and url are empty, mnqqsb is false, and qqlx and wjlx
// are left out.
TEST_F(Capture, TheRoutineGivesTheUnchangedReplyWhatEverItReads) {
  const std::string record = RecordOf(Profile("小明", "xm"));
  const std::string expected =
      R"({"mnqqsb":false,"qqt":{"Accept":"*/*"},"xyt":{"content-type":"application/json"},"ztnr":")" +
      foundation::Base64Encode(foundation::AnsiToUtf8(Profile("小明", "xm"))) +
      R"(","postData":"","isbase64":true,"url":""})";
  EXPECT_EQ(OnInterceptedRequest("kuq", 0, std::string(kProfileUrl), record), expected);
  EXPECT_EQ(OnInterceptedRequest("kuq", 0, "https://other.example/x", record), expected);
  // A record that is not JSON still gets a reply.
  EXPECT_EQ(OnInterceptedRequest("kuq", 0, std::string(kProfileUrl), "not json"),
            R"({"mnqqsb":false,"ztnr":"","postData":"","isbase64":false,"url":""})");
}

// The reply hands back the record's own members: the core then sees nothing
// changed and lets the response continue as it came.
TEST(Reply, RoundTripKeepsTheRecordsMembers) {
  // From the cases: header members keep their order and text, an empty or absent header object is
  // left out of the reply, and an empty body makes isbase64 false even when the record said true.
  struct Case {
    const char* name;
    std::string record;
    std::string reply;
  };
  const Case cases[] = {
      {"headers in order, Chinese values, Base64 body",
       R"({"qqt":{"User-Agent":"UA","Accept":"*/*","X-名字":"值 一"},"qqlx":"GET","wjlx":"XHR","xyt":{"set-cookie":"a=1\nb=2","content-type":"application/json; charset=utf-8","x-说明":"中文"},"ztnr":"eyJhIjoi5LitIn0=","isbase64":true})",
       R"({"mnqqsb":false,"qqt":{"User-Agent":"UA","Accept":"*/*","X-名字":"值 一"},"xyt":{"set-cookie":"a=1\nb=2","content-type":"application/json; charset=utf-8","x-说明":"中文"},"ztnr":"eyJhIjoi5LitIn0=","postData":"","isbase64":true,"url":""})"},
      {"post data, no response headers",
       R"({"qqt":{"Content-Type":"application/x-www-form-urlencoded"},"qqlx":"POST","wjlx":"XHR","postData":"a=1&b=名","ztnr":"b2s=","isbase64":true})",
       R"({"mnqqsb":false,"qqt":{"Content-Type":"application/x-www-form-urlencoded"},"ztnr":"b2s=","postData":"a=1&b=名","isbase64":true,"url":""})"},
      {"no request headers, empty body keeps the flag false",
       R"({"qqt":{},"qqlx":"GET","wjlx":"XHR","xyt":{"a":"1"},"ztnr":"","isbase64":true})",
       R"({"mnqqsb":false,"xyt":{"a":"1"},"ztnr":"","postData":"","isbase64":false,"url":""})"},
      {"a text body",
       R"({"qqt":{"A":"1"},"qqlx":"GET","wjlx":"XHR","xyt":{"B":"2"},"ztnr":"{\"x\":\"文\"}","isbase64":false})",
       R"({"mnqqsb":false,"qqt":{"A":"1"},"xyt":{"B":"2"},"ztnr":"{\"x\":\"文\"}","postData":"","isbase64":false,"url":""})"},
  };
  for (const Case& c : cases) {
    // Built with mnqqsb false and an empty url, the same values OnInterceptedRequest's reply
    // carries.
    const InterceptionRecordFields fields = ParseInterceptionRecord(c.record);
    const std::string reply =
        BuildInterceptionReply(false, fields.requestHeaders, fields.postData,
                               fields.responseHeaders, fields.body, fields.isBase64, "");
    EXPECT_EQ(reply, c.reply) << c.name;

    // What the core compares: the serialised headers and the body.
    foundation::JsonDocument record, answer;
    ASSERT_TRUE(record.Parse(c.record)) << c.name;
    ASSERT_TRUE(answer.Parse(reply)) << c.name;
    EXPECT_EQ(answer.FindMember("xyt").ToText(), record.FindMember("xyt").ToText()) << c.name;
    EXPECT_EQ(answer.FindMember("ztnr").GetString(), record.FindMember("ztnr").GetString())
        << c.name;
  }
}

// Flattens headers into "name: value\n" lines, so their order and content compare as one string.
std::string Lines(const std::vector<HeaderPair>& headers) {
  std::string lines;
  for (const auto& header : headers) lines += header.name + ": " + header.value + "\n";
  return lines;
}

TEST(Reply, ParseReadsEveryMemberAndNothingFromText) {
  const InterceptionRecordFields fields = ParseInterceptionRecord(
      R"({"qqt":{"A":"1","B":"二"},"qqlx":"PUT","wjlx":"Fetch","xyt":{"C":"3"},"postData":"p","ztnr":"Ym9keQ==","isbase64":true})");
  EXPECT_EQ(Lines(fields.requestHeaders), "A: 1\nB: 二\n");
  EXPECT_EQ(Lines(fields.responseHeaders), "C: 3\n");
  EXPECT_EQ(fields.postData, "p");
  EXPECT_EQ(fields.body, "Ym9keQ==");
  EXPECT_TRUE(fields.isBase64);
  EXPECT_EQ(fields.requestMethod, "PUT");
  EXPECT_EQ(fields.resourceType, "Fetch");

  // Text that is not JSON yields empty headers, body and post data and a false flag.
  const InterceptionRecordFields none = ParseInterceptionRecord("{broken");
  EXPECT_TRUE(none.requestHeaders.empty() && none.responseHeaders.empty());
  EXPECT_TRUE(none.body.empty() && none.postData.empty() && !none.isBase64);
  // Empty header lists leave qqt and xyt out entirely, while mnqqsb and url are written exactly as
  // passed.
  EXPECT_EQ(BuildInterceptionReply(true, {}, "", {}, "", false, "https://x/"),
            R"({"mnqqsb":true,"ztnr":"","postData":"","isbase64":false,"url":"https://x/"})");
}

}  // namespace
}  // namespace app
