/*
 * Checks the builders that turn a selector mode, a selector text and an element operation into
 * JavaScript for the page, along with the readers that turn evaluation results back into values.
 * Mode 0 picks the form from the selector: XPath when the trimmed text starts with "/" or "(", a
 * script expression when it contains "querySelector", and CSS otherwise. Mode 1 forces CSS, mode 2
 * XPath, and mode 3 takes the text as a script expression. Css and XPath build the expected
 * element references. Text that the builders quote is escaped, while code is passed through
 * unchanged, and one test runs the built scripts against a fake document to prove this.
 */
#include "page/element_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/scriptjson/script_engine.h"
#include "page/element_results.h"
#include "platform/codepage.h"

namespace page {
namespace {

// The XPath forms begin with this helper so that kestromxpath is declared before the reference
// calls it.
const std::string kHelper(kXPathHelperScript);

// The expected CSS reference takes the body already escaped as the builder must escape it, then
// the index as a subscript, then the operation's text.
std::string Css(const std::string& body, int32_t index, const std::string& suffix) {
  return "document.querySelectorAll('" + body + "')[" + std::to_string(index) + "]" + suffix;
}

// The same reference in XPath form: the helper declaration, then a call to it with the escaped
// expression.
std::string XPath(const std::string& body, int32_t index, const std::string& suffix) {
  return kHelper + "kestromxpath('" + body + "')[" + std::to_string(index) + "]" + suffix;
}

// The helper collects each node from iterateNext into an array, so a subscript and .length work on
// it as on querySelectorAll's list.
TEST(ElementScript, HelperIsTheDeclaredFunction) {
  EXPECT_EQ(kXPathHelperScript,
            "function kestromxpath(STR_XPATH){var xresult=document.evaluate(STR_XPATH,document,"
            "null,0,null);var xnodes=[];var xres;while(xres=xresult.iterateNext()){xnodes.push("
            "xres);}\r\nreturn xnodes;}\r\n");
}

// How the selector mode and the selector text choose the form.
TEST(ElementScript, ClickByModeAndSelector) {
  // The script field holds the whole expected output, because the script form appends no index and
  // cannot be built by Css or XPath.
  struct Case {
    int32_t mode;
    std::string selector;
    int32_t index;
    std::string script;
  };
  // Only modes 0 and 7 trim here. Mode 2 keeps " #a " with its spaces and still uses XPath, mode 1
  // passes the index -1 through as given, and in the script form the index 5 is dropped.
  const Case cases[] = {
      // Trimmed, XPath, apostrophes escaped as the one escaper does.
      {0, "  //li[text()='a']  ", 0, XPath("//li[text()=\\'a\\']", 0, ".click()")},
      {0, "(//li)[2]", 0, XPath("(//li)[2]", 0, ".click()")},
      // A tab is not trimmed: CSS, and the tab stays in the selector's text.
      {0, "\t//div", 0, Css("\\u0009//div", 0, ".click()")},
      // Ideographic spaces (A1 A1) trimmed like ASCII ones.
      {0, "\xA1\xA1 #main \xA1\xA1", 1, Css("#main", 1, ".click()")},
      {0, "document.querySelector('#x')", 5, "document.querySelector('#x').click()"},
      // The test for "querySelector" is case-sensitive.
      {0, "document.QUERYSELECTOR('#x')", 0,
       Css("document.QUERYSELECTOR(\\'#x\\')", 0, ".click()")},
      {0, "a[title=\"querySelector\"]", 0, "a[title=\"querySelector\"].click()"},
      {7, " //a ", 0, XPath("//a", 0, ".click()")},
      {1, "//a", -1, Css("//a", -1, ".click()")},
      {2, " #a ", 3, XPath(" #a ", 3, ".click()")},
      {3, " x ", 3, " x .click()"},
      // A CSS escape survives: the page sees one backslash.
      {0, "#a\\:b", 0, Css("#a\\\\:b", 0, ".click()")},
  };
  // Each case uses the click operation with default values.
  for (const Case& c : cases) {
    EXPECT_EQ(ElementOpScript(c.mode, c.selector, c.index, ElementOp::kClick), c.script)
        << c.mode << " [" << c.selector << "]";
  }
}

// Every operation's own text, in the CSS form and, where the form changes
// more than the reference, in the others.
TEST(ElementScript, OperationTexts) {
  // Each operation reads only the fields of values that it needs: number, value or name.
  struct Case {
    ElementOp op;
    ElementOpValues values;
    std::string suffix;
  };
  // For checked and focus only a number of 1 means true, while scrollIntoViewIfNeeded passes true
  // for every number except 1. kSelectOption puts the number into the options subscript.
  const Case cases[] = {
      {ElementOp::kSetChecked, {.number = 1}, ".checked=true"},
      {ElementOp::kSetChecked, {.number = 0}, ".checked=false"},
      {ElementOp::kSetChecked, {.number = 2}, ".checked=false"},
      {ElementOp::kSelectOption, {.number = 2}, ".options[2].selected = true"},
      {ElementOp::kIsChecked, {}, ".checked==true"},
      {ElementOp::kIsActive, {}, "== document.activeElement"},
      {ElementOp::kSelectedIndex, {}, ".selectedIndex"},
      {ElementOp::kRemoveAttribute, {.name = "data-'x"}, ".removeAttribute('data-\\'x')"},
      {ElementOp::kSetValue, {.value = "v"}, ".value='v'"},
      {ElementOp::kSetInnerText, {.value = "v"}, ".innerText='v'"},
      // The value comes first among the arguments and second in the script.
      {ElementOp::kSetAttribute, {.value = "x", .name = "data-k"}, ".setAttribute('data-k','x')"},
      {ElementOp::kSetInnerHtml, {.value = "<b>"}, ".innerHTML='<b>'"},
      {ElementOp::kSetTextContent, {.value = "v"}, ".textContent='v'"},
      {ElementOp::kOuterText, {}, ".outerText"},
      {ElementOp::kOuterHtml, {}, ".outerHTML"},
      {ElementOp::kValue, {}, ".value"},
      {ElementOp::kInnerHtml, {}, ".innerHTML"},
      {ElementOp::kInnerText, {}, ".innerText"},
      {ElementOp::kTextContent, {}, ".textContent"},
      {ElementOp::kAttribute, {.name = "data-e2e"}, ".getAttribute('data-e2e')"},
      {ElementOp::kScrollIntoViewIfNeeded, {.number = 0}, ".scrollIntoViewIfNeeded(true)"},
      {ElementOp::kScrollIntoViewIfNeeded, {.number = 1}, ".scrollIntoViewIfNeeded(false)"},
      {ElementOp::kScrollIntoViewIfNeeded, {.number = 2}, ".scrollIntoViewIfNeeded(true)"},
      {ElementOp::kSetFocus, {.number = 1}, ".focus()"},
      {ElementOp::kSetFocus, {.number = 0}, ".blur()"},
      {ElementOp::kChildElementCount, {}, ".childElementCount"},
      {ElementOp::kCallMethod, {.name = "remove"}, ".remove()"},
      {ElementOp::kSetProperty, {.value = "1'", .name = "title"}, ".title='1\\''"},
      {ElementOp::kProperty, {.name = "scrollTop"}, ".scrollTop"},
      {ElementOp::kSetStyle, {.value = "none", .name = "display"}, ".style.display='none'"},
      {ElementOp::kStyle, {.name = "display"}, ".style.display"},
      {ElementOp::kIsDisabled, {}, ".disabled"},
      {ElementOp::kSetCssText, {.value = "color: red"}, ".style.cssText='color: red'"},
      {ElementOp::kCssText, {}, ".style.cssText"},
  };
  // Each suffix is checked in all three forms. In the script form (mode 3) it is appended straight
  // to "E" with no index, so the operation's text does not depend on the form.
  for (const Case& c : cases) {
    EXPECT_EQ(ElementOpScript(0, "select", 1, c.op, c.values), Css("select", 1, c.suffix))
        << c.suffix;
    EXPECT_EQ(ElementOpScript(2, "//select", 1, c.op, c.values), XPath("//select", 1, c.suffix))
        << c.suffix;
    EXPECT_EQ(ElementOpScript(3, "E", 1, c.op, c.values), "E" + c.suffix) << c.suffix;
  }
}

// The event is declared in a prefix ahead of the element reference. Its name sits inside a
// double-quoted literal, so the quote in "in\"put" is backslash-escaped. The event bubbles and
// cannot be cancelled.
TEST(ElementScript, DispatchEventDeclaresTheEventFirst) {
  const std::string prefix =
      "var kestromevent =new Event(\"in\\\"put\", {\"bubbles\":true, \"cancelable\":false});\r\n";
  const ElementOpValues values{.name = "in\"put"};
  EXPECT_EQ(ElementOpScript(0, "#a", 2, ElementOp::kDispatchEvent, values),
            prefix + Css("#a", 2, ".dispatchEvent(kestromevent);"));
  EXPECT_EQ(ElementOpScript(0, "//a", 2, ElementOp::kDispatchEvent, values),
            prefix + XPath("//a", 2, ".dispatchEvent(kestromevent);"));
  // The expression follows the prefix whole, a "%s" in it included.
  EXPECT_EQ(ElementOpScript(3, "f('%s')", 2, ElementOp::kDispatchEvent, values),
            prefix + "f('%s').dispatchEvent(kestromevent);");
}

// The new element is created and its innerText set before the reference appends it. In mode 0 a
// selector that opens with "(" counts as XPath, and the "%" in the value passes through unchanged.
TEST(ElementScript, AppendChildTakesXPathFromParenthesisToo) {
  const std::string prefix = "var _objEle=document.createElement('li');_objEle.innerText='50%';";
  const ElementOpValues values{.value = "50%", .name = "li"};
  EXPECT_EQ(ElementOpScript(0, "(//li)[2]", 0, ElementOp::kAppendChild, values),
            prefix + XPath("(//li)[2]", 0, ".appendChild(_objEle);"));
  EXPECT_EQ(ElementOpScript(0, "ul", 1, ElementOp::kAppendChild, values),
            prefix + Css("ul", 1, ".appendChild(_objEle);"));
  EXPECT_EQ(ElementOpScript(3, "document.body", 1, ElementOp::kAppendChild, values),
            prefix + "document.body.appendChild(_objEle);");
}

// Each rectangle operation wraps the reference in a named function that returns the two numbers
// joined by a comma, then calls that function.
TEST(ElementScript, BoundingRectangleScripts) {
  const std::string position =
      ".getBoundingClientRect();\r\nreturn n.x+\",\"+n.y;\r\n}\r\n"
      "kestromElementXY();";
  const std::string size =
      ".getBoundingClientRect();\r\nreturn n.width+\",\"+n.height;\r\n}\r\n"
      "kestrom_size();";
  EXPECT_EQ(ElementOpScript(0, "#b", 1, ElementOp::kBoundingPosition),
            "function kestromElementXY(){\r\nvar n = " + Css("#b", 1, position));
  // In the XPath form the helper comes first, followed by a CRLF before the function.
  EXPECT_EQ(
      ElementOpScript(0, "//b", 1, ElementOp::kBoundingPosition),
      kHelper + "\r\nfunction kestromElementXY(){\r\nvar n = kestromxpath('//b')[1]" + position);
  EXPECT_EQ(ElementOpScript(3, "q('b')", 1, ElementOp::kBoundingPosition),
            "function kestromElementXY(){\r\nvar n = q('b')" + position);
  EXPECT_EQ(ElementOpScript(0, "#b", 0, ElementOp::kBoundingSize),
            "function kestrom_size(){\r\nvar n = " + Css("#b", 0, size));
  // Mode 2 forces XPath even for a selector that looks like CSS, such as "#b".
  EXPECT_EQ(ElementOpScript(2, "#b", 0, ElementOp::kBoundingSize),
            kHelper + "\r\nfunction kestrom_size(){\r\nvar n = kestromxpath('#b')[0]" + size);
}

// Caller text inside quotes goes through the one escaper; code stays code.
TEST(ElementScript, QuotedTextIsEscapedCodeIsNot) {
  struct Case {
    std::string value;
    bool isUtf8;
    std::string body;
  };
  const Case cases[] = {
      {"a\\b", false, "a\\\\b"},
      {"it's \"x\"", false, "it\\'s \\\"x\\\""},
      {"a\r\nb", false, "a\\r\\nb"},
      {"\xE2\x80\xA8", true, "\\u2028"},
      {"\x87\x5C'", false, "\\u5630\\'"},  // 嘰: its trail byte is no backslash
      {"'); document.title='x'; ('", false, "\\'); document.title=\\'x\\'; (\\'"},
      {"100%s%d", false, "100%s%d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ElementOpScript(0, "#v", 0, ElementOp::kSetValue, {.value = c.value}, c.isUtf8),
              Css("#v", 0, ".value='" + c.body + "'"))
        << c.value;
  }
  // Script-form selectors and names used as code keep their bytes.
  EXPECT_EQ(ElementOpScript(0, "document.querySelector(\"p[title='%d']\")", 0,
                            ElementOp::kSetProperty, {.value = "%s", .name = "title"}),
            "document.querySelector(\"p[title='%d']\").title='%s'");
  // A script-form selector keeps its raw GBK bytes, because it is code and not quoted text.
  EXPECT_EQ(ElementOpScript(3, "x\xD6\xD0", 0, ElementOp::kStyle, {.name = "color"}),
            "x\xD6\xD0.style.color");
}

// The built texts run as JavaScript: the page receives exactly the caller's
// text, whatever it holds, and nothing in it runs.
TEST(ElementScript, ValuesArriveLiterally) {
  // A real engine evaluates the built text, so the check covers what the page would actually
  // receive, not only the string.
  auto engine = foundation::ScriptEngine::Create();
  ASSERT_TRUE(engine);
  // The fake document's querySelectorAll records each selector it receives and returns one
  // element, whose setAttribute stores the name and the value. The title 't' is read again at the
  // end.
  ASSERT_TRUE(engine
                  ->Eval("var seen=[];var el={setAttribute:function(n,v){this.n=n;this.v=v;}};"
                         "var document={title:'t',querySelectorAll:function(s){seen.push(s);"
                         "return [el];}};")
                  .ok);
  struct Case {
    std::string value;
    bool isUtf8;
  };
  const Case cases[] = {
      {"'); document.title='x'; ('", false},
      {"\xD6\xD0'\"\\\x87\x5C", false},  // 中 ' " \ 嘰
      {"a\r\nb\xE2\x80\xA8\xE2\x80\xA9", true},
  };
  for (const Case& c : cases) {
    // The hostile text is used three times: inside the CSS selector, as the attribute name and as
    // the value. The appended expression returns el.v only when the name equals the value and the
    // recorded selector matches the selector rebuilt around el.v. Otherwise it returns 'differs'.
    const std::string selector = "[data-x='" + c.value + "']";
    const std::string script =
        ElementOpScript(1, selector, 0, ElementOp::kSetAttribute,
                        {.value = c.value, .name = c.value}, c.isUtf8) +
        ";el.v===el.n&&seen[seen.length-1]==='[data-x=\\''+el.v+'\\']'?el.v:'differs'";
    foundation::ScriptValue value = engine->Eval(script);
    ASSERT_TRUE(value.ok) << script;
    // The engine answers in wide text, so the expected value is the caller's bytes decoded from
    // the same code page the builder was told to use.
    EXPECT_EQ(value.text, platform::ToWide(c.value, c.isUtf8 ? platform::kCodePageUtf8
                                                             : platform::kCodePageGbk));
  }
  // The title would have become 'x' if the first case's payload had run.
  EXPECT_EQ(engine->Eval("document.title").text, u"t");
}

// Trimming removes ASCII spaces and the ideographic space as a whole character: A1 A1 in GBK, E3
// 80 80 in UTF-8. Tabs, CR and LF stay.
TEST(ElementScript, TrimmingFollowsCharacters) {
  struct Case {
    std::string selector;
    bool isUtf8;
    std::string trimmed;
  };
  // In "#\xD6\xA1\xA1" the first A1 is D6's trail byte, so the A1 left over is not a space. In
  // "\xB0\xA1\xA1\xA1" the pair B0 A1 is one character and the A1 A1 after it is trimmed.
  const Case cases[] = {
      {"  #a b  ", false, "#a b"},
      {"\xA1\xA1#a\xA1\xA1 ", false, "#a"},
      {"#\xD6\xA1\xA1", false, "#\xD6\xA1\xA1"},  // a trail byte A1, then a lone A1
      {"\xB0\xA1\xA1\xA1", false, "\xB0\xA1"},    // 啊, then an ideographic space
      {"\xE3\x80\x80#a \xE3\x80\x80", true, "#a"},
      {"\xA1\xA1", true, "\xA1\xA1"},  // not a space in UTF-8
      {"\t#a\r\n", false, "\t#a\r\n"},
      {" \xA1\xA1 ", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSelectorSpaces(c.selector, c.isUtf8), c.trimmed) << c.selector;
  }
}

// A script-form selector gives an if-test whose body is index+1, so a match at index 0 yields 1
// and an index of -2 yields -1. The other forms trim the selector, ignore the index and return the
// match count.
TEST(ElementScript, ExistenceScripts) {
  EXPECT_EQ(ElementExistsScript(0, "document.querySelector('#x')", 0),
            "if(!!document.querySelector('#x')){0+1}");
  EXPECT_EQ(ElementExistsScript(3, " document.body ", -2), "if(!! document.body ){-2+1}");
  EXPECT_EQ(ElementExistsScript(0, " li ", 4), "document.querySelectorAll('li').length");
  EXPECT_EQ(ElementExistsScript(0, "(//li)[2]", 1), kHelper + "kestromxpath('(//li)[2]').length");
  EXPECT_EQ(ElementExistsScript(0, "//a[@id='b']", 1),
            kHelper + "kestromxpath('//a[@id=\\'b\\']').length");
}

// CSS and XPath forms return the length of the list. A script expression drops a trailing numeric
// subscript and counts the list. An expression that names one element yields 1 when the element
// exists. In mode 0, "document.body.children" lacks "querySelector", so it is read as a CSS
// selector.
TEST(ElementScript, CountScripts) {
  struct Case {
    int32_t mode;
    std::string selector;
    std::string script;
  };
  const Case cases[] = {
      {0, "*", "document.querySelectorAll('*').length"},
      {0, "(//li)[2]", kHelper + "kestromxpath('(//li)[2]').length"},
      {0, " //li ", kHelper + "kestromxpath('//li').length"},
      {1, "//li", "document.querySelectorAll('//li').length"},
      {0, "document.querySelectorAll('li')", "document.querySelectorAll('li').length"},
      // A trailing subscript goes whole, one digit or more.
      {0, "document.querySelectorAll('li')[0]", "document.querySelectorAll('li').length"},
      {0, "document.querySelectorAll('li')[12]", "document.querySelectorAll('li').length"},
      {3, "document.body.children[3]", "document.body.children.length"},
      {3, "document.body.children", "document.body.children.length"},
      {3, "document.getElementById('x')", "if(!!document.getElementById('x')){1}"},
      {0, "document.querySelector('#x')", "if(!!document.querySelector('#x')){1}"},
      {0, "document.querySelector('ul').children[1]",
       "document.querySelector('ul').children.length"},
      // Not a numeric subscript: the expression stays whole and names one element.
      {3, "list[i]", "if(!!list[i]){1}"},
      {0, "document.body.children", "document.querySelectorAll('document.body.children').length"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountElementsScript(c.mode, c.selector), c.script) << c.selector;
  }
}

// Only the querySelectorAll list and the children of a querySelector result get subscript k, which
// replaces any numeric subscript already there. Plain selectors, single elements and
// document.body.children stay unchanged.
TEST(ElementScript, ListItemSelectors) {
  struct Case {
    std::string selector;
    int32_t k;
    std::string item;
  };
  const Case cases[] = {
      {"a", 2, "a"},
      {"//li", 1, "//li"},
      {"document.querySelectorAll('li')[0]", 1, "document.querySelectorAll('li')[1]"},
      {"document.querySelectorAll('li')[12]", 2, "document.querySelectorAll('li')[2]"},
      {"document.querySelectorAll('li')", 0, "document.querySelectorAll('li')[0]"},
      {"document.querySelector('ul').children", 3, "document.querySelector('ul').children[3]"},
      {"document.querySelector('#main')", 0, "document.querySelector('#main')"},
      {"document.body.children", 1, "document.body.children"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListItemSelector(c.selector, c.k), c.item) << c.selector;
  }
}

TEST(ElementScript, ResultRules) {
  // make fills only the type and the exception flag. Each case below then sets the one value field
  // that it tests.
  auto make = [](std::string type, int32_t exception) {
    EvaluateResult result;
    result.type = std::move(type);
    result.hasException = exception;
    return result;
  };
  EvaluateResult undefinedValue = make("undefined", 0);
  EvaluateResult errorAnswer = make("", 0);  // answered with a DevTools error
  EvaluateResult thrownString = make("string", 1);
  thrownString.stringValue = "boom";
  EvaluateResult thrownNumber = make("number", 1);
  thrownNumber.intValue = 7;
  EvaluateResult thrownTrue = make("boolean", 1);
  thrownTrue.boolValue = 1;
  EvaluateResult three = make("number", 0);
  three.intValue = 3;

  // ActionResult and NumberResult also need a first argument of 1. An action that yields undefined
  // still counts as done. A thrown value gives empty text, false, a count of 0 and a number of -1.
  EXPECT_TRUE(ActionResult(1, undefinedValue));
  EXPECT_FALSE(ActionResult(0, undefinedValue));
  EXPECT_FALSE(ActionResult(1, errorAnswer));
  EXPECT_FALSE(ActionResult(1, thrownString));
  EXPECT_EQ(TextResult(thrownString), "");
  EXPECT_FALSE(FlagResult(thrownTrue));
  EXPECT_EQ(CountResult(thrownNumber), 0);
  EXPECT_EQ(CountResult(three), 3);
  EXPECT_EQ(NumberResult(1, three), 3);
  EXPECT_EQ(NumberResult(1, thrownNumber), -1);
  EXPECT_EQ(NumberResult(1, errorAnswer), -1);
  EXPECT_EQ(NumberResult(0, three), -1);
}

// WholeNumberValue reads an optional sign and the leading digits, and stops at a dot, an "e" or a
// letter. Text with no digits gives 0, and values out of range clamp to the int32 limits.
TEST(ElementScript, WholeNumbers) {
  struct Case {
    std::string text;
    int32_t value;
  };
  const Case cases[] = {
      {"12.9", 12},
      {"-3.5", -3},
      {"10.75", 10},
      {"+7x", 7},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"1e3", 1},
      {"99999999999", 2147483647},
      {"-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumberValue(c.text), c.value) << c.text;

  // On failure, as with an empty text or no comma, the outputs keep their earlier values. A field
  // after the second is ignored, and each field is cut to its whole part.
  int32_t first = -1;
  int32_t second = -1;
  EXPECT_FALSE(ParseWholeNumberPair("", first, second));
  EXPECT_FALSE(ParseWholeNumberPair("12", first, second));
  EXPECT_EQ(first, -1);
  ASSERT_TRUE(ParseWholeNumberPair("10.75,-3.5", first, second));
  EXPECT_EQ(first, 10);
  EXPECT_EQ(second, -3);
  ASSERT_TRUE(ParseWholeNumberPair("100.6,20.2,9", first, second));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(second, 20);
}

}  // namespace
}  // namespace page
