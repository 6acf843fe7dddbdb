/*
 * Builds the params of the two Network setting commands into a MessageWriter that Begin has
 * already started with the method name. Each one adds a "params" object and closes only that
 * object, leaving the root open for the sender.
 */
#include "page/network_commands.h"

#include "page/message_writer.h"

namespace page {

void WriteBlockedUrlsCommand(MessageWriter& message, const std::vector<std::string>& urls) {
  message.Begin("Network.setBlockedURLs");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("urls");
  writer.StartArray();
  for (const std::string& url : urls) writer.String(url);
  writer.EndArray();
  writer.EndObject();
}

void WriteExtraHeadersCommand(MessageWriter& message, const std::vector<HeaderPair>& headers,
                              bool rawUtf8) {
  message.Begin("Network.setExtraHTTPHeaders");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("params");
  writer.StartObject();
  writer.Key("headers");
  writer.StartObject();
  for (const HeaderPair& header : headers) {
    // rawUtf8 goes to both Key and String, so a header's name and value are always written the
    // same way.
    writer.Key(header.name, rawUtf8);
    writer.String(header.value, rawUtf8);
  }
  writer.EndObject();
  writer.EndObject();
}

}  // namespace page
