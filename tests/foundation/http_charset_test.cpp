/*
 * Checks ConvertCharset over a table of input bytes, source and target charset names and a start
 * offset into the converted output. Each row prints its charset pair when the result differs.
 */
#include "foundation/charset.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(HttpCharset, Conversions) {
  struct Case {
    std::string bytes, source, target;
    // Offset into the converted bytes: -1 keeps them all, 3 and 2 skip a leading mark, and 9 lies
    // past the end and gives empty.
    int start;
    std::string result;
  };
  for (const Case& c : {
           // Empty names give the same bytes as the utf-8 to gb2312 row below it, which also drops
           // the input's leading byte-order mark.
           Case{"\xE4\xB8\xAD", "", "", -1, "\xD6\xD0"},
           Case{"\xEF\xBB\xBF\xE4\xB8\xAD", "utf-8", "gb2312", -1, "\xD6\xD0"},
           Case{"\xD6\xD0", "GBK", "UTF-8", -1, "\xEF\xBB\xBF\xE4\xB8\xAD"},
           Case{"\xD6\xD0", "GBK", "UTF-8", 3, "\xE4\xB8\xAD"},
           Case{"\xD6\xD0", "gbk", "unicode", 2, std::string("\x2D\x4E", 2)},
           Case{"a\xFF"
                "b",
                "", "", -1, "a?b"},
           Case{"\xE4\xB8\xAD", "", "", 9, ""},
           Case{"abc", "no-such-charset", "", -1, ""},
           Case{"\xA4", "ISO-8859-15", "", -1, "\x80"},
       })
    EXPECT_EQ(ConvertCharset(c.bytes, c.source, c.target, c.start), c.result)
        << c.source << " -> " << c.target;
}

}  // namespace
}  // namespace foundation
