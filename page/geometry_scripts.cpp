/*
 * Builds JavaScript text for scrolling and for reading two element measurements, on top of the
 * element helpers' prelude and reference text. ScrollScript calls scrollBy or scrollTo on the
 * window or on the selected element. ScrollReaderScript defines a named function that returns the
 * two properties joined by a comma, or '' when the element is missing, and then calls it.
 */
#include "page/geometry_scripts.h"

#include "page/element_script.h"

namespace page {

namespace {

struct ReaderText {
  std::string_view name;    // the function's name
  std::string_view indent;  // before "var ele="
  std::string_view first;   // the two properties
  std::string_view second;
};

ReaderText TextOf(ScrollReader reader) {
  switch (reader) {
    case ScrollReader::kScrollOffset:
      return {"kestrom_scroll", "\t", "scrollLeft", "scrollTop"};
    case ScrollReader::kScrollSize:
      return {"kestrom_pageSize", "\t", "scrollWidth", "scrollHeight"};
    case ScrollReader::kClientSize:
      return {"kestrom_viewportSize", "\t\t", "clientWidth", "clientHeight"};
  }
  return {};
}

}  // namespace

std::string ScrollScript(ScrollMethod method, int32_t x, int32_t y, int32_t selectorMode,
                         std::string_view selector, int32_t index) {
  const std::string call = std::string(method == ScrollMethod::kBy ? ".scrollBy(" : ".scrollTo(") +
                           std::to_string(x) + "," + std::to_string(y) + ")";
  if (selector.empty()) return "window" + call;
  return ElementScript(ReadSelector(selectorMode, selector), index, call);
}

std::string ScrollReaderScript(ScrollReader reader, int32_t selectorMode, std::string_view selector,
                               int32_t index) {
  const ElementSelector read =
      selector.empty() ? ReadSelector(kSelectorCss, "*") : ReadSelector(selectorMode, selector);
  const ReaderText text = TextOf(reader);
  const bool xpath = read.form == SelectorForm::kXPath;
  std::string script(ElementPrelude(read));
  script += "function ";
  script += text.name;
  script += "(){\r\n";
  script += text.indent;
  script += "var ele=";
  script += ElementReference(read, index);
  // The XPath form ends its line with a semicolon and drops the tab.
  script += xpath ? ";\r\nif(!!ele){return ele." : "\r\n\tif(!!ele){return ele.";
  script += text.first;
  script += "+\",\"+ele.";
  script += text.second;
  // The function's value is a string such as "0,480", since the numbers are concatenated with ",".
  script += "}\r\n     return '' \r\n}\r\n";
  script += text.name;
  script += "();";
  return script;
}

}  // namespace page
