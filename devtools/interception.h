// Request interception on the browser's Fetch domain: a paused request is
// described to the page's interception routine as a JSON record, and the
// routine's JSON reply decides whether it continues (changed or not), fails
// or is answered with a response rebuilt from the reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/core.h"

namespace foundation {
class JsonWriter;
}

namespace devtools {

// "Fetch.requestPaused", serialised again as JSON text (code page 936), with
// the connection it arrived on, that connection's page key and the event's
// "sessionId" (empty for the page's own session). Runs on a pool thread and
// returns once the browser answered the final command or the reply time-out
// passed.
void HandleRequestIntercepted(const std::string& eventText, int32_t connectionId, int32_t pageKey,
                              const std::string& sessionId);

// The reason phrase of an HTTP status code; the empty text for a code that
// is not in the table.
std::string InterceptReasonPhrase(int32_t statusCode);

// Writes into the writer's open root object the command that makes a session
// pause requests matching `patterns`: "method", "sessionId" when not empty,
// "params". With no pattern at all the session stops pausing requests
// ("Fetch.disable"), because an empty list there would not mean "none".
void WriteInterceptionPatternsCommand(foundation::JsonWriter& writer,
                                      const std::vector<InterceptionPattern>& patterns,
                                      std::string_view sessionId);

// The patterns that kind-2 records store (urlPattern, resourceType, stage).
std::vector<InterceptionPattern> PatternsFromRecords(const std::vector<OverrideRecord>& records);

// Arms a child session with its page's stored patterns (kind-2 records, in
// list order) and waits for the answer. No record: nothing is sent.
void ReplayInterceptionPatternRecords(const std::vector<OverrideRecord>& records,
                                      const std::string& sessionId, int32_t connectionId,
                                      int32_t pageKey);

namespace detail {

// What the routine's reply turns into, before it becomes a command.
struct HeaderLine {
  std::string name;
  std::string value;
};

// A response rebuilt from a reply's "xyt", "ztnr" and "isbase64".
struct RebuiltResponse {
  int32_t statusCode = 200;
  std::string reasonPhrase = "OK";
  std::vector<HeaderLine> headers;  // as they go out: split, dropped, in order
  std::string headBytes;            // "name: value" lines joined by NUL bytes
  std::string body;                 // the body's bytes
};

// `replyText` is the routine's reply; `requestStage` tells which status line
// to use; `statusCode` is the paused response's code.
RebuiltResponse RebuildResponse(const std::string& replyText, bool requestStage,
                                int32_t statusCode);

}  // namespace detail

}  // namespace devtools
