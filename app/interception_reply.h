// The two JSON texts that cross the core's interception call: the record it
// hands to the application's routine and the reply it takes back.
//
// Record: "qqt" (request headers, name → text), "xyt" (response headers),
// "ztnr" (body, Base64 when "isbase64"), "isbase64", "postData", "qqlx"
// (request method), "wjlx" (resource type).
// Reply, members in this order: "mnqqsb" (abort), "qqt" and "xyt" (only when
// the list holds a header), "ztnr", "postData", "isbase64", "url" (empty:
// unchanged). The core leaves unchanged every member that equals what the
// record gave, so the record's own headers (in their order), body, post data
// and flag with an empty url let the response continue as it came.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/network_commands.h"

namespace app {

// One header as the record names it; lists keep the record's member order.
using HeaderPair = page::HeaderPair;

struct InterceptionRecordFields {
  std::vector<HeaderPair> requestHeaders;
  std::string postData;
  std::vector<HeaderPair> responseHeaders;
  std::string body;
  bool isBase64 = false;  // read only when the body is not empty
  std::string requestMethod;
  std::string resourceType;
};

// Texts are code page 936. A record that is not JSON gives everything empty.
InterceptionRecordFields ParseInterceptionRecord(std::string_view record);

std::string BuildInterceptionReply(bool abort, const std::vector<HeaderPair>& requestHeaders,
                                   std::string_view postData,
                                   const std::vector<HeaderPair>& responseHeaders,
                                   std::string_view body, bool isBase64, std::string_view url);

}  // namespace app
