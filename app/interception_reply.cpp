#include "app/interception_reply.h"

#include "foundation/json/json_document.h"
#include "foundation/json/json_string_buffer.h"
#include "foundation/json/json_writer.h"

namespace app {
namespace {

using foundation::JsonDocument;
using foundation::JsonHandle;
using foundation::JsonValue;
using foundation::JsonWriter;

std::vector<HeaderPair> HeadersOf(const JsonValue& object) {
  std::vector<HeaderPair> headers;
  std::vector<std::string> names;
  std::vector<JsonHandle> values;
  object.GetMembers(&names, &values);
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    headers.push_back({names[i], JsonValue(values[i]).GetString()});
  }
  return headers;
}

void WriteHeaders(JsonWriter& writer, std::string_view key,
                  const std::vector<HeaderPair>& headers) {
  if (headers.empty()) return;
  writer.Key(key);
  writer.StartObject();
  for (const auto& header : headers) {
    writer.Key(header.name);
    writer.String(header.value);
  }
  writer.EndObject();
}

}  // namespace

InterceptionRecordFields ParseInterceptionRecord(std::string_view record) {
  InterceptionRecordFields fields;
  JsonDocument document;
  if (!document.Parse(record) || !document.IsObject()) return fields;
  fields.requestHeaders = HeadersOf(document.FindMember("qqt"));
  fields.responseHeaders = HeadersOf(document.FindMember("xyt"));
  fields.body = document.FindMember("ztnr").GetString();
  if (!fields.body.empty()) fields.isBase64 = document.FindMember("isbase64").GetBool();
  fields.postData = document.FindMember("postData").GetString();
  fields.requestMethod = document.FindMember("qqlx").GetString();
  fields.resourceType = document.FindMember("wjlx").GetString();
  return fields;
}

std::string BuildInterceptionReply(bool abort, const std::vector<HeaderPair>& requestHeaders,
                                   std::string_view postData,
                                   const std::vector<HeaderPair>& responseHeaders,
                                   std::string_view body, bool isBase64, std::string_view url) {
  foundation::JsonStringBuffer buffer;
  JsonWriter writer;
  buffer.Create();
  writer.Create(buffer);
  writer.StartObject();
  writer.Key("mnqqsb");
  writer.Bool(abort);
  WriteHeaders(writer, "qqt", requestHeaders);
  WriteHeaders(writer, "xyt", responseHeaders);
  writer.Key("ztnr");
  writer.String(body);
  writer.Key("postData");
  writer.String(postData);
  writer.Key("isbase64");
  writer.Bool(isBase64);
  writer.Key("url");
  writer.String(url);
  writer.EndObject();
  return buffer.GetString();
}

}  // namespace app
