// Data image addresses and the image operations' scripts.
#include "page/element_image_scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace page {
namespace {

// Only the png, jpeg and gif types with ";base64," count, and the prefix must open the text in
// lowercase. The jpeg prefix, the longest one accepted, is exactly 23 characters. The svg+xml
// prefix is longer and is rejected.
TEST(ElementImageDataUrl, OnlyShortTypesWithinTheFirst23Characters) {
  struct Case {
    std::string text;
    bool data;
  };
  const Case cases[] = {
      {"data:image/png;base64,iVBO", true},
      {"data:image/jpeg;base64,/9j/", true},
      {"data:image/gif;base64,R0lG", true},
      {"data:image/svg+xml;base64,PHN2", false},
      {"data:image/png,iVBO", false},
      {"DATA:IMAGE/PNG;BASE64,iVBO", false},
      {"http://a.test/data:image/png;base64,", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsDataImageUrl(c.text), c.data);
  }
}

// kFirst cuts only the leading prefix, while kEvery also removes later copies of that same prefix.
TEST(ElementImageDataUrl, PrefixCutFirstOrEvery) {
  const std::string twice = "data:image/png;base64,QUJDdata:image/png;base64,REVG";
  EXPECT_EQ(StripDataUrlPrefix(twice, DataUrlPrefixRemoval::kFirst),
            "QUJDdata:image/png;base64,REVG");
  EXPECT_EQ(StripDataUrlPrefix(twice, DataUrlPrefixRemoval::kEvery), "QUJDREVG");
  // Another type's prefix stays.
  EXPECT_EQ(StripDataUrlPrefix("data:image/png;base64,QUJDdata:image/gif;base64,",
                               DataUrlPrefixRemoval::kEvery),
            "QUJDdata:image/gif;base64,");
  // Not a data image address: unchanged.
  const std::string svg = "data:image/svg+xml;base64,PHN2";
  EXPECT_EQ(StripDataUrlPrefix(svg, DataUrlPrefixRemoval::kEvery), svg);
}

// Every number except 1, negative numbers included, falls back to PNG.
TEST(ElementImageScripts, JpegOnlyForOne) {
  EXPECT_EQ(ImageType(1), "image/jpeg");
  EXPECT_EQ(ImageType(0), "image/png");
  EXPECT_EQ(ImageType(2), "image/png");
  EXPECT_EQ(ImageType(-1), "image/png");
}

// The address is a string literal's body: a quote in it cannot end the
// literal and run as code.
TEST(ElementImageScripts, AddressIsEscaped) {
  // The resolver assigns the address to an anchor's href and reads it back, so the browser
  // resolves it against the page. The address is passed in double quotes, and the lines are joined
  // with CRLF.
  EXPECT_EQ(UrlResolveScript("a.png"),
            "function kestrom_absoluteUrl(url){\r\n        var a = document.createElement('A');"
            "\r\n        a.href = url;\r\n        url = a.href;\r\n        return url;\r\n    };"
            "\r\nkestrom_absoluteUrl(\"a.png\");");
  // The quote in the address is backslash-escaped, so the whole payload stays inside the
  // argument's literal.
  const std::string script = UrlResolveScript("x\");alert(1);//");
  EXPECT_NE(script.find("kestrom_absoluteUrl(\"x\\\");alert(1);//\");"), std::string::npos)
      << script;
}

}  // namespace
}  // namespace page
