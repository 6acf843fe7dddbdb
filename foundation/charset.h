// Conversion of bytes between two named character sets, as a text stream
// does it: the source is decoded to characters (undecodable bytes become
// U+FFFD), then encoded in the target (unmappable characters become "?").
#pragma once

#include <string_view>

#include "foundation/text.h"

namespace foundation {

// Source empty: "UTF-8"; target empty: "GBK". Names are matched without
// regard to case ("gb2312", "cp936" and "gbk" are all code page 936;
// "unicode" is UTF-16LE). A UTF-8 or "unicode" target starts with its byte
// order mark, as a text stream writes it; `start` >= 0 skips that many bytes
// of the result (3 skips the UTF-8 mark). Empty on an unknown character set
// or a start beyond the end.
Bytes ConvertCharset(std::string_view bytes, std::string_view source = {},
                     std::string_view target = {}, int start = -1);
// The same conversion with both names given as they are.
Bytes ConvertCharsetWithStream(std::string_view bytes, std::string_view source,
                               std::string_view target, int start = -1);

}  // namespace foundation
