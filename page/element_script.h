// Element scripts: how an element operation turns a selector, an index and
// its own values into the one JavaScript text it evaluates. Pure functions:
// nothing here talks to a page, so every script can be checked byte for byte.
//
// The rules every builder here keeps, and every new element script must keep:
// - A selector is read once per call by the controller's selector mode
//   (ReadSelector): a CSS selector list, an XPath, or a script expression that
//   is code. Auto mode trims ASCII and ideographic spaces and picks the form
//   from the text; "(/" is an XPath everywhere.
// - Caller text that a script puts inside quotes (CSS and XPath selectors,
//   values, attribute names, tag names, inner text, event types) becomes a
//   string-literal body through foundation::ScriptStringBody, the program's one
//   escaper, so no text can end its literal. A script-expression selector and
//   the names a script uses as code (property, style and method names) are
//   placed as given: they are code by contract.
// - Scripts are assembled by concatenation in one pass, never printf-formatted,
//   so a "%" in caller text stays as it is.
// - `isUtf8` (the operation's scriptIsUtf8 flag) tells the encoding of the
//   caller's texts: UTF-8 when set, else code page 936. Escaped parts come out
//   as ASCII either way; code parts keep the caller's bytes, and the script is
//   evaluated with the same flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

// The controller's `selectorMode` field; every value but 1 to 3 is auto.
enum SelectorMode : int32_t {
  kSelectorAuto = 0,
  kSelectorCss = 1,
  kSelectorXPath = 2,
  kSelectorScript = 3,
};

// How one call names its element.
enum class SelectorForm { kCss, kXPath, kScript };

// Declared before every XPath-form script, which then calls kestromxpath(x):
// the nodes of the XPath x over the whole document, in iteration order.
inline constexpr std::string_view kXPathHelperScript =
    "function kestromxpath(STR_XPATH){var xresult=document.evaluate(STR_XPATH,document,null,0,"
    "null);var xnodes=[];var xres;while(xres=xresult.iterateNext()){xnodes.push(xres);}\r\n"
    "return xnodes;}\r\n";

// A selector as one call reads it.
struct ElementSelector {
  SelectorForm form = SelectorForm::kCss;
  std::string text;     // as the form uses it: trimmed in auto mode, not yet escaped
  bool isUtf8 = false;  // the encoding of this call's caller texts
};

// The selector without leading and trailing ASCII spaces and ideographic
// spaces (U+3000); tabs and line breaks stay. Character boundaries follow the
// text's encoding, so a code page 936 trail byte never passes for a space.
std::string TrimSelectorSpaces(std::string_view selector, bool isUtf8 = false);

// Reads `selector` by `selectorMode`: 1 CSS, 2 XPath, 3 script expression,
// each untrimmed; otherwise trimmed, then a script expression when it holds
// "querySelector" (case-sensitive), an XPath when it starts with "/" or "(/",
// else CSS.
ElementSelector ReadSelector(int32_t selectorMode, std::string_view selector, bool isUtf8 = false);

// What a script puts before the code that names the element:
// kXPathHelperScript in the XPath form, nothing otherwise.
std::string_view ElementPrelude(const ElementSelector& selector);

// The expression naming the element at `index` (decimal, a minus sign when
// negative): document.querySelectorAll('<selector>')[<index>],
// kestromxpath('<selector>')[<index>] (which needs the prelude), or the
// script expression itself, which takes no index.
std::string ElementReference(const ElementSelector& selector, int32_t index);

// The prelude, the reference and `suffix`: the element script of every
// operation whose own text follows the element. `suffix` is code: escape any
// caller text in it with foundation::ScriptStringBody first.
std::string ElementScript(const ElementSelector& selector, int32_t index, std::string_view suffix);

// The operations whose script is built here from a selector, an index and
// the values of ElementOpValues. The comment names the values each one uses;
// "quoted" ones are escaped, "code" ones placed as given.
enum class ElementOp {
  kClick,                   // .click()
  kSetChecked,              // .checked=true, or =false unless number is 1
  kSelectOption,            // .options[number].selected = true
  kIsChecked,               // .checked==true
  kIsActive,                // == document.activeElement (no dot)
  kSelectedIndex,           // .selectedIndex
  kRemoveAttribute,         // .removeAttribute('name' quoted)
  kSetValue,                // .value='value' quoted
  kSetInnerText,            // .innerText='value'
  kSetAttribute,            // .setAttribute('name','value'), both quoted
  kSetInnerHtml,            // .innerHTML='value'
  kSetTextContent,          // .textContent='value'
  kOuterText,               // .outerText
  kOuterHtml,               // .outerHTML
  kValue,                   // .value
  kInnerHtml,               // .innerHTML
  kInnerText,               // .innerText
  kTextContent,             // .textContent
  kAttribute,               // .getAttribute('name')
  kScrollIntoViewIfNeeded,  // .scrollIntoViewIfNeeded(false) when number is 1, else (true)
  kSetFocus,                // .focus() when number is 1, else .blur()
  kDispatchEvent,           // event prefix with "name" quoted, then .dispatchEvent(kestromevent);
  kChildElementCount,       // .childElementCount
  kCallMethod,              // .name() with name as code
  kSetProperty,             // .name='value', name as code
  kProperty,                // .name, name as code
  kSetStyle,                // .style.name='value', name as code
  kStyle,                   // .style.name, name as code
  kIsDisabled,              // .disabled
  kSetCssText,              // .style.cssText='value'
  kCssText,                 // .style.cssText
  kAppendChild,             // creation prefix with tag name and value (inner text), both
                            // quoted, then .appendChild(_objEle);
  kBoundingPosition,        // a function returning "x,y" of getBoundingClientRect()
  kBoundingSize,            // a function returning "width,height" of it
};

// An operation's own values. Which it reads is stated at ElementOp.
struct ElementOpValues {
  std::string_view value = {};  // the text written; the new element's inner text
  std::string_view name = {};   // attribute, property, style, method or event name; tag name
  int32_t number = 0;           // an option index, or a flag whose "on" is 1
};

// The whole script of `op` on the element that `selector` and `index` name.
std::string ElementOpScript(const ElementSelector& selector, int32_t index, ElementOp op,
                            const ElementOpValues& values = {});

// The same from the raw selector text, read by ReadSelector first.
std::string ElementOpScript(int32_t selectorMode, std::string_view selector, int32_t index,
                            ElementOp op, const ElementOpValues& values = {}, bool isUtf8 = false);

// The script whose integer value tells whether element `index` exists: the
// match count in the CSS and XPath forms ("...length"); index + 1 or
// undefined in the script form ("if(!!<expression>){<index>+1}").
std::string ElementExistsScript(int32_t selectorMode, std::string_view selector, int32_t index);

// The script whose integer value is the number of matches. A script
// expression is a collection (its ".length") when, with a trailing numeric
// subscript dropped, it ends with "children", or ends with ")" and holds
// "querySelectorAll"; any other expression counts 1 when truthy.
std::string CountElementsScript(int32_t selectorMode, std::string_view selector);

// The selector that reads match `k` of a list over `trimmedSelector`
// (trimmed already), with index k beside it: a selector without
// "querySelector" is read by index (a trailing "[0]" dropped); a collection
// expression gets "[k]" after its trailing subscript is dropped; any other
// expression names its one element itself.
std::string ListItemSelector(std::string_view trimmedSelector, int32_t k);

// Gives every a and form element of the document target="_top", swallowing
// any exception itself.
inline constexpr std::string_view kLinksTargetTopScript =
    "(function(){try{window.document.querySelectorAll('a').forEach(function(e){e.setAttribute("
    "'target','_top');})}catch(e){e.message;}})();(function(){try{window.document."
    "querySelectorAll('form').forEach(function(e){e.setAttribute('target','_top');})}catch(e){e."
    "message;}})();";

}  // namespace page
