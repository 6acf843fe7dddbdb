/*
 * Handles a request paused by the browser's Fetch domain. HandleRequestIntercepted finds the
 * routine registered for the page, and BuildRecord gathers headers, post data and the response
 * body into a JSON record. The routine returns an edited record, and AnswerPausedRequest compares
 * it with what was paused to send one of Fetch.failRequest, Fetch.fulfillRequest or
 * Fetch.continueRequest. RebuildResponse turns an edited response into status, phrase, header list
 * and head bytes. The pattern writers turn stored override records into a Fetch.enable or
 * Fetch.disable command.
 */
#include "devtools/interception.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "foundation/base64.h"
#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"
#include "foundation/text.h"

namespace devtools {
namespace {

using foundation::JsonDocument;
using foundation::JsonHandle;
using foundation::JsonValue;
using foundation::JsonWriter;
using Guard = std::lock_guard<platform::RecursiveLock>;

// One command whose root object stays open: the sender adds "id" and closes it.
class Command {
 public:
  // Writes the opening of the root object and "method". A session id given here goes before
  // params, while EndParams can put one after it.
  Command(std::string_view method, std::string_view sessionIdFirst = {}) {
    buffer_.Create();
    writer_.Create(buffer_);
    writer_.StartObject();
    Text("method", method);
    if (!sessionIdFirst.empty()) Text("sessionId", sessionIdFirst);
  }
  JsonWriter& Writer() { return writer_; }
  void Text(std::string_view key, std::string_view value) {
    writer_.Key(key);
    writer_.String(value);
  }
  void BeginParams() {
    writer_.Key("params");
    writer_.StartObject();
  }
  // Closes "params"; the session id follows it when there is one.
  void EndParams(std::string_view sessionIdAfter = {}) {
    writer_.EndObject();
    if (!sessionIdAfter.empty()) Text("sessionId", sessionIdAfter);
  }
  // The answer's document; null when nothing came back in time.
  JsonDocument Send(int32_t connectionId, int32_t pageKey) {
    std::string reply;
    JsonDocument answer;
    // Any result other than kCommandAnswered, not only a timeout, leaves the document unparsed.
    if (SendCommandAndWait(&reply, connectionId, writer_, buffer_, pageKey) == kCommandAnswered) {
      answer.Parse(reply);
    }
    return answer;
  }

 private:
  foundation::JsonStringBuffer buffer_;
  JsonWriter writer_;
};

std::string TextAt(const JsonDocument& document, std::string_view pointer) {
  return document.GetValueByPointer(pointer).GetString();
}

// Compares byte by byte through tolower; the cast to unsigned char keeps bytes above 127 from
// reaching tolower as negative values, which would be undefined.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Tries each start offset in turn; e.g. text "content-type" and part "TYPE" match at offset 8.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

// Only spaces, tabs and carriage returns are stripped from both ends; line feeds are kept.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A value that holds several values joined by line feeds (as repeated headers
// are reported) becomes one value each: a line break inside a header would
// end it early and start a header nobody wrote.
std::vector<std::string> SplitHeaderValue(const std::string& value) {
  // Without a line feed the value comes back whole, even when it is empty.
  if (value.find('\n') == std::string::npos) return {value};
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the piece after the last line feed be read. E.g. "a\r\n\nb" gives "a" and "b": the
  // empty piece between the line feeds is dropped and the trailing \r removed.
  while (start <= value.size()) {
    size_t end = value.find('\n', start);
    if (end == std::string::npos) end = value.size();
    std::string_view part(value.data() + start, end - start);
    if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// The members of an object as name and text, in order; nothing for a value
// that is not an object.
std::vector<detail::HeaderLine> ObjectTexts(const JsonValue& object) {
  std::vector<detail::HeaderLine> lines;
  if (!object.IsObject()) return lines;
  std::vector<std::string> names;
  std::vector<JsonHandle> values;
  object.GetMembers(&names, &values);
  // Both bounds are checked, so name and value lists of different lengths are never indexed past
  // either end.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    lines.push_back({names[i], JsonValue(values[i]).GetString()});
  }
  return lines;
}

// Adds an empty object member and gives the member (adding gives the parent).
JsonValue AddObjectMember(JsonValue parent, std::string_view name, JsonHandle allocator) {
  // AddMemberObject gives back the parent, so the new member is looked up by name.
  parent.AddMemberObject(name, allocator);
  return parent.FindMember(name);
}

// A member of the routine's reply; a reply that is not a JSON object has none.
JsonValue ReplyMember(const JsonDocument& reply, std::string_view name) {
  // Covers replies that are not objects, such as empty or unparsable text, by giving an empty
  // value whose getters the callers read instead.
  return reply.IsObject() ? reply.FindMember(name) : JsonValue();
}

// What the paused request's event and the two data commands told.
struct PausedRequest {
  std::string requestId;
  std::string url;
  std::string method;
  std::string requestHeadersText;  // serialised, for the comparison with the reply
  bool responseStage = false;
  int32_t statusCode = 0;
  std::string responseHeadersText;  // serialised record "xyt"; empty at the request stage
  std::string postData;
  std::string body;
};

// The browser reports response headers as name/value pairs; the routine gets
// them as one object, repeated names joined with line feeds.
void AddResponseHeaders(JsonValue target, const JsonValue& pairs, JsonHandle allocator) {
  // A missing or non-array responseHeaders adds nothing, which leaves xyt an empty object.
  const int count = pairs.IsArray() ? pairs.GetSize() : 0;
  for (int i = 0; i < count; ++i) {
    const JsonValue pair = pairs.GetAt(i);
    const std::string name = pair.FindMember("name").GetString();
    const std::string value = pair.FindMember("value").GetString();
    // E.g. two pairs of the same name with values "a=1" and "b=2" become one member "a=1\nb=2".
    JsonValue existing = target.FindMember(name);
    if (existing.GetHandle() != nullptr) {
      existing.SetString(existing.GetString() + "\n" + value, allocator);
    } else {
      target.AddMemberString(name, value, allocator);
    }
  }
}

// Builds the record the routine gets and fills `paused`, asking the browser
// for post data and the response body where the event does not carry them.
std::string BuildRecord(const JsonDocument& event, PausedRequest& paused,
                        const std::string& sessionId, int32_t connectionId, int32_t pageKey) {
  JsonDocument record;
  record.Create();
  record.SetObject();
  const JsonHandle allocator = record.GetAllocator();

  // The request headers are copied as they are and also kept serialised, so AnswerPausedRequest
  // can tell whether the routine changed them by comparing text.
  const JsonValue requestHeaders = event.GetValueByPointer("/params/request/headers");
  paused.requestHeadersText = requestHeaders.ToText();
  paused.method = TextAt(event, "/params/request/method");
  AddObjectMember(record, "qqt", allocator).CopyFrom(requestHeaders, allocator);
  record.AddMemberString("qqlx", paused.method, allocator);
  record.AddMemberString("wjlx", TextAt(event, "/params/resourceType"), allocator);

  const JsonValue params = event.FindMember("params");
  // The pause is at the response stage when the event carries a status code or response headers,
  // and at the request stage otherwise.
  paused.responseStage =
      params.HasMember("responseStatusCode") || params.HasMember("responseHeaders");
  if (paused.responseStage) {
    paused.statusCode = static_cast<int32_t>(
        event.GetValueByPointer("/params/responseStatusCode").GetInt64() & 0xFFFFFFFF);
    JsonValue headers = AddObjectMember(record, "xyt", allocator);
    AddResponseHeaders(headers, params.FindMember("responseHeaders"), allocator);
    paused.responseHeadersText = headers.ToText();
  }

  // Only POST and PUT get a postData member; for other methods the routine's record has none.
  if (paused.method == "POST" || paused.method == "PUT") {
    paused.postData = TextAt(event, "/params/request/postData");
    if (paused.postData.empty()) {
      // Post data is kept under the network request's id, not the pause's.
      std::string networkId = TextAt(event, "/params/networkId");
      // Falls back to the pause's own id when the event has no networkId.
      if (networkId.empty()) networkId = paused.requestId;
      Command command("Network.getRequestPostData", sessionId);
      command.BeginParams();
      command.Text("requestId", networkId);
      command.EndParams();
      // Blocks until the browser answers; the answer's result.postData becomes the post data.
      paused.postData = TextAt(command.Send(connectionId, pageKey), "/result/postData");
    }
    record.AddMemberString("postData", paused.postData, allocator);
  }

  // The body is fetched for every response-stage pause. It is stored as ztnr with its isbase64
  // flag so that RebuildResponse can decode it again.
  if (paused.responseStage) {
    Command command("Fetch.getResponseBody", sessionId);
    command.BeginParams();
    command.Text("requestId", paused.requestId);
    command.EndParams();
    const JsonDocument answer = command.Send(connectionId, pageKey);
    paused.body = TextAt(answer, "/result/body");
    record.AddMemberString("ztnr", paused.body, allocator);
    record.AddMemberBool("isbase64", answer.GetValueByPointer("/result/base64Encoded").GetBool(),
                         allocator);
  }
  return record.ToText();
}

void WriteHeaderEntries(JsonWriter& writer, const std::vector<detail::HeaderLine>& lines) {
  writer.StartArray();
  for (const auto& line : lines) {
    for (const auto& value : SplitHeaderValue(line.value)) {
      writer.StartObject();
      writer.Key("name");
      writer.String(line.name);
      writer.Key("value");
      writer.String(value);
      writer.EndObject();
    }
  }
  writer.EndArray();
}

void SendContinueUnchanged(const std::string& requestId, const std::string& sessionId,
                           int32_t connectionId, int32_t pageKey) {
  // Here the session id goes after params, through EndParams; the answer is waited for but not
  // read.
  Command command("Fetch.continueRequest");
  command.BeginParams();
  command.Text("requestId", requestId);
  command.EndParams(sessionId);
  command.Send(connectionId, pageKey);
}

// Turns the routine's reply into the one command that releases the request.
void AnswerPausedRequest(const PausedRequest& paused, const std::string& replyText,
                         const std::string& sessionId, int32_t connectionId, int32_t pageKey) {
  JsonDocument reply;
  reply.Parse(replyText);

  // A true mnqqsb aborts the request, and nothing else in the reply is looked at.
  if (ReplyMember(reply, "mnqqsb").GetBool()) {
    Command command("Fetch.failRequest");
    command.BeginParams();
    command.Text("requestId", paused.requestId);
    command.Text("errorReason", "Aborted");
    command.EndParams(sessionId);
    command.Send(connectionId, pageKey);
    return;
  }

  // Rebuilding is chosen when the response headers or the body text differ from what was paused.
  // At the request stage the paused values are empty, so a reply that supplies a response fulfils
  // the request without it reaching the server.
  const bool rebuild = ReplyMember(reply, "xyt").ToText() != paused.responseHeadersText ||
                       ReplyMember(reply, "ztnr").GetString() != paused.body;
  if (rebuild) {
    const detail::RebuiltResponse response =
        detail::RebuildResponse(replyText, !paused.responseStage, paused.statusCode);
    Command command("Fetch.fulfillRequest");
    command.BeginParams();
    command.Text("requestId", paused.requestId);
    command.Writer().Key("responseCode");
    command.Writer().Int(response.statusCode);
    command.Text("responsePhrase", response.reasonPhrase);
    // The head travels as bytes so that it keeps the code page it was built in.
    if (!response.headBytes.empty()) {
      command.Text("binaryResponseHeaders", foundation::Base64Encode(response.headBytes));
    }
    // The body is always sent, as Base64 of its bytes, even when it is empty.
    command.Text("body", foundation::Base64Encode(response.body));
    command.EndParams(sessionId);
    command.Send(connectionId, pageKey);
    return;
  }

  Command command("Fetch.continueRequest");
  command.BeginParams();
  command.Text("requestId", paused.requestId);
  // Url, headers and post data can only change at the request stage; at the response stage the
  // request continues as it is.
  if (!paused.responseStage) {
    const std::string url = ReplyMember(reply, "url").GetString();
    // An empty url in the reply keeps the original.
    if (!url.empty() && url != paused.url) command.Text("url", url);
    const JsonValue headers = ReplyMember(reply, "qqt");
    // Any textual difference sends the whole header list again, because continueRequest replaces
    // the request headers rather than merging them.
    if (headers.ToText() != paused.requestHeadersText) {
      command.Writer().Key("headers");
      WriteHeaderEntries(command.Writer(), ObjectTexts(headers));
    }
    if (paused.method == "POST") {
      const std::string postData = ReplyMember(reply, "postData").GetString();
      // The browser takes post data as the bytes' Base64; they go as UTF-8,
      // like every other text of a command.
      if (postData != paused.postData) {
        command.Text("postData", foundation::Base64Encode(foundation::AnsiToUtf8(postData)));
      }
    }
  }
  command.EndParams(sessionId);
  command.Send(connectionId, pageKey);
}

}  // namespace

namespace detail {

RebuiltResponse RebuildResponse(const std::string& replyText, bool requestStage,
                                int32_t statusCode) {
  JsonDocument reply;
  reply.Parse(replyText);
  RebuiltResponse response;
  // Status and phrase are filled only at the response stage.
  if (!requestStage) {
    response.statusCode = statusCode;
    response.reasonPhrase = InterceptReasonPhrase(statusCode);
  }
  const std::vector<HeaderLine> members = ObjectTexts(ReplyMember(reply, "xyt"));
  std::string contentType;
  for (const auto& member : members) {
    // The last header whose name contains Content-Type decides, and its charset chooses UTF-8 for
    // both head and body.
    if (ContainsNoCase(member.name, "Content-Type")) contentType = member.value;
  }
  // E.g. "text/html; Charset=UTF-8" gives true, while "charset = utf-8" with spaces does not.
  const bool utf8 = ContainsNoCase(contentType, "charset=utf-8");

  // A text body goes out in the same code page as the head that announces it.
  const std::string ztnr = ReplyMember(reply, "ztnr").GetString();
  if (ReplyMember(reply, "isbase64").GetBool()) {
    // A Base64 body is decoded to bytes and sent without conversion; only a plain text body is
    // converted to UTF-8.
    response.body = foundation::Base64Decode(ztnr, foundation::kCryptStringBase64Any);
  } else {
    response.body = utf8 ? foundation::AnsiToUtf8(ztnr) : ztnr;
  }

  // E.g. a 12-byte body gives "12": a Content-Length of "12 " is kept after trimming, while "15"
  // is dropped.
  const std::string bodyLength = std::to_string(response.body.size());
  for (const auto& member : members) {
    for (auto& value : SplitHeaderValue(member.value)) {
      // The body is the decoded one, possibly changed: a length or an encoding
      // that no longer describes it would make the browser misread it.
      if (EqualsNoCase(member.name, "Content-Length") && Trim(value) != bodyLength) continue;
      // E.g. "gzip" is dropped, while " Identity " is kept.
      if (EqualsNoCase(member.name, "Content-Encoding") && !EqualsNoCase(Trim(value), "identity")) {
        continue;
      }
      response.headers.push_back({member.name, std::move(value)});
    }
  }
  for (const auto& header : response.headers) {
    const std::string line = header.name + ": " + header.value;
    // Lines are separated by a single NUL, with none at the end; e.g. headers A: 1 and B: 2 give
    // "A: 1\0B: 2".
    if (!response.headBytes.empty()) response.headBytes.push_back('\0');
    response.headBytes += utf8 ? foundation::AnsiToUtf8(line) : line;
  }
  return response;
}

}  // namespace detail

void HandleRequestIntercepted(const std::string& eventText, int32_t connectionId, int32_t pageKey,
                              const std::string& sessionId) {
  // The routine and its text are copied under the lock, so the routine runs and commands wait
  // without holding it.
  InterceptionRoutine routine;
  std::string userText;
  {
    Guard guard(gInterceptionHandlerLock);
    for (const auto& row : gInterceptionHandlers) {
      // The first row registered for this page is used.
      if (row.pageKey != pageKey) continue;
      routine = row.routine;
      userText = row.userText;
      break;
    }
  }
  JsonDocument event;
  event.Parse(eventText);
  PausedRequest paused;
  paused.requestId = TextAt(event, "/params/requestId");
  // A page without a routine has its request released unchanged at once, without a record being
  // built.
  if (!routine) {
    SendContinueUnchanged(paused.requestId, sessionId, connectionId, pageKey);
    return;
  }
  paused.url = TextAt(event, "/params/request/url");
  const std::string record = BuildRecord(event, paused, sessionId, connectionId, pageKey);
  // The second argument is 1 at the request stage and 0 at the response stage.
  const std::string replyText = routine(userText, paused.responseStage ? 0 : 1, paused.url, record);
  AnswerPausedRequest(paused, replyText, sessionId, connectionId, pageKey);
}

std::string InterceptReasonPhrase(int32_t statusCode) {
  static constexpr std::pair<int32_t, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Move Temporarily"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {306, "Switch Proxy"},
      {307, "Temporary Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request-URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Too Many Connections"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {449, "Retry With"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {509, "Bandwidth Limit Exceeded"},
      {510, "Not Extended"},
      {600, "Unparseable Response Headers"},
  };
  // A linear search; a code missing from the table, such as 208, gives an empty phrase.
  for (const auto& [code, phrase] : kPhrases) {
    if (code == statusCode) return std::string(phrase);
  }
  return {};
}

void WriteInterceptionPatternsCommand(JsonWriter& writer,
                                      const std::vector<InterceptionPattern>& patterns,
                                      std::string_view sessionId) {
  // Expects the caller to have opened the root object, and leaves it open, as Command does.
  writer.Key("method");
  // An empty list disables interception and writes no params.
  writer.String(patterns.empty() ? "Fetch.disable" : "Fetch.enable");
  if (!sessionId.empty()) {
    writer.Key("sessionId");
    writer.String(sessionId);
  }
  if (patterns.empty()) return;
  writer.Key("params");
  writer.StartObject();
  writer.Key("patterns");
  writer.StartArray();
  for (const auto& pattern : patterns) {
    writer.StartObject();
    // An empty url pattern or resource type is left out instead of being sent empty.
    if (!pattern.urlPattern.empty()) {
      writer.Key("urlPattern");
      writer.String(pattern.urlPattern);
    }
    if (!pattern.resourceType.empty()) {
      writer.Key("resourceType");
      writer.String(pattern.resourceType);
    }
    writer.Key("requestStage");
    // Any nonzero requestStage means the request stage.
    writer.String(pattern.requestStage != 0 ? "Request" : "Response");
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
}

std::vector<InterceptionPattern> PatternsFromRecords(const std::vector<OverrideRecord>& records) {
  std::vector<InterceptionPattern> patterns;
  patterns.reserve(records.size());
  for (const auto& record : records) {
    // text1 becomes the URL pattern and text2 the resource type, and a nonzero flag1 selects the
    // request stage.
    patterns.push_back({record.text1, record.text2, record.flag1 != 0 ? 1 : 0, record.pageKey});
  }
  return patterns;
}

void ReplayInterceptionPatternRecords(const std::vector<OverrideRecord>& records,
                                      const std::string& sessionId, int32_t connectionId,
                                      int32_t pageKey) {
  // Nothing is sent for an empty list, so a replay never disables interception.
  if (records.empty()) return;
  foundation::JsonStringBuffer buffer;
  JsonWriter writer;
  buffer.Create();
  writer.Create(buffer);
  writer.StartObject();
  WriteInterceptionPatternsCommand(writer, PatternsFromRecords(records), sessionId);
  // The reply is not kept, since the target is null.
  SendCommandAndWait(nullptr, connectionId, writer, buffer, pageKey);
}

}  // namespace devtools
