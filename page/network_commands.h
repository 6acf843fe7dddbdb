// The messages of the page's network settings, written into a MessageWriter
// whose object the core closes after adding the id.
#pragma once

#include <string>
#include <vector>

namespace page {

class MessageWriter;

// One extra request header.
struct HeaderPair {
  std::string name;
  std::string value;
};

// "Network.setBlockedURLs" with the URLs in order (code page 936).
void WriteBlockedUrlsCommand(MessageWriter& message, const std::vector<std::string>& urls);
// "Network.setExtraHTTPHeaders": one member per pair in order, names and
// values in code page 936 unless `rawUtf8`. Equal names go out as they are.
void WriteExtraHeadersCommand(MessageWriter& message, const std::vector<HeaderPair>& headers,
                              bool rawUtf8);

}  // namespace page
