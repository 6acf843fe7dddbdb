/*
 * Builds the JavaScript text of each element operation from a selector, an index and the
 * operation's values. ReadSelector fixes the form first: CSS, XPath or script expression, trimmed
 * and guessed in auto mode. ElementOpScript then joins, in this order, the operation's leading
 * declarations, the XPath helper when needed, the bounding-rect function opening, the element
 * reference and the suffix. Caller text placed inside quotes goes through Quoted; names used as
 * code are spliced in unchanged. The existence, count and list-item builders reuse the same
 * reading and reference rules.
 */
#include "page/element_script.h"

#include <algorithm>

#include "foundation/script_literal.h"

namespace page {
namespace {

// The wide space TrimSelectorSpaces treats like an ASCII space; the isUtf8 flag picks one of the
// two byte forms.
constexpr std::string_view kIdeographicSpaceGbk = "\xA1\xA1";
constexpr std::string_view kIdeographicSpaceUtf8 = "\xE3\x80\x80";

// The byte length of the character that starts at `pos`, by the encoding's
// lead byte; a sequence cut short by the end of the text counts as what is left.
size_t CharLength(std::string_view text, size_t pos, bool isUtf8) {
  // Precondition: pos < text.size(); the length comes from the lead byte alone, and the bytes
  // after it are not checked.
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 1;
  if (isUtf8) {
    // UTF-8 lead bytes: 0xE3 gives 3, 0xC3 gives 2. Any byte below 0xC0, including a stray
    // continuation byte, counts as 1.
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
  } else if (lead >= 0x81 && lead <= 0xFE) {
    length = 2;
  }
  // Clamped so the caller never steps past the end. With 5 bytes, pos 4 and lead 0xE3, min(3, 1)
  // gives 1.
  return std::min(length, text.size() - pos);
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "/..." and "(/..." are XPath in every operation.
bool LooksLikeXPath(std::string_view selector) {
  return selector.starts_with("/") || selector.starts_with("(/");
}

// A script expression holding a whole collection: its matches are counted
// with ".length" and read with "[k]".
bool IsCollectionExpression(std::string_view expression) {
  // "document.body.children" and "document.querySelectorAll('li')" are collections.
  // "document.querySelector('li')" is not, because it lacks "querySelectorAll".
  return expression.ends_with("children") ||
         (expression.ends_with(")") && Contains(expression, "querySelectorAll"));
}

// The expression without a trailing numeric subscript such as "[0]" or
// "[12]", dropped whole; anything else unchanged.
std::string_view WithoutTrailingSubscript(std::string_view expression) {
  // "x.children[12]" becomes "x.children". "a[b]", "a[]" and "[0]" itself (open at 0) come back
  // unchanged.
  if (!expression.ends_with("]")) return expression;
  const size_t open = expression.rfind('[');
  if (open == std::string_view::npos || open == 0) return expression;
  // The length excludes both brackets: open + 1 starts after '[', and the 2 removes '[' and ']'
  // from the count.
  const std::string_view digits = expression.substr(open + 1, expression.size() - open - 2);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return expression;
  }
  return expression.substr(0, open);
}

std::string Quoted(std::string_view text, bool isUtf8) {
  return foundation::ScriptStringBody(text, isUtf8);
}

// All matches of a CSS or XPath selector: the collection the count reads.
std::string MatchList(const ElementSelector& selector) {
  // The selector is escaped once here, and the rest of MatchList is code. An XPath list needs
  // kXPathHelperScript to be declared earlier in the script.
  const std::string body = Quoted(selector.text, selector.isUtf8);
  if (selector.form == SelectorForm::kXPath) return "kestromxpath('" + body + "')";
  return "document.querySelectorAll('" + body + "')";
}

// The code after the element reference, for the operations whose whole
// script is prelude, reference and this suffix.
std::string Suffix(ElementOp op, const ElementOpValues& values, bool isUtf8) {
  // std::string's operator+ takes no string_view, so the code-form name is copied once for the
  // cases that splice it in as code.
  const std::string name(values.name);
  switch (op) {
    case ElementOp::kClick:
      return ".click()";
    case ElementOp::kSetChecked:
      // Only number 1 sets true; 0, 2 or -1 all give false.
      return values.number == 1 ? ".checked=true" : ".checked=false";
    case ElementOp::kSelectOption:
      // The option index is written as decimal, so -1 gives ".options[-1]".
      return ".options[" + std::to_string(values.number) + "].selected = true";
    case ElementOp::kIsChecked:
      return ".checked==true";
    case ElementOp::kIsActive:
      // There is no leading dot: the script's value is whether the element is the document's
      // active element.
      return "== document.activeElement";
    case ElementOp::kSelectedIndex:
      return ".selectedIndex";
    case ElementOp::kRemoveAttribute:
      return ".removeAttribute('" + Quoted(values.name, isUtf8) + "')";
    case ElementOp::kSetValue:
      return ".value='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kSetInnerText:
      return ".innerText='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kSetAttribute:
      return ".setAttribute('" + Quoted(values.name, isUtf8) + "','" +
             Quoted(values.value, isUtf8) + "')";
    case ElementOp::kSetInnerHtml:
      return ".innerHTML='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kSetTextContent:
      return ".textContent='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kOuterText:
      return ".outerText";
    case ElementOp::kOuterHtml:
      return ".outerHTML";
    case ElementOp::kValue:
      return ".value";
    case ElementOp::kInnerHtml:
      return ".innerHTML";
    case ElementOp::kInnerText:
      return ".innerText";
    case ElementOp::kTextContent:
      return ".textContent";
    case ElementOp::kAttribute:
      return ".getAttribute('" + Quoted(values.name, isUtf8) + "')";
    case ElementOp::kScrollIntoViewIfNeeded:
      return values.number == 1 ? ".scrollIntoViewIfNeeded(false)"
                                : ".scrollIntoViewIfNeeded(true)";
    case ElementOp::kSetFocus:
      return values.number == 1 ? ".focus()" : ".blur()";
    case ElementOp::kDispatchEvent:
      // kestromevent is declared by LeadingCode, which comes first in ElementOpScript.
      return ".dispatchEvent(kestromevent);";
    case ElementOp::kChildElementCount:
      return ".childElementCount";
    case ElementOp::kCallMethod:
      // The name is code, not escaped, so whatever it holds runs as script.
      return "." + name + "()";
    case ElementOp::kSetProperty:
      return "." + name + "='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kProperty:
      return "." + name;
    case ElementOp::kSetStyle:
      return ".style." + name + "='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kStyle:
      return ".style." + name;
    case ElementOp::kIsDisabled:
      return ".disabled";
    case ElementOp::kSetCssText:
      return ".style.cssText='" + Quoted(values.value, isUtf8) + "'";
    case ElementOp::kCssText:
      return ".style.cssText";
    case ElementOp::kAppendChild:
      // _objEle is created and filled by LeadingCode before this suffix runs.
      return ".appendChild(_objEle);";
    case ElementOp::kBoundingPosition:
      // This suffix closes the function that OpeningCode opened and calls it. The script's value
      // is the text "x,y" of the bounding rectangle.
      return ".getBoundingClientRect();\r\nreturn n.x+\",\"+n.y;\r\n}\r\nkestromElementXY();";
    case ElementOp::kBoundingSize:
      return ".getBoundingClientRect();\r\nreturn n.width+\",\"+n.height;\r\n}\r\nkestrom_size();";
  }
  // Reached only for a value outside the ElementOp enumerators; the empty suffix leaves the bare
  // element reference as the script.
  return {};
}

// Code that an operation puts before the XPath helper: declarations that the
// element code then uses.
std::string LeadingCode(ElementOp op, const ElementOpValues& values, bool isUtf8) {
  // This code goes before the XPath helper, so these declarations exist before the element code
  // runs.
  switch (op) {
    case ElementOp::kDispatchEvent:
      return "var kestromevent =new Event(\"" + Quoted(values.name, isUtf8) +
             "\", {\"bubbles\":true, \"cancelable\":false});\r\n";
    case ElementOp::kAppendChild:
      return "var _objEle=document.createElement('" + Quoted(values.name, isUtf8) +
             "');_objEle.innerText='" + Quoted(values.value, isUtf8) + "';";
    default:
      return {};
  }
}

// Code between the XPath helper and the element reference.
std::string_view OpeningCode(ElementOp op, SelectorForm form) {
  // Both forms open the same function, and the XPath form adds a line break after the helper.
  const bool xpath = form == SelectorForm::kXPath;
  switch (op) {
    case ElementOp::kBoundingPosition:
      return xpath ? "\r\nfunction kestromElementXY(){\r\nvar n = "
                   : "function kestromElementXY(){\r\nvar n = ";
    case ElementOp::kBoundingSize:
      return xpath ? "\r\nfunction kestrom_size(){\r\nvar n = "
                   : "function kestrom_size(){\r\nvar n = ";
    default:
      return {};
  }
}

}  // namespace

// Scans one character at a time. begin marks the first non-space and end the byte after the last
// non-space, so "  #a " gives begin 2, end 4 and the result "#a".
std::string TrimSelectorSpaces(std::string_view selector, bool isUtf8) {
  const std::string_view wide = isUtf8 ? kIdeographicSpaceUtf8 : kIdeographicSpaceGbk;
  size_t begin = 0;
  size_t end = 0;  // after the last character that is not a space
  bool leading = true;
  for (size_t pos = 0; pos < selector.size();) {
    // Stepping by whole characters keeps a 936 trail byte from being compared alone, and keeps it
    // out of a space match.
    const size_t length = CharLength(selector, pos, isUtf8);
    const std::string_view character = selector.substr(pos, length);
    const bool space = character == " " || character == wide;
    if (!space) {
      if (leading) begin = pos;
      leading = false;
      end = pos + length;
    }
    pos += length;
  }
  // If nothing but spaces was found (or the text is empty), leading is still true and the result
  // is empty.
  if (leading) return {};
  return std::string(selector.substr(begin, end - begin));
}

// Explicit modes keep the text as given, surrounding spaces included.
ElementSelector ReadSelector(int32_t selectorMode, std::string_view selector, bool isUtf8) {
  ElementSelector read;
  read.isUtf8 = isUtf8;
  switch (selectorMode) {
    case kSelectorCss:
      read.form = SelectorForm::kCss;
      read.text = selector;
      return read;
    case kSelectorXPath:
      read.form = SelectorForm::kXPath;
      read.text = selector;
      return read;
    case kSelectorScript:
      read.form = SelectorForm::kScript;
      read.text = selector;
      return read;
    default:
      break;
  }
  // In auto mode the checks run in this order. "document.querySelector('a')" becomes a script
  // expression even if it started with "/", " //div " becomes the XPath "//div", and "div > a"
  // becomes CSS.
  read.text = TrimSelectorSpaces(selector, isUtf8);
  if (Contains(read.text, "querySelector")) {
    read.form = SelectorForm::kScript;
  } else if (LooksLikeXPath(read.text)) {
    read.form = SelectorForm::kXPath;
  } else {
    read.form = SelectorForm::kCss;
  }
  return read;
}

std::string_view ElementPrelude(const ElementSelector& selector) {
  return selector.form == SelectorForm::kXPath ? kXPathHelperScript : std::string_view();
}

std::string ElementReference(const ElementSelector& selector, int32_t index) {
  // A script expression names one element, so the index is ignored.
  if (selector.form == SelectorForm::kScript) return selector.text;
  // CSS "a.b" with index 2 gives document.querySelectorAll('a.b')[2]; index -1 gives "[-1]".
  return MatchList(selector) + "[" + std::to_string(index) + "]";
}

std::string ElementScript(const ElementSelector& selector, int32_t index, std::string_view suffix) {
  std::string script(ElementPrelude(selector));
  script += ElementReference(selector, index);
  script += suffix;
  return script;
}

std::string ElementOpScript(const ElementSelector& selector, int32_t index, ElementOp op,
                            const ElementOpValues& values) {
  // The order is fixed: leading code, prelude, opening, reference, suffix. kBoundingSize on CSS
  // "#x", index 0, gives "function kestrom_size(){\r\nvar n =
  // document.querySelectorAll('#x')[0].getBoundingClientRect();…kestrom_size();".
  std::string script = LeadingCode(op, values, selector.isUtf8);
  script += ElementPrelude(selector);
  script += OpeningCode(op, selector.form);
  script += ElementReference(selector, index);
  script += Suffix(op, values, selector.isUtf8);
  return script;
}

std::string ElementOpScript(int32_t selectorMode, std::string_view selector, int32_t index,
                            ElementOp op, const ElementOpValues& values, bool isUtf8) {
  return ElementOpScript(ReadSelector(selectorMode, selector, isUtf8), index, op, values);
}

std::string ElementExistsScript(int32_t selectorMode, std::string_view selector, int32_t index) {
  const ElementSelector read = ReadSelector(selectorMode, selector);
  if (read.form == SelectorForm::kScript) {
    // For "document.querySelector('a')" with index 3 the script is
    // "if(!!document.querySelector('a')){3+1}", which gives 4 when the element exists and
    // undefined otherwise.
    return "if(!!" + read.text + "){" + std::to_string(index) + "+1}";
  }
  // The CSS and XPath forms give the total match count, not a test of the index itself.
  return std::string(ElementPrelude(read)) + MatchList(read) + ".length";
}

std::string CountElementsScript(int32_t selectorMode, std::string_view selector) {
  const ElementSelector read = ReadSelector(selectorMode, selector);
  if (read.form == SelectorForm::kScript) {
    // "document.querySelectorAll('li')[0]" loses its "[0]" and counts with ".length".
    // "document.getElementById('x')" becomes "if(!!…){1}".
    const std::string expression(WithoutTrailingSubscript(read.text));
    if (IsCollectionExpression(expression)) return expression + ".length";
    return "if(!!" + expression + "){1}";
  }
  return std::string(ElementPrelude(read)) + MatchList(read) + ".length";
}

// Only the "querySelector" text decides which branch applies, not the selector mode.
std::string ListItemSelector(std::string_view trimmedSelector, int32_t k) {
  if (!Contains(trimmedSelector, "querySelector")) {
    // Only the exact suffix "[0]" is dropped: "ul li[0]" becomes "ul li", while "ul li[1]" stays
    // as it is.
    if (trimmedSelector.ends_with("[0]")) trimmedSelector.remove_suffix(3);
    return std::string(trimmedSelector);
  }
  const std::string_view expression = WithoutTrailingSubscript(trimmedSelector);
  if (IsCollectionExpression(expression)) {
    // "document.querySelectorAll('li')[0]" with k 4 gives "document.querySelectorAll('li')[4]".
    return std::string(expression) + "[" + std::to_string(k) + "]";
  }
  return std::string(expression);
}

}  // namespace page
