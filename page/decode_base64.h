// The controllers' own Base64 decoder for capture answers, with its own
// length rules; foundation::Base64Decode serves everything else.
#pragma once

#include <string>
#include <string_view>

namespace page {

// Decodes `text` in groups of four characters of `alphabet` (empty: the
// standard one, which is then stored into `alphabet`; not 64 bytes long: no
// bytes). Characters outside the alphabet are skipped; `pad` (0: '=') ends
// decoding, and its position in its group sets how many bytes the last group
// gives. A group the text leaves unfinished gives nothing.
std::string DecodeBase64(std::string_view text, std::string& alphabet, char pad = 0);
// The same with the standard alphabet and '='.
std::string DecodeBase64(std::string_view text);

}  // namespace page
