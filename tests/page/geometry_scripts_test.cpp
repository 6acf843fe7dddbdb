// Scripts of scrolling, the scroll readers and the page position.
#include "page/geometry_scripts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/scriptjson/script_engine.h"
#include "page/element_script.h"
#include "page/page_position.h"

namespace page {
namespace {

// The helper text every XPath form must begin with.
const std::string kXPathHelper(kXPathHelperScript);

// In these cases the selector's own form picks the target, whatever the mode: none scrolls the
// window, a CSS selector goes through querySelectorAll at the given index with its quote escaped,
// one starting "//" goes through the helper, and an expression such as document.body is used as
// written.
TEST(GeometryScripts, ScrollForms) {
  struct Case {
    ScrollMethod method;
    int32_t mode;
    std::string selector;
    std::string script;
  };
  const Case cases[] = {
      {ScrollMethod::kBy, 0, "", "window.scrollBy(5,-7)"},
      {ScrollMethod::kTo, 2, "", "window.scrollTo(5,-7)"},
      {ScrollMethod::kBy, 0, "#it's", "document.querySelectorAll('#it\\'s')[2].scrollBy(5,-7)"},
      {ScrollMethod::kTo, 0, "//div", kXPathHelper + "kestromxpath('//div')[2].scrollTo(5,-7)"},
      {ScrollMethod::kBy, 3, "document.body", "document.body.scrollBy(5,-7)"},
      {ScrollMethod::kTo, 0, "document.querySelector('#a')",
       "document.querySelector('#a').scrollTo(5,-7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(ScrollScript(c.method, 5, -7, c.mode, c.selector, 2), c.script);
  }
}

// Each reader wraps the element in a function returning two properties joined by a comma, or ''
// when the element is missing. The CSS forms end the element line without a semicolon, the XPath
// forms with one, and the client-size reader indents it by two tabs.
TEST(GeometryScripts, ReaderForms) {
  struct Case {
    ScrollReader reader;
    int32_t mode;
    std::string selector;
    std::string script;
  };
  const Case cases[] = {
      // No selector: the root element in the CSS form, whatever the mode.
      {ScrollReader::kScrollOffset, 2, "",
       "function kestrom_scroll(){\r\n\tvar ele=document.querySelectorAll('*')[1]\r\n\t"
       "if(!!ele){return ele.scrollLeft+\",\"+ele.scrollTop}\r\n     return '' \r\n}\r\n"
       "kestrom_scroll();"},
      {ScrollReader::kScrollOffset, 0, "//div",
       kXPathHelper +
           "function kestrom_scroll(){\r\n\tvar ele=kestromxpath('//div')[1];\r\n"
           "if(!!ele){return ele.scrollLeft+\",\"+ele.scrollTop}\r\n     return '' \r\n}\r\n"
           "kestrom_scroll();"},
      {ScrollReader::kScrollSize, 1, "#a",
       "function kestrom_pageSize(){\r\n\tvar ele=document.querySelectorAll('#a')[1]\r\n\t"
       "if(!!ele){return ele.scrollWidth+\",\"+ele.scrollHeight}\r\n     return '' \r\n}\r\n"
       "kestrom_pageSize();"},
      {ScrollReader::kClientSize, 0, "#a",
       "function kestrom_viewportSize(){\r\n\t\tvar ele=document.querySelectorAll('#a')[1]\r\n\t"
       "if(!!ele){return ele.clientWidth+\",\"+ele.clientHeight}\r\n     return '' \r\n}\r\n"
       "kestrom_viewportSize();"},
      {ScrollReader::kClientSize, 2, "//p",
       kXPathHelper +
           "function kestrom_viewportSize(){\r\n\t\tvar ele=kestromxpath('//p')[1];\r\n"
           "if(!!ele){return ele.clientWidth+\",\"+ele.clientHeight}\r\n     return '' \r\n}\r\n"
           "kestrom_viewportSize();"},
      // A script expression replaces the reference as it is.
      {ScrollReader::kScrollSize, 3, "document.body",
       "function kestrom_pageSize(){\r\n\tvar ele=document.body\r\n\t"
       "if(!!ele){return ele.scrollWidth+\",\"+ele.scrollHeight}\r\n     return '' \r\n}\r\n"
       "kestrom_pageSize();"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(ScrollReaderScript(c.reader, c.mode, c.selector, 1), c.script);
  }
}

// The text must be the current time in milliseconds since the epoch, within five seconds either
// way, written in 13 digits.
TEST(GeometryPagePosition, TimestampIsThirteenDigitsOfNow) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::string text = TimestampText();
  ASSERT_EQ(text.size(), 13u);
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_LE(std::abs(std::stoll(text) - now), 5000);
}

// Only text starting with the given marker counts: marker, left, top and the tag "kestrom" give an
// offset, and marker,-1,-1 is the pending form. Another marker, a negative coordinate, a missing
// tag, an extra field or empty text give nothing.
TEST(GeometryPagePosition, ReadBackNeedsThisMarkerAndTwoOffsets) {
  using Kind = OffsetReadBack::Kind;
  struct Case {
    std::string text;
    Kind kind;
    int32_t x;
    int32_t y;
  };
  const std::string m = "1700000000123";
  const Case cases[] = {
      {m + ",120,81,kestrom", Kind::kOffset, 120, 81},
      {m + ",0,0,kestrom", Kind::kOffset, 0, 0},
      {m + ",-1,-1", Kind::kPending, 0, 0},
      {"1700000000999,120,81,kestrom", Kind::kNone, 0, 0},
      // A negative left or top adds neither coordinate.
      {m + ",-3,81,kestrom", Kind::kNone, 0, 0},
      {m + ",120,-1,kestrom", Kind::kNone, 0, 0},
      {m + ",120,81,kestrom,x", Kind::kNone, 0, 0},
      {m + ",120,81", Kind::kNone, 0, 0},
      {"", Kind::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const OffsetReadBack read = ParseOffsetReadBack(c.text, m);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.x, c.x);
    EXPECT_EQ(read.y, c.y);
  }
}

// The script measures the chosen iframe, rounds its left and top, appends the tag, and posts the
// result into that same iframe's window for any origin.
TEST(GeometryPagePosition, PosterNamesTheIframeTwice) {
  EXPECT_EQ(IframeOffsetScript(3),
            "function kestromFrameXY(){\r\nvar n = document.querySelectorAll('iframe')[3]."
            "getBoundingClientRect();\r\nvar x = n.left ;\r\nvar y = n.top ;\r\nx=Math.round(x);"
            "\r\ny=Math.round(y);\r\n//console.log(x+\",\"+y+'----------');\r\nreturn x+\",\"+y+"
            "\",kestrom\";\r\n}\r\ndocument.querySelectorAll('iframe')[3].contentWindow."
            "postMessage(kestromFrameXY(), '*');");
}

// The listener in a stand-in window: it keeps only its parent's messages,
// is added once however often it is installed, and never takes a message in
// a top window.
TEST(GeometryPagePosition, ListenerTakesOnlyItsParentsMessages) {
  // Evaluates code in the engine, failing the test on a script error, and returns the value's
  // text.
  const auto run = [](const std::shared_ptr<foundation::ScriptEngine>& engine,
                      const std::string& code) {
    const foundation::ScriptValue value = engine->Eval(code);
    EXPECT_TRUE(value.ok) << value.error.message << " in " << code;
    return std::string(value.text.begin(), value.text.end());
  };
  // The framed window has a parent of its own; the top window is its own parent.
  for (const bool top : {false, true}) {
    SCOPED_TRACE(top ? "top window" : "framed window");
    auto engine = foundation::ScriptEngine::Create();
    ASSERT_TRUE(engine);
    run(engine, std::string("var window=this;var listeners=[];var other={};") +
                    (top ? "window.parent=window;" : "window.parent={};") +
                    "window.addEventListener=function(type,f){if(type=='message')"
                    "listeners.push(f);};"
                    "window.onmessage=function(){window.ownRan=true;};"
                    "function deliver(source,data){listeners.forEach(function(f){"
                    "f({source:source,data:data});});}");
    run(engine, OffsetListenerScript("1700000000001"));
    run(engine, OffsetListenerScript("1700000000002"));
    // Installing twice keeps one listener, yet the read-back shows the second marker.
    EXPECT_EQ(run(engine, "String(listeners.length)"), "1");
    // The window's own onmessage is not replaced.
    EXPECT_EQ(run(engine, "typeof window.onmessage"), "function");
    // Before any message arrives the read-back is the pending form.
    EXPECT_EQ(run(engine, std::string(kOffsetReadBackScript)), "1700000000002,-1,-1");

    // In the framed window each of these is refused: a source other than the parent, data that is
    // not a string or is null, a wrong tag, and offsets this large.
    run(engine,
        "deliver(other,'5,5,kestrom');deliver(window,'6,6,kestrom');"
        "deliver(window.parent,{length:3});deliver(window.parent,null);"
        "deliver(window.parent,'120,81,no');deliver(window.parent,'1200000,810000,kestrom')");
    EXPECT_EQ(run(engine, std::string(kOffsetReadBackScript)), "1700000000002,-1,-1");
    // A well-formed message from the parent is stored only in the framed window.
    run(engine, "deliver(window.parent,'120,81,kestrom')");
    EXPECT_EQ(run(engine, std::string(kOffsetReadBackScript)),
              top ? "1700000000002,-1,-1" : "1700000000002,120,81,kestrom");
  }
}

}  // namespace
}  // namespace page
