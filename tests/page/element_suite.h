// Element operations on a fake debugging port, written once over the
// controller type and instantiated for PageController (tests/page) and
// BrowserController (tests/browser): both classes send the same scripts and
// read answers by the same rules.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json/json_document.h"
#include "page/element_script.h"
#include "tests/page/session_suite.h"

namespace page::testing {

template <typename Session>
class ElementSession : public FakeBrowserTest {
 protected:
  // Binds the controller to the fake page's socket and connects it, then clears the recorded
  // messages so that Scripts() and Messages() in each test see only what the test itself sent, not
  // the connection exchange. A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    FakeBrowserTest::SetUp();
    session_.BindToWebSocketUrl(peer_.PageUrl(kTarget));
    ASSERT_TRUE(session_.EnsureConnected());
    peer_.ClearMessages();
  }

  // The scripts of the evaluations sent so far, as UTF-8.
  Strings Scripts() const {
    Strings scripts;
    for (const auto& message : peer_.Messages(kTarget)) {
      // Only evaluations carry a script, so all other commands are left out of the list.
      if (message.method != "Runtime.evaluate") continue;
      foundation::JsonDocument document;
      // A message that does not parse is skipped rather than failing here, so it shows up as a
      // missing script in the test's comparison.
      if (!document.Parse(message.raw, true)) continue;
      scripts.push_back(document.GetValueByPointer("/params/expression").GetString(true));
    }
    return scripts;
  }

  // Every evaluation from now on gets `answer`.
  void AnswerEvaluations(PeerAnswer answer) {
    // Replaces any earlier responder. The answer is captured by value, so it outlives the
    // argument. Commands other than "Runtime.evaluate" get std::nullopt from it.
    peer_.SetResponder([answer](const testsupport::PeerMessage& message) {
      return message.method == "Runtime.evaluate" ? std::optional<PeerAnswer>(answer)
                                                  : std::nullopt;
    });
  }

  // The controller under test, a fresh one for each test, connected in SetUp.
  Session session_;
};

// Declares the suite as type-parameterized; its tests run only for the controller types the suite
// is instantiated with, after the registration at the end of the file.
TYPED_TEST_SUITE_P(ElementSession);

// Every XPath selector in the expected scripts is preceded by this helper script, as sent before
// the lookup call.
inline const std::string kHelper(kXPathHelperScript);

// An evaluation answer whose remote object is `remote`, with an exception
// around it when `raised`.
inline PeerAnswer Remote(const std::string& remote, bool raised = false) {
  // For example, Remote(R"({"type":"undefined"})") gives {"result":{"type":"undefined"}}, and with
  // `raised` the exceptionDetails member is added before the closing brace.
  std::string body = R"({"result":)" + remote;
  if (raised) body += R"(,"exceptionDetails":{"exceptionId":1,"text":"Uncaught"})";
  return PeerAnswer::Result(body + "}");
}

TYPED_TEST_P(ElementSession, BothSetterNamesSetOneMode) {
  TypeParam& session = this->session_;
  // Reads the mode afresh at each call, so each check sees the effect of the setter just before
  // it.
  const auto mode = [&] { return session.Fields().selectorMode; };
  EXPECT_EQ(mode(), 0);
  // Both setter names map true to mode 1 and false to mode 2. SetSelectorMode keeps 3, while 7 and
  // -1 both come back as 0.
  session.SetSelectorModeXPath(true);
  EXPECT_EQ(mode(), 1);
  session.SetSelectorModeXPath(false);
  EXPECT_EQ(mode(), 2);
  session.SetSelectorModeCss(true);
  EXPECT_EQ(mode(), 1);
  session.SetSelectorModeCss(false);
  EXPECT_EQ(mode(), 2);
  session.SetSelectorMode(3);
  EXPECT_EQ(mode(), 3);
  session.SetSelectorMode(7);
  EXPECT_EQ(mode(), 0);
  session.SetSelectorMode(-1);
  EXPECT_EQ(mode(), 0);
}

// Each operation's arguments land in their places of its script; second
// names send what the first names send.
TYPED_TEST_P(ElementSession, EachOperationSendsItsScript) {
  TypeParam& s = this->session_;
  struct Case {
    std::function<void()> call;
    std::string script;
  };
  // The CSS form of selector "#e" with index 2, the prefix of most expected scripts.
  const std::string css = "document.querySelectorAll('#e')[2]";
  // A few cases show the conversion rules. The XPath selector has its surrounding spaces trimmed
  // and its quotes escaped. The quote in "v'" is escaped. ScrollIntoViewIfNeeded without a flag
  // sends true, while 1 sends false. SetElementDisplayed without a flag sends '' and 0 sends
  // 'none'.
  const std::vector<Case> cases = {
      {[&] { s.ClickElement("  //li[text()='a']  "); },
       kHelper + "kestromxpath('//li[text()=\\'a\\']')[0].click()"},
      {[&] { s.SetChecked(true, "#e", 2); }, css + ".checked=true"},
      {[&] { s.SetCheckedAlt(true, "#e", 2); }, css + ".checked=true"},
      {[&] { s.SetCheckedAlt(false, "#e", 2); }, css + ".checked=false"},
      {[&] { s.IsChecked("#e", 2); }, css + ".checked==true"},
      {[&] { s.IsCheckedAlt("#e", 2); }, css + ".checked==true"},
      {[&] { s.SelectOption(4, "#e", 2); }, css + ".options[4].selected = true"},
      {[&] { s.IsActiveElement("#e", 2); }, css + "== document.activeElement"},
      {[&] { s.GetSelectedIndex("#e", 2); }, css + ".selectedIndex"},
      {[&] { s.RemoveElementAttribute("data-a", "#e", 2); }, css + ".removeAttribute('data-a')"},
      {[&] { s.SetElementValue("v'", "#e", 2); }, css + ".value='v\\''"},
      {[&] { s.SetElementInnerText("t", "#e", 2); }, css + ".innerText='t'"},
      {[&] { s.SetElementAttribute("x", "data-k", "#e", 2); }, css + ".setAttribute('data-k','x')"},
      {[&] { s.SetElementInnerHtml("<i>", "#e", 2); }, css + ".innerHTML='<i>'"},
      {[&] { s.SetElementTextContent("c", "#e", 2); }, css + ".textContent='c'"},
      {[&] { s.GetElementOuterText("#e", 2); }, css + ".outerText"},
      {[&] { s.GetElementOuterHtml("#e", 2); }, css + ".outerHTML"},
      {[&] { s.GetElementValue("#e", 2); }, css + ".value"},
      {[&] { s.GetElementInnerHtml("#e", 2); }, css + ".innerHTML"},
      {[&] { s.GetElementInnerText("#e", 2); }, css + ".innerText"},
      {[&] { s.GetElementTextContent("#e", 2); }, css + ".textContent"},
      {[&] { s.GetElementAttribute("data-e2e", "#e", 2); }, css + ".getAttribute('data-e2e')"},
      {[&] { s.ScrollIntoViewIfNeeded("#e", 2); }, css + ".scrollIntoViewIfNeeded(true)"},
      {[&] { s.ScrollIntoViewIfNeeded(1, "#e", 2); }, css + ".scrollIntoViewIfNeeded(false)"},
      {[&] { s.SetElementFocus(false, "#e", 2); }, css + ".blur()"},
      {[&] { s.DispatchElementEvent("input", "#e", 2); },
       "var kestromevent =new Event(\"input\", {\"bubbles\":true, \"cancelable\":false});\r\n" +
           css + ".dispatchEvent(kestromevent);"},
      {[&] { s.GetChildElementCount("#e", 2); }, css + ".childElementCount"},
      {[&] { s.CallElementMethod("focus", "#e", 2); }, css + ".focus()"},
      {[&] { s.SetElementProperty("1", "title", "#e", 2); }, css + ".title='1'"},
      {[&] { s.GetElementProperty("id", "#e", 2); }, css + ".id"},
      {[&] { s.SetElementStyle("red", "color", "#e", 2); }, css + ".style.color='red'"},
      {[&] { s.GetElementStyle("color", "#e", 2); }, css + ".style.color"},
      {[&] { s.IsElementDisabled("#e", 2); }, css + ".disabled"},
      {[&] { s.SetElementCssText("top: 0", "#e", 2); }, css + ".style.cssText='top: 0'"},
      {[&] { s.GetElementCssText("#e", 2); }, css + ".style.cssText"},
      {[&] { s.AppendChildElement("li", "", "(//ul)[1]"); },
       "var _objEle=document.createElement('li');_objEle.innerText='';" + kHelper +
           "kestromxpath('(//ul)[1]')[0].appendChild(_objEle);"},
      {[&] { s.RemoveElement("#e", 2); }, css + ".remove()"},
      {[&] { s.SetElementDisplayed("#e", 2); }, css + ".style.display=''"},
      {[&] { s.SetElementDisplayed(0, "#e", 2); }, css + ".style.display='none'"},
      {[&] { s.SetElementVisible(1, "#e", 2); }, css + ".style.visibility=''"},
      {[&] { s.SetElementVisible(false, "#e", 2); }, css + ".style.visibility='hidden'"},
      {[&] { s.SetLinksTargetTop(); }, std::string(kLinksTargetTopScript)},
      {[&] { s.ElementExists("(//li)[2]", 1); }, kHelper + "kestromxpath('(//li)[2]').length"},
      {[&] { s.CountElements("(//li)[2]"); }, kHelper + "kestromxpath('(//li)[2]').length"},
  };
  for (const Case& c : cases) {
    // Cleared before each case so its call is compared on its own.
    this->peer_.ClearMessages();
    c.call();
    // Comparing against a one-element list also requires that the call sent exactly one
    // evaluation.
    EXPECT_EQ(this->Scripts(), Strings{c.script});
  }

  // The whole document is read in the CSS form whatever the mode.
  s.SetSelectorMode(2);
  // Cleared after the mode change so only the two page reads are compared.
  this->peer_.ClearMessages();
  s.GetPageHtml();
  s.GetPageText();
  EXPECT_EQ(this->Scripts(), (Strings{"document.querySelectorAll('html')[0].outerHTML",
                                      "document.querySelectorAll('html')[0].outerText"}));
}

// Texts go out as the caller's flag says and come back likewise; the frame
// handle names the context and the child session.
TYPED_TEST_P(ElementSession, FlagsAndFrameHandleReachTheCommand) {
  TypeParam& s = this->session_;
  // Every read gets the same string, whatever flag the read uses.
  this->AnswerEvaluations(Remote(R"({"type":"string","value":"\u4e2d"})"));
  EXPECT_TRUE(s.SetElementValue("\xE4\xB8\xAD", "#v", 0, "12+-*/S1", true));
  EXPECT_TRUE(s.SetElementValue("\xD6\xD0", "#v"));
  EXPECT_EQ(s.GetElementValue("#v", 0, "", true), "\xE4\xB8\xAD");
  EXPECT_EQ(s.GetElementValue("#v"), "\xD6\xD0");
  const auto messages = this->peer_.Messages(kTarget);
  // Two sets and two gets, with no other commands in between.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(this->Scripts()[0], "document.querySelectorAll('#v')[0].value='\\u4e2d'");
  // The same character, given in UTF-8 with the flag and in the other byte form without it, yields
  // an identical escaped script.
  EXPECT_EQ(this->Scripts()[1], this->Scripts()[0]);
  EXPECT_EQ(messages[0].sessionId, "S1");
  foundation::JsonDocument first;
  ASSERT_TRUE(first.Parse(messages[0].raw, true));
  EXPECT_EQ(first.GetValueByPointer("/params/contextId").GetInt(), 12);
  // Without a frame handle the command goes to the page's own session.
  EXPECT_EQ(messages[1].sessionId, "");
}

// No answer, an error answer instead of a result, and a script that raised
// all give each kind's failure value.
TYPED_TEST_P(ElementSession, FailuresGiveEachKindsFailureValue) {
  TypeParam& s = this->session_;
  struct Answer {
    const char* name;
    PeerAnswer answer;
  };
  // Covers no reply, a protocol error in place of a result, and exceptions whose thrown value is a
  // string, a boolean, a number or an error object.
  const Answer answers[] = {
      {"no answer", PeerAnswer::None()},
      {"error answer",
       PeerAnswer::Error(R"({"code":-32000,"message":"Cannot find context with specified id"})")},
      {"raised a string", Remote(R"({"type":"string","value":"boom"})", true)},
      {"raised true", Remote(R"({"type":"boolean","value":true})", true)},
      {"raised 5", Remote(R"({"type":"number","value":5,"description":"5"})", true)},
      {"raised an error", Remote(R"({"type":"object","subtype":"error","className":"TypeError",)"
                                 R"("description":"TypeError: x"})",
                                 true)},
  };
  for (const Answer& a : answers) {
    // Labels any failure inside the loop with the kind of answer being tried.
    SCOPED_TRACE(a.name);
    this->AnswerEvaluations(a.answer);
    EXPECT_FALSE(s.ClickElement("#a"));
    EXPECT_FALSE(s.SetLinksTargetTop());
    // Index and position reads fail with -1, counts with 0, text with "" and boolean reads with
    // false.
    EXPECT_EQ(s.GetSelectedIndex("#s"), -1);
    EXPECT_EQ(s.GetElementValue("#a"), "");
    EXPECT_FALSE(s.IsChecked("#a"));
    EXPECT_EQ(s.CountElements("a"), 0);
    EXPECT_EQ(s.GetChildElementCount("#a"), 0);
    EXPECT_FALSE(s.ElementExists("a"));
    const ElementPoint point = s.GetElementPosition("#a");
    EXPECT_EQ(point.x, -1.0);
    EXPECT_EQ(point.y, -1.0);
    EXPECT_EQ(s.GetElementSize("#a").first, -1);
  }
  // The same calls answered: every kind reads its value.
  this->AnswerEvaluations(Remote(R"({"type":"undefined"})"));
  EXPECT_TRUE(s.ClickElement("#a"));
  EXPECT_TRUE(s.SetLinksTargetTop());
  this->AnswerEvaluations(Remote(R"({"type":"number","value":2,"description":"2"})"));
  EXPECT_EQ(s.GetSelectedIndex("#s"), 2);
  EXPECT_EQ(s.CountElements("a"), 2);
  // With two matches, index 1 exists and index 2 does not, so existence holds only when the count
  // exceeds the second argument.
  EXPECT_TRUE(s.ElementExists("a", 1));
  EXPECT_FALSE(s.ElementExists("a", 2));
  this->AnswerEvaluations(Remote(R"({"type":"string","value":"10.75,-3.5"})"));
  const ElementPoint point = s.GetElementPosition("#a");
  // "10.75,-3.5" gives 10 and -3, so the fractions are cut toward zero rather than rounded or
  // floored.
  EXPECT_EQ(point.x, 10.0);
  EXPECT_EQ(point.y, -3.0);
  this->AnswerEvaluations(Remote(R"({"type":"string","value":"100.6,20.2"})"));
  // "100.6,20.2" gives 100 and 20, so the size is truncated as well.
  EXPECT_EQ(s.GetElementSize("#a").first, 100);
  EXPECT_EQ(s.GetElementSize("#a").second, 20);
}

TYPED_TEST_P(ElementSession, NegativeTimeOutsTestNothing) {
  TypeParam& s = this->session_;
  const auto start = std::chrono::steady_clock::now();
  // A negative timeout gives an immediate answer with no command sent: false for waiting until the
  // element appears, true for waiting until it is gone.
  EXPECT_FALSE(s.WaitForElement("#a", 0, "", -1));
  EXPECT_TRUE(s.WaitForElementGone("#a", 0, "", -5));
  // The 500 ms bound shows that no polling or sleeping took place.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(this->peer_.Messages(kTarget).empty());
}

// A list counts once, then reads each match in order; an expression with a
// trailing subscript is read through the whole collection.
TYPED_TEST_P(ElementSession, ListsCountThenReadEachMatch) {
  TypeParam& s = this->session_;
  // Answers count scripts with 3 and each indexed read by its index, so the order of the reads can
  // be checked from the output.
  this->peer_.SetResponder(
      [](const testsupport::PeerMessage& message) -> std::optional<PeerAnswer> {
        foundation::JsonDocument document;
        if (!document.Parse(message.raw, true)) return std::nullopt;
        const std::string script = document.GetValueByPointer("/params/expression").GetString(true);
        if (script.ends_with(".length")) return Remote(R"({"type":"number","value":3})");
        // Match 1 has no string value; the others answer "a0" and "a2".
        const std::string k = script.substr(script.find("')[") + 3, 1);
        if (k == "1") return Remote(R"({"type":"object"})");
        return Remote(R"({"type":"string","value":"a)" + k + "\"}");
      });
  // Pre-filled so the test can show that the call replaces the lines instead of appending to them.
  std::vector<std::string> lines = {"left over"};
  // The expression's spaces and trailing "[0]" are stripped so the whole collection is counted and
  // read. Lines are joined with "\r\n", and a match with no string value gives an empty quoted
  // value.
  EXPECT_EQ(s.ListElementsProperty("id", " document.querySelectorAll('li')[0] ", "", &lines),
            "id=\"a0\"\r\nid=\"\"\r\nid=\"a2\"");
  EXPECT_EQ(lines, (Strings{"id=\"a0\"", "id=\"\"", "id=\"a2\""}));
  EXPECT_EQ(
      this->Scripts(),
      (Strings{"document.querySelectorAll('li').length", "document.querySelectorAll('li')[0].id",
               "document.querySelectorAll('li')[1].id", "document.querySelectorAll('li')[2].id"}));
  this->peer_.ClearMessages();
  // A null line list is accepted; only the scripts are checked here.
  s.ListElementsAttribute("href", "a", "", nullptr);
  EXPECT_EQ(this->Scripts(), (Strings{"document.querySelectorAll('a').length",
                                      "document.querySelectorAll('a')[0].getAttribute('href')",
                                      "document.querySelectorAll('a')[1].getAttribute('href')",
                                      "document.querySelectorAll('a')[2].getAttribute('href')"}));

  // Nothing matched: no reads, and the lines are emptied.
  this->AnswerEvaluations(Remote(R"({"type":"number","value":0})"));
  this->peer_.ClearMessages();
  EXPECT_EQ(s.ListElementsAttribute("href", "a", "", &lines), "");
  EXPECT_TRUE(lines.empty());
  // Only the count evaluation is sent when nothing matched.
  EXPECT_EQ(this->Scripts().size(), 1u);
}

// Lists all six tests; gtest reports a mismatch if any TYPED_TEST_P of the suite is left out of
// this list.
REGISTER_TYPED_TEST_SUITE_P(ElementSession, BothSetterNamesSetOneMode, EachOperationSendsItsScript,
                            FlagsAndFrameHandleReachTheCommand, FailuresGiveEachKindsFailureValue,
                            NegativeTimeOutsTestNothing, ListsCountThenReadEachMatch);

}  // namespace page::testing
