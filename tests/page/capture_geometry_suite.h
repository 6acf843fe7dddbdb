// Captures, scrolling and geometry, and element images on a fake debugging
// port, written once over the controller type and instantiated for
// PageController (tests/page) and BrowserController (tests/browser).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json/json_document.h"
#include "page/session_types.h"
#include "tests/page/element_suite.h"

namespace page::testing {

// How each controller cuts a data address; each instantiation defines it.
template <typename Session>
struct Twin;

// The script of an evaluation message, as UTF-8; empty for other messages.
inline std::string ScriptOf(const testsupport::PeerMessage& message) {
  if (message.method != "Runtime.evaluate") return {};
  foundation::JsonDocument document;
  if (!document.Parse(message.raw, true)) return {};
  return document.GetValueByPointer("/params/expression").GetString(true);
}

inline PeerAnswer Text(const std::string& value) {
  return Remote(R"({"type":"string","value":")" + value + "\"}");
}

// Answers evaluations by the first rule whose text the script holds; other
// evaluations get undefined, other commands the peer's script.
inline std::function<std::optional<PeerAnswer>(const testsupport::PeerMessage&)> ByScript(
    std::vector<std::pair<std::string, PeerAnswer>> rules) {
  return [rules](const testsupport::PeerMessage& message) -> std::optional<PeerAnswer> {
    if (message.method != "Runtime.evaluate") return std::nullopt;
    const std::string script = ScriptOf(message);
    for (const auto& [part, answer] : rules) {
      if (script.find(part) != std::string::npos) return answer;
    }
    return Remote(R"({"type":"undefined"})");
  };
}

template <typename Session>
class CaptureSession : public ElementSession<Session> {};
TYPED_TEST_SUITE_P(CaptureSession);

// Members in the order they are set; absent options leave no trace.
TYPED_TEST_P(CaptureSession, MessagesCarryTheSetOptionsInOrder) {
  TypeParam& s = this->session_;
  PdfOptions pdf;
  pdf.landscape = true;
  pdf.marginTop = 0.4;
  pdf.marginBottom = -1;  // never sent
  pdf.scale = 1e-8;       // never sent
  pdf.pageRanges = "1-2";
  pdf.headerTemplate = "\xD6\xD0";  // 中 in code page 936
  pdf.printBackground = true;
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const std::string clip = R"({"x":10.0,"y":20.0,"width":40.0,"height":30.0,)";
  const std::vector<Case> cases = {
      {[&] { s.CaptureScreenshot(); }, R"({"method":"Page.captureScreenshot"})"},
      {[&] {
         s.CaptureScreenshot(ScreenshotClip{10, 20, 40, 30, 0.0});
       },
       R"({"method":"Page.captureScreenshot","params":{"clip":)" + clip + R"("scale":1.0}}})"},
      {[&] {
         s.CaptureScreenshot(ScreenshotClip{10, 20, 40, 30, 2.0}, 1, 0);
       },
       R"({"method":"Page.captureScreenshot","params":{"clip":)" + clip +
           R"("scale":2.0},"format":"jpeg"}})"},
      {[&] { s.CaptureScreenshot(std::nullopt, 1, 80, 1); },
       R"({"method":"Page.captureScreenshot","params":{"format":"jpeg","quality":80,)"
       R"("captureBeyondViewport":true}})"},
      {[&] { s.CaptureScreenshot(std::nullopt, 2, 80, 2); },
       R"({"method":"Page.captureScreenshot"})"},
      {[&] { s.PrintToPdf(); }, R"({"method":"Page.printToPDF"})"},
      {[&] { s.PrintToPdf(pdf); },
       "{\"method\":\"Page.printToPDF\",\"params\":{\"headerTemplate\":\"\xE4\xB8\xAD\","
       "\"landscape\":true,\"marginTop\":0.4,\"pageRanges\":\"1-2\",\"printBackground\":true}}"},
      {[&] { s.CaptureSnapshot(); }, R"({"method":"Page.captureSnapshot"})"},
      {[&] { s.GetResourceContent("F1+-*/", "http://a.test/x.png"); },
       R"({"method":"Page.getResourceContent","params":{"frameId":"F1","url":"http://a.test/x.png"}})"},
      {[&] { s.GetResourceContent("F1", "/y"); },
       R"({"method":"Page.getResourceContent","params":{"frameId":"F1","url":"/y"}})"},
      {[&] { s.GetResourceContent("F2+-*/S9", "http://c.test/z.png"); },
       R"({"method":"Page.getResourceContent","params":{"frameId":"F2","url":"http://c.test/z.png"},"sessionId":"S9"})"},
  };
  for (const Case& c : cases) {
    this->peer_.ClearMessages();
    c.call();
    EXPECT_EQ(this->peer_.WithoutIds(kTarget), Strings{c.message});
  }
}

TYPED_TEST_P(CaptureSession, AnswersGiveTheData) {
  TypeParam& s = this->session_;
  this->peer_.Script("Page.captureScreenshot", PeerAnswer::Result(R"({"data":"iVBORw0KGgo="})"));
  this->peer_.Script("Page.printToPDF", PeerAnswer::Result(R"({"data":"JVBERi0xLjQK"})"));
  this->peer_.Script("Page.captureSnapshot",
                     PeerAnswer::Result("{\"data\":\"From: <Saved by Blink>\\r\\n\xE4\xB8\xAD\"}"));
  EXPECT_EQ(s.CaptureScreenshot(), "iVBORw0KGgo=");
  EXPECT_EQ(s.PrintToPdf(), "%PDF-1.4\n");
  EXPECT_EQ(s.CaptureSnapshot(), "From: <Saved by Blink>\r\n\xD6\xD0");

  this->peer_.Script("Page.getResourceContent",
                     PeerAnswer::Result(R"({"content":"iVBO","base64Encoded":true})"), 1);
  bool base64 = false;
  EXPECT_EQ(s.GetResourceContent("F1+-*/", "http://a.test/x.png", &base64), "iVBO");
  EXPECT_TRUE(base64);
  this->peer_.Script(
      "Page.getResourceContent",
      PeerAnswer::Result("{\"content\":\"<p>\xE4\xB8\xAD\",\"base64Encoded\":false}"), 1);
  EXPECT_EQ(s.GetResourceContent("F1+-*/", "http://a.test/", &base64), "<p>\xD6\xD0");
  EXPECT_FALSE(base64);
}

// No answer, an error answer and data that is not there all give nothing;
// only an answer touches the resource's flag.
TYPED_TEST_P(CaptureSession, FailuresGiveNothing) {
  TypeParam& s = this->session_;
  for (const PeerAnswer& answer : {PeerAnswer::None(), PeerAnswer::Error(), PeerAnswer::Result()}) {
    this->peer_.SetResponder([answer](const testsupport::PeerMessage&) { return answer; });
    EXPECT_EQ(s.CaptureScreenshot(), "");
    EXPECT_EQ(s.PrintToPdf(), "");
    EXPECT_EQ(s.CaptureSnapshot(), "");
  }
  bool base64 = true;
  this->peer_.SetResponder([](const testsupport::PeerMessage&) { return PeerAnswer::None(); });
  EXPECT_EQ(s.GetResourceContent("F1+-*/", "/x", &base64), "");
  EXPECT_TRUE(base64);
  this->peer_.SetResponder([](const testsupport::PeerMessage&) { return PeerAnswer::Error(); });
  EXPECT_EQ(s.GetResourceContent("F1+-*/", "/x", &base64), "");
  EXPECT_FALSE(base64);

  // Not connected: nothing is sent, the flag stays.
  TypeParam unbound;
  base64 = true;
  EXPECT_EQ(unbound.CaptureScreenshot(), "");
  EXPECT_EQ(unbound.PrintToPdf(), "");
  EXPECT_EQ(unbound.CaptureSnapshot(), "");
  EXPECT_EQ(unbound.GetResourceContent("F1+-*/", "/x", &base64), "");
  EXPECT_TRUE(base64);
}

REGISTER_TYPED_TEST_SUITE_P(CaptureSession, MessagesCarryTheSetOptionsInOrder, AnswersGiveTheData,
                            FailuresGiveNothing);

template <typename Session>
class GeometrySession : public ElementSession<Session> {};
TYPED_TEST_SUITE_P(GeometrySession);

// Scrolling is an action: answered without a raise. The window form ignores
// the frame handle.
TYPED_TEST_P(GeometrySession, ScrollingIsAnAction) {
  TypeParam& s = this->session_;
  struct Case {
    const char* name;
    PeerAnswer answer;
    bool done;
  };
  const Case cases[] = {
      {"undefined", Remote(R"({"type":"undefined"})"), true},
      {"raised", Remote(R"({"type":"object","subtype":"error"})", true), false},
      {"error answer", PeerAnswer::Error(), false},
      {"no answer", PeerAnswer::None(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->AnswerEvaluations(c.answer);
    this->peer_.ClearMessages();
    EXPECT_EQ(s.ScrollBy(0, 200, "", 0, "12+-*/S1"), c.done);
    EXPECT_EQ(s.ScrollTo(3, 4, "#box", 1, "12+-*/S1"), c.done);
    const auto messages = this->peer_.Messages(kTarget);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(ScriptOf(messages[0]), "window.scrollBy(0,200)");
    EXPECT_EQ(messages[0].sessionId, "");
    EXPECT_EQ(messages[0].withoutId.find("contextId"), std::string::npos);
    EXPECT_EQ(ScriptOf(messages[1]), "document.querySelectorAll('#box')[1].scrollTo(3,4)");
    EXPECT_EQ(messages[1].sessionId, "S1");
  }
}

TYPED_TEST_P(GeometrySession, ReadersTakeTheWholeParts) {
  TypeParam& s = this->session_;
  struct Case {
    const char* name;
    PeerAnswer answer;
    int32_t first;
    int32_t second;
  };
  const Case cases[] = {
      {"fractions", Text("12.9,-0.5"), 12, 0},
      {"zero width", Text("0,40"), 0, 40},
      {"missing element", Text(""), -1, -1},
      {"one part", Text("12"), -1, -1},
      {"raised", Remote(R"({"type":"string","value":"1,2"})", true), -1, -1},
      {"no answer", PeerAnswer::None(), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->AnswerEvaluations(c.answer);
    for (const IntPair pair : {s.GetScrollOffset(), s.GetScrollSize("#a"), s.GetClientSize("#a")}) {
      EXPECT_EQ(pair.first, c.first);
      EXPECT_EQ(pair.second, c.second);
    }
  }
}

// Without a context id the position is the element's own, read in the
// page's default context, and no frame is listed.
TYPED_TEST_P(GeometrySession, PagePositionWithoutAFrameIsTheElementsOwn) {
  TypeParam& s = this->session_;
  this->AnswerEvaluations(Text("10.75,-3.5"));
  for (const std::string handle : {"", "0+-*/", "abc+-*/S1", "-4"}) {
    SCOPED_TRACE(handle);
    this->peer_.ClearMessages();
    const ElementPoint point = s.GetElementPagePosition("#a", 2, handle);
    EXPECT_EQ(point.x, 10.0);
    EXPECT_EQ(point.y, -3.0);
    const auto messages = this->peer_.Messages(kTarget);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ScriptOf(messages[0]),
              "function kestromElementXY(){\r\nvar n = document.querySelectorAll('#a')[2]."
              "getBoundingClientRect();\r\nreturn n.x+\",\"+n.y;\r\n}\r\nkestromElementXY();");
    EXPECT_EQ(messages[0].sessionId, "");
    EXPECT_EQ(messages[0].withoutId.find("contextId"), std::string::npos);
  }
}

// The clip is the page position plus the page's scroll offset; an element
// without a box is not captured.
TYPED_TEST_P(GeometrySession, ElementScreenshotClipsTheBoxInThePage) {
  TypeParam& s = this->session_;
  this->peer_.Script("Page.captureScreenshot", PeerAnswer::Result(R"({"data":"iVBO"})"));
  struct Case {
    const char* name;
    std::string position;
    std::string size;
    std::string clip;  // empty: nothing captured
  };
  const Case cases[] = {
      {"scrolled page", "10.5,300", "40,30",
       R"({"x":10.0,"y":500.0,"width":40.0,"height":30.0,"scale":1.0})"},
      {"zero width", "10,300", "0,30", ""},
      {"not found", "", "", ""},
      {"above the page", "10,-201", "40,30", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->peer_.SetResponder(ByScript({{"kestrom_scroll", Text("0,200")},
                                       {"kestromElementXY", Text(c.position)},
                                       {"kestrom_size", Text(c.size)}}));
    this->peer_.ClearMessages();
    EXPECT_EQ(s.CaptureElementScreenshot("#box"), c.clip.empty() ? "" : "iVBO");
    const Strings sent = this->peer_.WithoutIds(kTarget);
    ASSERT_FALSE(sent.empty());
    if (c.clip.empty()) {
      EXPECT_EQ(this->peer_.Methods(kTarget), Strings(sent.size(), "Runtime.evaluate"));
    } else {
      EXPECT_EQ(sent.back(),
                R"({"method":"Page.captureScreenshot","params":{"clip":)" + c.clip + "}}");
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(GeometrySession, ScrollingIsAnAction, ReadersTakeTheWholeParts,
                            PagePositionWithoutAFrameIsTheElementsOwn,
                            ElementScreenshotClipsTheBoxInThePage);

template <typename Session>
class ElementImageSession : public ElementSession<Session> {};
TYPED_TEST_SUITE_P(ElementImageSession);

// A data address is decoded at once; each controller cuts its prefixes.
TYPED_TEST_P(ElementImageSession, DataAddressIsDecodedWithoutFurtherCommands) {
  TypeParam& s = this->session_;
  this->AnswerEvaluations(Text("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_EQ(s.GetElementImage(false, "#img"), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(this->Scripts(), Strings{"document.querySelectorAll('#img')[0].src"});
  EXPECT_EQ(this->peer_.Messages(kTarget).size(), 1u);

  this->AnswerEvaluations(Text("data:image/png;base64,QUJDdata:image/png;base64,REVG"));
  const bool every = Twin<TypeParam>::kRemoval == DataUrlPrefixRemoval::kEvery;
  EXPECT_EQ(s.GetElementImage(false, "#img"), every ? "ABCDEF" : "");
  EXPECT_EQ(s.GetCanvasImage(0, "#c"), every ? "ABCDEF" : "");

  // The first image of an inline background.
  this->peer_.ClearMessages();
  this->AnswerEvaluations(
      Text(R"(url(\"data:image/gif;base64,R0lG\"), url(\"data:image/png;base64,iVBO\"))"));
  EXPECT_EQ(s.GetElementImage(true, "//div"), "GIF");
  EXPECT_EQ(this->Scripts(), Strings{kHelper + "kestromxpath('//div')[0].style.backgroundImage"});
}

TYPED_TEST_P(ElementImageSession, NoImageGivesNothing) {
  TypeParam& s = this->session_;
  struct Case {
    const char* name;
    PeerAnswer answer;
    bool textual;  // a text, which the canvas would decode
  };
  const Case cases[] = {
      {"no background", Text("none"), true},
      {"empty background", Text(""), false},
      {"raised", Remote(R"({"type":"string","value":"data:image/png;base64,QUJD"})", true), false},
      {"error answer", PeerAnswer::Error(), false},
      {"no answer", PeerAnswer::None(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->AnswerEvaluations(c.answer);
    this->peer_.ClearMessages();
    EXPECT_EQ(s.GetElementImage(true, "#d"), "");
    EXPECT_EQ(this->peer_.Messages(kTarget).size(), 1u);
    if (!c.textual) EXPECT_EQ(s.GetCanvasImage(1, "#c"), "");
    EXPECT_FALSE(s.IsImageComplete("#img"));
  }
}

TYPED_TEST_P(ElementImageSession, CanvasScripts) {
  TypeParam& s = this->session_;
  this->AnswerEvaluations(Remote(R"({"type":"boolean","value":true})"));
  EXPECT_TRUE(s.IsImageComplete("#img", 1));
  s.GetCanvasImage(1, "#c");
  s.GetCanvasImage(2, "#c");
  s.SetSelectorMode(3);
  s.GetCanvasImage(0, "document.body.firstChild");
  EXPECT_EQ(this->Scripts(), (Strings{"document.querySelectorAll('#img')[1].complete",
                                      "document.querySelectorAll('#c')[0].toDataURL('image/jpeg')",
                                      "document.querySelectorAll('#c')[0].toDataURL('image/png')",
                                      "document.body.firstChild.toDataURL('image/png')"}));
}

// The drawing is read every 100 ms until a read is long enough or the time
// is up; a drawing that failed is not read at all.
TYPED_TEST_P(ElementImageSession, CanvasDrawingIsPolled) {
  TypeParam& s = this->session_;
  using Clock = std::chrono::steady_clock;
  const std::string longData = "data:image/png;base64," + std::string(1200, 'A');
  struct Case {
    const char* name;
    PeerAnswer draw;
    PeerAnswer read;
    int32_t timeoutMs;
    size_t reads;
    bool image;
  };
  const Case cases[] = {
      {"short reads, default time", Remote(R"({"type":"undefined"})"), Text("data:,"), 0, 5, false},
      {"short reads, 250 ms", Remote(R"({"type":"undefined"})"), Text("data:,"), 250, 2, false},
      {"below one poll", Remote(R"({"type":"undefined"})"), Text(longData), 50, 0, false},
      {"long read", Remote(R"({"type":"undefined"})"), Text(longData), 0, 1, true},
      {"drawing raised", Remote(R"({"type":"object","subtype":"error"})", true), Text(longData), 0,
       0, false},
      {"drawing unanswered", PeerAnswer::None(), Text(longData), 0, 0, false},
      {"drawing refused", PeerAnswer::Error(), Text(longData), 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->peer_.SetResponder(
        ByScript({{"convertImageToCanvas(", c.draw}, {"canvasnode.", c.read}}));
    this->peer_.ClearMessages();
    const auto start = Clock::now();
    const std::string image = s.GetImageByCanvas(1, "#img", 2, "", 64, 32, c.timeoutMs);
    const auto took = Clock::now() - start;
    EXPECT_EQ(image.size(), c.image ? 900u : 0u);
    const Strings scripts = this->Scripts();
    ASSERT_EQ(scripts.size(), c.reads + 1);
    EXPECT_TRUE(scripts[0].ends_with(
        kHelper + " canvasnode=convertImageToCanvas(document.querySelectorAll('#img')[2],64,32);"))
        << scripts[0];
    for (size_t k = 1; k < scripts.size(); ++k)
      EXPECT_EQ(scripts[k], "canvasnode.toDataURL('image/jpeg')");
    EXPECT_GE(took, std::chrono::milliseconds(100 * c.reads));
  }
}

REGISTER_TYPED_TEST_SUITE_P(ElementImageSession, DataAddressIsDecodedWithoutFurtherCommands,
                            NoImageGivesNothing, CanvasScripts, CanvasDrawingIsPolled);

}  // namespace page::testing
