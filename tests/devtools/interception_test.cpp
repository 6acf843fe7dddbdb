/*
 * Drives the core's handling of Fetch.requestPaused events from start to finish with no browser
 * present. A fake Browser takes the core's outgoing frames and logs each command. It answers any
 * command whose method has a set result. InterceptTest registers one routine on the page, which
 * logs what it receives and answers with a chosen reply. PausedEvent builds an event in the form
 * the dispatcher passes on, Intercept feeds it to HandleRequestIntercepted, and each test compares
 * the routine's record and the commands sent after a recorded count. The remaining tests call the
 * helpers directly: reason phrases, RebuildResponse, the pattern command writer and pattern replay
 * onto child sessions.
 */
#include "devtools/interception.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "devtools/dispatcher.h"
#include "devtools/message_kind.h"
#include "foundation/base64.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"
#include "platform/codepage.h"

namespace devtools {
namespace {

using foundation::JsonDocument;
using namespace std::string_literals;

using testing::kPage;
// Connection number passed with every intercepted event; the Browser's frame sink receives it but
// never reads it.
constexpr int32_t kConnection = 5;

// Records are compared in code page 936, so expected text written here in UTF-8 is converted
// first.
std::string Gbk(std::string_view utf8) {
  return platform::Utf8ToGbk(utf8);
}

// One command as the browser would read it.
struct SentCommand {
  std::string method;
  std::string sessionId;
  // Kept apart from sessionId so a test can tell a command without the member from one that
  // carries it.
  bool hasSessionId = false;
  std::string params;  // serialised, UTF-8; empty when absent
};

// Takes the core's frames in place of the browser and answers each command
// with the result given for its method; a method without one is not answered.
class Browser {
 public:
  // Installs itself as the core's frame sink, so every frame the core would send arrives here. The
  // sink parses the command, logs it and looks up its method. A set result is sent back through
  // HandOverReply, keyed by the command's own id.
  Browser() {
    detail::SetFrameSinkForTesting([this](int32_t, std::string_view payload) {
      JsonDocument command;
      command.Parse(payload, true);
      const std::string method = command.FindMember("method", true).GetString(true);
      std::string result;
      bool answer = false;
      {
        // Only the log and the lookup are under the lock; HandOverReply runs after it is released,
        // so mutex_ is never held while the core reacts to a reply.
        std::lock_guard<std::mutex> lock(mutex_);
        SentCommand sent{method, command.FindMember("sessionId").GetString(true),
                         command.HasMember("sessionId"), command.FindMember("params").ToText(true)};
        sent_.push_back(sent);
        const auto it = results_.find(method);
        if (it != results_.end()) {
          answer = true;
          result = it->second;
        }
      }
      if (answer) {
        // The reply echoes the command's id; for example, id 7 with result {} gives
        // {"id":7,"result":{}}.
        const int64_t id = command.FindMember("id").GetInt64();
        HandOverReply(id, std::make_unique<HeapBlock>("{\"id\":" + std::to_string(id) +
                                                      ",\"result\":" + result + "}"));
      }
      // Every frame counts as written, even when it gets no answer.
      return true;
    });
  }
  // Sets or replaces the result for a method; it applies to the next command of that method.
  void Answer(const std::string& method, const std::string& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[method] = result;
  }
  // Removes a method's result, so later commands of that method get no answer.
  void Silence(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.erase(method);
  }
  // Returns a copy, which tests trim and inspect while the sink may keep appending.
  std::vector<SentCommand> Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  // By default the commands that arm or release a request get an empty result, so only the data
  // commands (getResponseBody, getRequestPostData) need Answer. Leaving those out makes them go
  // unanswered.
  std::map<std::string, std::string> results_ = {
      {"Fetch.continueRequest", "{}"},
      {"Fetch.failRequest", "{}"},
      {"Fetch.fulfillRequest", "{}"},
      {"Fetch.enable", "{}"},
  };
  // Every command in arrival order, answered or not.
  std::vector<SentCommand> sent_;
};

// What the routine saw, and what it answers.
struct RoutineCall {
  // Lets a test check that the routine ran exactly once per event, or not at all.
  int calls = 0;
  std::string userText;
  // Stays -1 until the first call; the tests expect 1 at the request stage and 0 at the response
  // stage.
  int32_t stage = -1;
  std::string url;
  std::string record;
};

// The Browser member is built before SetUp runs, so the frame sink is in place before any event is
// handled.
class InterceptTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The page's connection slot must be claimed before events for kPage are handled; the test
    // stops here if it cannot be.
    ASSERT_TRUE(ClaimConnectionSlot(kPage));
  }
  // Registers the page's only routine: it records its call and answers with
  // `reply`, or with the record itself (every member unchanged) when `reply`
  // is absent.
  void Register(std::optional<std::string> reply = std::nullopt) {
    // The core reads the handler list under this lock while it handles an event. Clearing the list
    // first leaves exactly one routine after each Register.
    std::lock_guard<platform::RecursiveLock> lock(gInterceptionHandlerLock);
    gInterceptionHandlers.clear();
    // Besides the routine, the entry carries the user text "kuq", which is passed back to the
    // routine, and the page key that selects it.
    gInterceptionHandlers.push_back(
        {[this, reply](const std::string& userText, int32_t stage, const std::string& url,
                       const std::string& record) {
           call_.calls++;
           call_.userText = userText;
           call_.stage = stage;
           call_.url = url;
           call_.record = record;
           // reply is captured by value. An empty optional echoes the record, and the tests show
           // this releases the request with only its requestId.
           return reply ? *reply : record;
         },
         "kuq", kPage});
  }
  Browser browser_;
  RoutineCall call_;
};

// A paused request as the browser reports it (UTF-8, as it arrives).
std::string PausedEvent(const std::string& method, bool responseStage,
                        const std::string& postData = "", const std::string& sessionId = "",
                        int statusCode = 200) {
  std::string params = R"("requestId":"interception-job-1.0","networkId":"net-7",)"
                       R"("request":{"url":"http://127.0.0.1:9/api?q=1","method":")" +
                       method + R"(","headers":{"Accept":"*/*","X-Word":"\u4e2d"})";
  // postData appears only when given; without it, the core has to ask Network.getRequestPostData
  // for non-GET methods.
  if (!postData.empty()) params += R"(,"postData":")" + postData + "\"";
  params += R"(},"frameId":"F1","resourceType":"XHR")";
  // The response stage is marked by responseStatusCode and responseHeaders. Set-Cookie appears
  // twice so the record shows repeated names joined by a newline ("a=1\nb=2").
  if (responseStage) {
    params += R"(,"responseStatusCode":)" + std::to_string(statusCode) +
              R"(,"responseHeaders":[{"name":"Content-Type","value":"application/json"},)"
              R"({"name":"Set-Cookie","value":"a=1"},{"name":"Set-Cookie","value":"b=2"}])";
  }
  std::string event = R"({"method":"Fetch.requestPaused","params":{)" + params + "}";
  // sessionId sits at the top level, beside method and params, as it does on child-session events.
  if (!sessionId.empty()) event += R"(,"sessionId":")" + sessionId + "\"";
  event += "}";
  // The dispatcher hands the event on as code page 936 JSON text.
  JsonDocument document;
  document.Parse(event, true);
  return document.ToText();
}

// The session id is passed both inside the event and as an argument; the tests always give the
// same value in both places.
void Intercept(const std::string& event, const std::string& sessionId = "") {
  HandleRequestIntercepted(event, kConnection, kPage, sessionId);
}

// Reduces the log to method names, so the order of calls can be compared as one vector.
std::vector<std::string> Methods(const std::vector<SentCommand>& sent) {
  std::vector<std::string> methods;
  for (const auto& command : sent) methods.push_back(command.method);
  return methods;
}

// At the request stage the record holds qqt (headers), qqlx and wjlx, plus postData for methods
// other than GET. At the response stage it adds xyt with repeated headers joined, followed by ztnr
// and isbase64 taken from getResponseBody.
TEST_F(InterceptTest, RecordForEachMethodAndStage) {
  const std::string requestHeaders = Gbk(R"({"Accept":"*/*","X-Word":"中"})");
  const std::string responseHeaders =
      R"({"Content-Type":"application/json","Set-Cookie":"a=1\nb=2"})";
  struct Case {
    std::string method;
    bool responseStage;
    std::string record;  // code page 936
    std::vector<std::string> methods;
  } cases[] = {
      {"GET",
       false,
       R"({"qqt":)" + requestHeaders + R"(,"qqlx":"GET","wjlx":"XHR"})",
       {"Fetch.continueRequest"}},
      {"GET",
       true,
       R"({"qqt":)" + requestHeaders + R"(,"qqlx":"GET","wjlx":"XHR","xyt":)" + responseHeaders +
           Gbk(R"(,"ztnr":"{\"k\":\"中文\"}","isbase64":false})"),
       {"Fetch.getResponseBody", "Fetch.continueRequest"}},
      {"POST",
       false,
       R"({"qqt":)" + requestHeaders + R"(,"qqlx":"POST","wjlx":"XHR","postData":"p=1"})",
       {"Fetch.continueRequest"}},
      {"POST",
       true,
       R"({"qqt":)" + requestHeaders + R"(,"qqlx":"POST","wjlx":"XHR","xyt":)" + responseHeaders +
           Gbk(R"(,"postData":"p=1","ztnr":"{\"k\":\"中文\"}","isbase64":false})"),
       {"Fetch.getResponseBody", "Fetch.continueRequest"}},
      {"PUT",
       false,
       R"({"qqt":)" + requestHeaders + R"(,"qqlx":"PUT","wjlx":"XHR","postData":"p=1"})",
       {"Fetch.continueRequest"}},
      {"PUT",
       true,
       R"({"qqt":)" + requestHeaders + R"(,"qqlx":"PUT","wjlx":"XHR","xyt":)" + responseHeaders +
           Gbk(R"(,"postData":"p=1","ztnr":"{\"k\":\"中文\"}","isbase64":false})"),
       {"Fetch.getResponseBody", "Fetch.continueRequest"}},
  };
  browser_.Answer("Fetch.getResponseBody",
                  R"({"body":"{\"k\":\"\u4e2d\u6587\"}","base64Encoded":false})");
  Register();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + (c.responseStage ? " response" : " request"));
    // Commands already logged are counted first, so the slice taken after the event holds only
    // this case's commands.
    const size_t before = browser_.Sent().size();
    const int callsBefore = call_.calls;
    Intercept(PausedEvent(c.method, c.responseStage, c.method == "GET" ? "" : "p=1"));
    EXPECT_EQ(call_.calls, callsBefore + 1);
    EXPECT_EQ(call_.userText, "kuq");
    EXPECT_EQ(call_.stage, c.responseStage ? 0 : 1);
    EXPECT_EQ(call_.url, "http://127.0.0.1:9/api?q=1");
    EXPECT_EQ(call_.record, c.record);
    auto sent = browser_.Sent();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(Methods(sent), c.methods);
    // The record handed back unchanged lets the request go on untouched.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().params, R"({"requestId":"interception-job-1.0"})");
    if (c.responseStage) {
      // getResponseBody is keyed by the interception requestId, unlike post data, which uses the
      // networkId (next test).
      EXPECT_EQ(sent.front().params, R"({"requestId":"interception-job-1.0"})");
    }
  }
}

// This POST event carries no postData, so the core asks for it before calling the routine; the
// escaped answer appears in the record converted to code page 936.
TEST_F(InterceptTest, PostDataIsAskedForWhenTheEventLacksIt) {
  Register();
  browser_.Answer("Network.getRequestPostData", R"({"postData":"x=\u4e2d"})");
  Intercept(PausedEvent("POST", false));
  const auto sent = browser_.Sent();
  ASSERT_EQ(Methods(sent),
            (std::vector<std::string>{"Network.getRequestPostData", "Fetch.continueRequest"}));
  // Post data is kept under the network's id of the request.
  EXPECT_EQ(sent[0].params, R"({"requestId":"net-7"})");
  EXPECT_NE(call_.record.find(Gbk(R"("postData":"x=中")")), std::string::npos) << call_.record;
  EXPECT_EQ(sent[1].params, R"({"requestId":"interception-job-1.0"})");
}

// With neither data command answered, the routine still runs with empty postData and ztnr and
// isbase64 false. The three commands always go out in this order.
TEST_F(InterceptTest, UnansweredDataCommandsLeaveTheRecordEmptyAndTheRoutineIsStillCalled) {
  Register();
  Intercept(PausedEvent("POST", true));
  EXPECT_EQ(call_.calls, 1);
  EXPECT_NE(call_.record.find(R"("postData":"","ztnr":"","isbase64":false})"), std::string::npos)
      << call_.record;
  EXPECT_EQ(Methods(browser_.Sent()),
            (std::vector<std::string>{"Network.getRequestPostData", "Fetch.getResponseBody",
                                      "Fetch.continueRequest"}));
}

// No routine is registered here. The request is released with only its id, on the session the
// event came from, and no data commands are sent.
TEST_F(InterceptTest, WithoutARoutineTheRequestContinuesUnchanged) {
  Intercept(PausedEvent("POST", true, "", "S9"), "S9");
  const auto sent = browser_.Sent();
  ASSERT_EQ(Methods(sent), std::vector<std::string>{"Fetch.continueRequest"});
  EXPECT_EQ(sent[0].params, R"({"requestId":"interception-job-1.0"})");
  EXPECT_EQ(sent[0].sessionId, "S9");
  EXPECT_EQ(call_.calls, 0);
}

// The reply table: what the routine answers, and the one command that
// releases the request. Each case runs on the page's session and on a child
// session, whose id every command must carry.
TEST_F(InterceptTest, ReplyDecidesHowTheRequestGoesOn) {
  // The original body "old" is kept by some response-stage cases and replaced by others.
  browser_.Answer("Fetch.getResponseBody", R"({"body":"old","base64Encoded":false})");
  // Changed post data must go out as Base64 of its UTF-8 bytes, not of the code page 936 text the
  // routine returns.
  const std::string b64Utf8 = foundation::Base64Encode("y=\xE4\xB8\xAD");  // "y=中" in UTF-8
  struct Case {
    const char* name;
    std::string method;
    bool responseStage;
    int statusCode;
    std::string reply;  // UTF-8 JSON, or not JSON at all
    std::string command;
    std::string params;  // UTF-8
  } cases[] = {
      {"abort wins over everything else", "POST", false, 200,
       R"({"mnqqsb":true,"url":"http://x/","ztnr":"new","qqt":{}})", "Fetch.failRequest",
       R"({"requestId":"interception-job-1.0","errorReason":"Aborted"})"},
      {"changed url", "GET", false, 200,
       R"({"qqt":{"Accept":"*/*","X-Word":"中"},"url":"http://127.0.0.1:9/other"})",
       "Fetch.continueRequest",
       R"({"requestId":"interception-job-1.0","url":"http://127.0.0.1:9/other"})"},
      {"same url", "GET", false, 200,
       R"({"qqt":{"Accept":"*/*","X-Word":"中"},"url":"http://127.0.0.1:9/api?q=1"})",
       "Fetch.continueRequest", R"({"requestId":"interception-job-1.0"})"},
      {"changed headers, in the reply's order", "GET", false, 200,
       R"({"qqt":{"X-Word":"文","Accept":"*/*","X-New":"1"}})", "Fetch.continueRequest",
       R"({"requestId":"interception-job-1.0","headers":[{"name":"X-Word","value":"文"},)"
       R"({"name":"Accept","value":"*/*"},{"name":"X-New","value":"1"}]})"},
      {"changed POST data goes as Base64 of its UTF-8", "POST", false, 200,
       R"({"qqt":{"Accept":"*/*","X-Word":"中"},"postData":"y=中"})", "Fetch.continueRequest",
       R"({"requestId":"interception-job-1.0","postData":")" + b64Utf8 + "\"}"},
      {"PUT data is not changed", "PUT", false, 200,
       R"({"qqt":{"Accept":"*/*","X-Word":"中"},"postData":"y=中"})", "Fetch.continueRequest",
       R"({"requestId":"interception-job-1.0"})"},
      {"changed body at the response stage", "GET", true, 200,
       R"({"xyt":{"Content-Type":"application/json","Set-Cookie":"a=1\nb=2"},"ztnr":"new"})",
       "Fetch.fulfillRequest",
       R"({"requestId":"interception-job-1.0","responseCode":200,"responsePhrase":"OK",)"
       R"("binaryResponseHeaders":")" +
           foundation::Base64Encode(
               "Content-Type: application/json\0Set-Cookie: a=1\0Set-Cookie: b=2"s) +
           R"(","body":"bmV3"})"},
      {"changed headers of a code outside the table", "GET", true, 299,
       R"({"xyt":{"X-A":"1"},"ztnr":"old"})", "Fetch.fulfillRequest",
       R"({"requestId":"interception-job-1.0","responseCode":299,"responsePhrase":"",)"
       R"("binaryResponseHeaders":"WC1BOiAx","body":"b2xk"})"},
      {"request stage reply with a body answers it", "GET", false, 200,
       R"({"qqt":{"Accept":"*/*","X-Word":"中"},"ztnr":"hi"})", "Fetch.fulfillRequest",
       R"({"requestId":"interception-job-1.0","responseCode":200,"responsePhrase":"OK",)"
       R"("body":"aGk="})"},
      {"a reply that is not JSON empties the headers", "GET", false, 200, "not json",
       "Fetch.continueRequest", R"({"requestId":"interception-job-1.0","headers":[]})"},
      {"a reply that is not JSON empties the response", "GET", true, 404, "",
       "Fetch.fulfillRequest",
       R"({"requestId":"interception-job-1.0","responseCode":404,"responsePhrase":"Not Found",)"
       R"("body":""})"},
  };
  // Every case runs twice. On the page's own session (empty id), no command may carry a sessionId
  // member. On a child session, every command must carry its id, including the data commands.
  for (const std::string session : {"", "CHILD-1"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (session.empty() ? "" : " (child session)"));
      // The reply is converted to code page 936, as the routine returns it; "not json" and "" pass
      // through unchanged.
      Register(Gbk(c.reply));
      const size_t before = browser_.Sent().size();
      Intercept(PausedEvent(c.method, c.responseStage, c.method == "GET" ? "" : "p=1", session,
                            c.statusCode),
                session);
      auto sent = browser_.Sent();
      sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
      ASSERT_FALSE(sent.empty());
      // Only the last command is compared in full, since that is the one that releases the
      // request; any earlier ones are data commands.
      EXPECT_EQ(sent.back().method, c.command);
      EXPECT_EQ(sent.back().params, c.params);
      for (const auto& command : sent) {
        EXPECT_EQ(command.hasSessionId, !session.empty()) << command.method;
        EXPECT_EQ(command.sessionId, session) << command.method;
      }
    }
  }
}

// This classification decides which messages are queued for HandleRequestIntercepted at all.
TEST(InterceptEvents, OnlyTheFetchDomainPausesReachTheDispatcher) {
  EXPECT_EQ(ClassifyMessage(R"({"method":"Fetch.requestPaused","params":{}})"),
            ReceiveAction::kQueueEvent);
  // The browser no longer sends the network domain's interception event.
  EXPECT_EQ(ClassifyMessage(R"({"method":"Network.requestIntercepted","params":{}})"),
            ReceiveAction::kDrop);
}

// Covers both ends of the table (100 and 600) and gaps inside it (299, 508). The gaps, 0, negative
// codes and 601 all give an empty phrase.
TEST(InterceptReasonPhrase, KnownAndUnknownCodes) {
  struct Case {
    int32_t code;
    const char* phrase;
  } cases[] = {{100, "Continue"},
               {200, "OK"},
               {302, "Move Temporarily"},
               {418, "I'm a teapot"},
               {451, "Unavailable For Legal Reasons"},
               {509, "Bandwidth Limit Exceeded"},
               {600, "Unparseable Response Headers"},
               {0, ""},
               {-200, ""},
               {299, ""},
               {508, ""},
               {601, ""}};
  for (const auto& c : cases) EXPECT_EQ(InterceptReasonPhrase(c.code), c.phrase) << c.code;
}

// The rebuilt response: the head's code page, the body's, and headers that
// must not carry over.
TEST(InterceptRebuild, TextBodyFollowsTheHeadsCodePage) {
  // The same text is used as a header value and as the body, so one reply checks both conversions.
  const std::string text = Gbk("中文");
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
  struct Case {
    const char* name;
    std::string contentType;
    bool utf8;
  } cases[] = {
      {"utf-8 announced", "application/json; charset=utf-8", true},
      {"announced in capitals", "text/html; CHARSET=UTF-8", true},
      {"no charset", "application/json", false},
      {"another charset", "text/plain; charset=gbk", false},
  };
  // When content-type announces UTF-8, in any letter case, both the body and the head bytes are
  // converted to UTF-8. Otherwise they keep the reply's code page 936 bytes. The lower-case header
  // name is matched too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = R"({"xyt":{"content-type":")" + c.contentType + R"(","X-T":")" +
                              text + R"("},"ztnr":")" + text + R"(","isbase64":false})";
    const auto response = detail::RebuildResponse(reply, false, 200);
    EXPECT_EQ(response.body, c.utf8 ? utf8 : text);
    const std::string tail = c.utf8 ? utf8 : text;
    // headBytes joins "name: value" lines with a single NUL, with none after the last line.
    EXPECT_EQ(response.headBytes,
              "content-type: " + c.contentType + std::string(1, '\0') + "X-T: " + tail);
  }
}

// With isbase64 true, ztnr is decoded to raw bytes, zero and 0xFF included, and the UTF-8 head
// does not convert them.
TEST(InterceptRebuild, Base64BodyIsDecodedUnderAUtf8Head) {
  const std::string reply =
      R"({"xyt":{"x-content-type-options":"nosniff","content-type":"text/plain;CHARSET=UTF-8"},)"
      R"("ztnr":"AAEC/w==","isbase64":true})";
  const auto response = detail::RebuildResponse(reply, false, 200);
  EXPECT_EQ(response.body, std::string("\x00\x01\x02\xFF", 4));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.reasonPhrase, "OK");
  // A body that does not decode is empty.
  EXPECT_EQ(detail::RebuildResponse(R"({"ztnr":"@@@","isbase64":true})", false, 200).body, "");
}

// A value split by \n or \r\n becomes one line per piece, each repeating the name. Three
// Set-Cookie lines plus Vary make 4 headers, and 201 gives "Created".
TEST(InterceptRebuild, JoinedValuesBecomeOneLineEach) {
  const auto response = detail::RebuildResponse(
      R"({"xyt":{"Set-Cookie":"a=1\nb=2\r\nc=3","Vary":"Origin"},"ztnr":""})", false, 201);
  ASSERT_EQ(response.headers.size(), 4u);
  EXPECT_EQ(response.headBytes, "Set-Cookie: a=1\0Set-Cookie: b=2\0Set-Cookie: c=3\0Vary: Origin"s);
  EXPECT_EQ(response.headBytes.find('\n'), std::string::npos);
  EXPECT_EQ(response.reasonPhrase, "Created");
}

// The body "hello" is 5 bytes. Content-Length survives only when it equals that length, and " 5 "
// with spaces still counts and is kept verbatim. Content-Encoding is dropped unless it is
// identity.
TEST(InterceptRebuild, LengthAndEncodingThatNoLongerFitAreDropped) {
  struct Case {
    const char* name;
    std::string headers;
    std::string head;
  } cases[] = {
      {"stale length", R"("Content-Length":"999","X":"1")", "X: 1"},
      {"fitting length", R"("content-length":" 5 ","X":"1")", "content-length:  5 \0X: 1"s},
      {"compressed", R"("Content-Encoding":"gzip","X":"1")", "X: 1"},
      {"identity", R"("Content-Encoding":"identity")", "Content-Encoding: identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response =
        detail::RebuildResponse(R"({"xyt":{)" + c.headers + R"(},"ztnr":"hello"})", false, 200);
    EXPECT_EQ(response.headBytes, c.head);
  }
}

// WriteInterceptionPatternsCommand writes members into an object that is already open, so the
// lambda wraps it in StartObject and EndObject to get a whole command.
TEST(InterceptPatterns, CommandArmsTheSessionOrStopsIt) {
  const auto write = [](const std::vector<InterceptionPattern>& patterns,
                        std::string_view sessionId) {
    foundation::JsonStringBuffer buffer;
    foundation::JsonWriter writer;
    buffer.Create();
    writer.Create(buffer);
    writer.StartObject();
    WriteInterceptionPatternsCommand(writer, patterns, sessionId);
    writer.EndObject();
    return buffer.GetString(true);
  };
  // An empty url or resource type is left out of the pattern. Stage 0 writes Response and 1 writes
  // Request. An empty session id leaves out sessionId, and an empty list writes Fetch.disable.
  EXPECT_EQ(write({{"", "XHR", 0, 1}, {"*://a/*", "", 1, 1}}, "S1"),
            R"({"method":"Fetch.enable","sessionId":"S1","params":{"patterns":[)"
            R"({"resourceType":"XHR","requestStage":"Response"},)"
            R"({"urlPattern":"*://a/*","requestStage":"Request"}]}})");
  EXPECT_EQ(write({}, ""), R"({"method":"Fetch.disable"})");
}

// text1 becomes urlPattern, text2 becomes resourceType and flag1 selects the stage (1 is Request).
// Replaying no records sends nothing at all for CHILD-3, unlike the writer, which turns an empty
// list into Fetch.disable.
TEST_F(InterceptTest, ChildSessionGetsThePagesPatterns) {
  OverrideRecord xhr;
  xhr.kind = 2;
  xhr.text2 = "XHR";
  xhr.pageKey = kPage;
  OverrideRecord any = xhr;
  any.text1 = "*";
  any.text2.clear();
  any.flag1 = 1;
  ReplayInterceptionPatternRecords({xhr, any}, "CHILD-2", kConnection, kPage);
  ReplayInterceptionPatternRecords({}, "CHILD-3", kConnection, kPage);
  const auto sent = browser_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "Fetch.enable");
  EXPECT_EQ(sent[0].sessionId, "CHILD-2");
  EXPECT_EQ(sent[0].params, R"({"patterns":[{"resourceType":"XHR","requestStage":"Response"},)"
                            R"({"urlPattern":"*","requestStage":"Request"}]})");
}

}  // namespace
}  // namespace devtools
