// Captures, scrolling and geometry, and element images on a fake debugging
// port, written once over the controller type and instantiated for
// PageController (tests/page) and BrowserController (tests/browser).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devtools/contexts_frames.h"
#include "foundation/json/json_document.h"
#include "page/session_types.h"
#include "tests/page/element_suite.h"

namespace page::testing {

// How each controller cuts a data address; each instantiation defines it.
template <typename Session>
struct Twin;

// The script of an evaluation message, as UTF-8; empty for other messages.
inline std::string ScriptOf(const testsupport::PeerMessage& message) {
  // Only Runtime.evaluate carries an expression; a message that fails to parse also yields empty
  // text.
  if (message.method != "Runtime.evaluate") return {};
  foundation::JsonDocument document;
  if (!document.Parse(message.raw, true)) return {};
  return document.GetValueByPointer("/params/expression").GetString(true);
}

// The value is pasted into the JSON without escaping, so callers pass text that is already
// escaped, as the background case does with its quotes.
inline PeerAnswer Text(const std::string& value) {
  return Remote(R"({"type":"string","value":")" + value + "\"}");
}

// Answers evaluations by the first rule whose text the script holds; other
// evaluations get undefined, other commands the peer's script.
inline std::function<std::optional<PeerAnswer>(const testsupport::PeerMessage&)> ByScript(
    std::vector<std::pair<std::string, PeerAnswer>> rules) {
  // Rules are tried in the order given and the first contained part wins, so a script that holds
  // several parts gets the earlier rule's answer.
  return [rules](const testsupport::PeerMessage& message) -> std::optional<PeerAnswer> {
    if (message.method != "Runtime.evaluate") return std::nullopt;
    const std::string script = ScriptOf(message);
    for (const auto& [part, answer] : rules) {
      if (script.find(part) != std::string::npos) return answer;
    }
    return Remote(R"({"type":"undefined"})");
  };
}

// A page of four frames of its own session: T holds B and X, B holds C;
// contexts 1 to 4 in that order of T, B, C, X.
inline constexpr char kFrameTree[] =
    R"({"frameTree":{"frame":{"id":"T","url":"http://a.test/"},"childFrames":[)"
    R"({"frame":{"id":"B","parentId":"T","url":"http://a.test/b"},"childFrames":[)"
    R"({"frame":{"id":"C","parentId":"B","url":"http://a.test/c"}}]},)"
    R"({"frame":{"id":"X","parentId":"T","url":"http://a.test/x"}}]}})";

// Binds context ids 1 to 4 to frames T, B, C and X of kFrameTree for this page, so handles naming
// those contexts resolve to frames.
inline void RecordFourContexts(int32_t pageKey) {
  devtools::RecordContextCreated(1, "T", "", pageKey);
  devtools::RecordContextCreated(2, "B", "", pageKey);
  devtools::RecordContextCreated(3, "C", "", pageKey);
  devtools::RecordContextCreated(4, "X", "", pageKey);
}

// The context an evaluation names; 0 for the default one.
inline int ContextOf(const testsupport::PeerMessage& message) {
  foundation::JsonDocument document;
  // An unparsable message gives -1.
  if (!document.Parse(message.raw, true)) return -1;
  return document.GetValueByPointer("/params/contextId").GetInt();
}

// Reuses ElementSession's connected session_ and peer helpers; only the tests are added.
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
         // A clip scale of zero goes out as 1.0.
         s.CaptureScreenshot(ScreenshotClip{10, 20, 40, 30, 0.0});
       },
       R"({"method":"Page.captureScreenshot","params":{"clip":)" + clip + R"("scale":1.0}}})"},
      {[&] {
         // Format 1 goes out as jpeg, and a quality of 0 is left out.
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
    // Cleared per case, so each call must produce exactly one message, compared as JSON without
    // its id.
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
  // Screenshot data comes back in base64 as sent, PDF data is decoded to bytes, and the snapshot
  // text is converted from UTF-8 to the caller's code-page bytes.
  EXPECT_EQ(s.CaptureScreenshot(), "iVBORw0KGgo=");
  EXPECT_EQ(s.PrintToPdf(), "%PDF-1.4\n");
  EXPECT_EQ(s.CaptureSnapshot(), "From: <Saved by Blink>\r\n\xD6\xD0");

  this->peer_.Script("Page.getResourceContent",
                     PeerAnswer::Result(R"({"content":"iVBO","base64Encoded":true})"), 1);
  bool base64 = false;
  // Base64 content comes back undecoded with the flag set true; text content is converted like the
  // snapshot and clears the flag.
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
  // An empty result object has no data member, so it fails just like silence and an error answer.
  for (const PeerAnswer& answer : {PeerAnswer::None(), PeerAnswer::Error(), PeerAnswer::Result()}) {
    this->peer_.SetResponder([answer](const testsupport::PeerMessage&) { return answer; });
    EXPECT_EQ(s.CaptureScreenshot(), "");
    EXPECT_EQ(s.PrintToPdf(), "");
    EXPECT_EQ(s.CaptureSnapshot(), "");
  }
  bool base64 = true;
  this->peer_.SetResponder([](const testsupport::PeerMessage&) { return PeerAnswer::None(); });
  EXPECT_EQ(s.GetResourceContent("F1+-*/", "/x", &base64), "");
  // Silence leaves the caller's flag untouched, while the error answer below sets it to false.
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
  // Only an undefined result counts as done; a raised exception, an error answer and silence all
  // give false.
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
    // ScrollBy names no context.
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
  // An answer in two comma parts is cut toward zero, so 12.9 gives 12 and -0.5 gives 0. An empty
  // text, a single part, a raised result or silence give -1, -1.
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
    // All three readers get the same answer in each case and parse it the same way.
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
  // None of these handles yields a recorded context, so each falls back to the element's own box.
  for (const std::string handle : {"", "0+-*/", "abc+-*/S1", "-4"}) {
    SCOPED_TRACE(handle);
    this->peer_.ClearMessages();
    const ElementPoint point = s.GetElementPagePosition("#a", 2, handle);
    // 10.75 and -3.5 are cut toward zero to 10 and -3.
    EXPECT_EQ(point.x, 10.0);
    EXPECT_EQ(point.y, -3.0);
    const auto messages = this->peer_.Messages(kTarget);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ScriptOf(messages[0]),
              "function kestromElementXY(){\r\nvar n = document.querySelectorAll('#a')[2]."
              "getBoundingClientRect();\r\nreturn n.x+\",\"+n.y;\r\n}\r\nkestromElementXY();");
    // Even the handle naming S1 leaves the message on the page session.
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
  // Three evaluations feed the clip: the scroll offset 0,200, the position and the size. In the
  // scrolled case y is 300 + 200 = 500, and x is 10.5 cut to 10. In the case above the page, -201
  // + 200 gives -1. There, as with a zero width or an empty answer, no capture is sent.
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
    // Without a clip, only evaluations were sent.
    if (c.clip.empty()) {
      EXPECT_EQ(this->peer_.Methods(kTarget), Strings(sent.size(), "Runtime.evaluate"));
    } else {
      EXPECT_EQ(sent.back(),
                R"({"method":"Page.captureScreenshot","params":{"clip":)" + c.clip + "}}");
    }
  }
}

// A page standing in for three nested frames: each frame's listener, posts
// and read-backs as the browser would give them, B's message coming late.
struct FramedPage {
  // Held by Answer and by the test while it reads the results.
  std::mutex lock;
  std::map<int, std::string> markers;  // by context, once a listener is in
  // Contexts in the order their listener was installed.
  std::vector<int> installs;
  std::vector<std::string> posts;  // "context/iframe"
  // Number of read-back evaluations per context.
  std::map<int, int> readBacks;
  int lateReads = 2;  // B's read-backs before its message is in; -1: never

  // Scripts are recognised by their text. The position script gives 10.7,20.2. The listener
  // install keeps the 13 characters after its opening quote as that context's marker, and reading
  // kestromFramePos raises until the marker exists.
  std::optional<PeerAnswer> Answer(const testsupport::PeerMessage& message) {
    if (message.method != "Runtime.evaluate") return std::nullopt;
    const std::string script = ScriptOf(message);
    const int context = ContextOf(message);
    std::lock_guard guard(lock);
    if (script.find("kestromElementXY") != std::string::npos) return Text("10.7,20.2");
    if (script.starts_with("var kestromFramePos=\"")) {
      markers[context] = script.substr(21, 13);
      installs.push_back(context);
      return Remote(R"({"type":"undefined"})");
    }
    const auto marker = markers.find(context);
    if (script == "kestromFramePos") {
      if (marker == markers.end()) return Remote(R"({"type":"object","subtype":"error"})", true);
      return Text(marker->second);
    }
    // The iframe counts follow kFrameTree: T (context 1) holds two, B (2) holds one, and the rest
    // hold none.
    if (script == "document.querySelectorAll('iframe').length") {
      return Remote(R"({"type":"number","value":)" +
                    std::to_string(context == 1   ? 2
                                   : context == 2 ? 1
                                                  : 0) +
                    "}");
    }
    if (script.ends_with("contentWindow.postMessage(kestromFrameXY(), '*');")) {
      // Records "context/index", where the index is the single character after ')[ in the post
      // script.
      posts.push_back(std::to_string(context) + "/" + script.substr(script.find("')[") + 3, 1));
      return Remote(R"({"type":"undefined"})");
    }
    // Read-backs echo the marker with an offset. C (3) returns 31,20 at once, and B (2) returns
    // 50,61 from read number lateReads on, counting from 0. Every other context returns -1,-1.
    if (script == "kestromFramePos+','+kestromFramePosXY;") {
      const int read = readBacks[context]++;
      std::string xy = "-1,-1";
      if (context == 3) xy = "31,20,kestrom";
      if (context == 2 && lateReads >= 0 && read >= lateReads) xy = "50,61,kestrom";
      return Text(marker->second + "," + xy);
    }
    return Remote(R"({"type":"undefined"})");
  }
};

// The element's frame, its parent and the top get the listener, in that
// order; only they post; each frame below the top adds what its parent
// posted, waiting for a message still on its way.
TYPED_TEST_P(GeometrySession, PagePositionAddsTheOffsetsUpTheChain) {
  TypeParam& s = this->session_;
  this->peer_.Script("Page.getFrameTree", PeerAnswer::Result(kFrameTree));
  RecordFourContexts(s.Fields().pageKey);
  for (const int lateReads : {2, -1}) {
    SCOPED_TRACE(lateReads < 0 ? "no message for B" : "B's message late");
    // Each pass gets a fresh FramedPage, so markers and counts do not carry over. The shared_ptr
    // keeps it alive for the responder.
    auto page = std::make_shared<FramedPage>();
    page->lateReads = lateReads;
    this->peer_.SetResponder([page](const testsupport::PeerMessage& m) { return page->Answer(m); });
    const auto start = std::chrono::steady_clock::now();
    // Handle 3 names C's context, so the chain is C, B, T.
    const ElementPoint p = s.GetElementPagePosition("#e", 0, "3+-*/");
    const auto took = std::chrono::steady_clock::now() - start;
    std::lock_guard guard(page->lock);
    EXPECT_EQ(page->installs, (std::vector<int>{3, 2, 1}));
    // T posts into both its iframes and B into its only one; C and X post nothing.
    EXPECT_EQ(page->posts, (Strings{"1/0", "1/1", "2/0"}));
    EXPECT_EQ(page->readBacks[3], 1);
    EXPECT_EQ(page->readBacks[1], 1);  // the top waits for nothing
    EXPECT_EQ(page->readBacks.count(4), 0u);
    if (lateReads >= 0) {
      // With lateReads 2, B's reads 0 and 1 give -1,-1 and read 2 gives the offset. The position
      // 10.7,20.2 is cut to 10,20, and C's 31,20 and B's 50,61 are added: 91,101.
      EXPECT_EQ(page->readBacks[2], 3);
      EXPECT_EQ(p.x, 10.0 + 31 + 50);
      EXPECT_EQ(p.y, 20.0 + 20 + 61);
    } else {
      // With no message, B is read at least 10 times over at least 1000 ms and its offset is then
      // skipped, so only C's is added: 41,40.
      EXPECT_GE(page->readBacks[2], 10);
      EXPECT_GE(took, std::chrono::milliseconds(1000));
      EXPECT_EQ(p.x, 10.0 + 31);
      EXPECT_EQ(p.y, 20.0 + 20);
    }
  }
  // A handle no frame carries: the element's own position, nothing added.
  auto page = std::make_shared<FramedPage>();
  this->peer_.SetResponder([page](const testsupport::PeerMessage& m) { return page->Answer(m); });
  // Context 7 was never recorded, so the handle resolves to no frame.
  const ElementPoint own = s.GetElementPagePosition("#e", 0, "7+-*/");
  EXPECT_EQ(own.x, 10.0);
  EXPECT_EQ(own.y, 20.0);
}

REGISTER_TYPED_TEST_SUITE_P(GeometrySession, ScrollingIsAnAction, ReadersTakeTheWholeParts,
                            PagePositionWithoutAFrameIsTheElementsOwn,
                            ElementScreenshotClipsTheBoxInThePage,
                            PagePositionAddsTheOffsetsUpTheChain);

template <typename Session>
class ElementImageSession : public ElementSession<Session> {};
TYPED_TEST_SUITE_P(ElementImageSession);

// A data address is decoded at once; each controller cuts its prefixes.
TYPED_TEST_P(ElementImageSession, DataAddressIsDecodedWithoutFurtherCommands) {
  TypeParam& s = this->session_;
  // The src answer is a data image, so it is decoded locally and only the one evaluation is sent.
  this->AnswerEvaluations(Text("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_EQ(s.GetElementImage(false, "#img"), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(this->Scripts(), Strings{"document.querySelectorAll('#img')[0].src"});
  EXPECT_EQ(this->peer_.Messages(kTarget).size(), 1u);

  this->AnswerEvaluations(Text("data:image/png;base64,QUJDdata:image/png;base64,REVG"));
  // Twin's kRemoval says whether every data prefix is cut. Only then does the doubled address
  // decode to ABCDEF; otherwise nothing comes back.
  const bool every = Twin<TypeParam>::kRemoval == DataUrlPrefixRemoval::kEvery;
  EXPECT_EQ(s.GetElementImage(false, "#img"), every ? "ABCDEF" : "");
  EXPECT_EQ(s.GetCanvasImage(0, "#c"), every ? "ABCDEF" : "");

  // The first image of an inline background.
  this->peer_.ClearMessages();
  this->AnswerEvaluations(
      Text(R"(url(\"data:image/gif;base64,R0lG\"), url(\"data:image/png;base64,iVBO\"))"));
  // The first url() of the background is taken, and R0lG decodes to GIF. With the first argument
  // true the script reads style.backgroundImage, and the XPath selector brings in kHelper.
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
  // textual marks the one answer that is text. A canvas read would decode "none", so that case
  // skips the canvas check.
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
    // Each failure ends after the single evaluation.
    EXPECT_EQ(this->peer_.Messages(kTarget).size(), 1u);
    if (!c.textual) {
      EXPECT_EQ(s.GetCanvasImage(1, "#c"), "");
    }
    // None of these answers is boolean true, so the image is never complete.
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
  // Format 1 reads jpeg, while 2 and 0 read png. After SetSelectorMode(3) the selector text is
  // used as the element expression as it stands, with no index.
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
  // With timeout 0 there are five short reads, with 250 ms two and with 50 ms none. A long read
  // ends the polling at once. The durations checked below assume 100 ms per read.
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
    // 1200 base64 characters decode to 1200 / 4 * 3 = 900 bytes.
    EXPECT_EQ(image.size(), c.image ? 900u : 0u);
    const Strings scripts = this->Scripts();
    // There is one drawing script plus the reads. A raised, unanswered or refused drawing stops
    // before any read.
    ASSERT_EQ(scripts.size(), c.reads + 1);
    // The drawing passes element index 2 and the 64 by 32 size to convertImageToCanvas.
    EXPECT_TRUE(scripts[0].ends_with(
        kHelper + " canvasnode=convertImageToCanvas(document.querySelectorAll('#img')[2],64,32);"))
        << scripts[0];
    for (size_t k = 1; k < scripts.size(); ++k)
      EXPECT_EQ(scripts[k], "canvasnode.toDataURL('image/jpeg')");
    EXPECT_GE(took, std::chrono::milliseconds(100 * c.reads));
  }
}

// An address that is no data image is resolved in the element's frame and
// fetched from that frame's resources.
TYPED_TEST_P(ElementImageSession, OtherAddressesComeFromTheFramesResources) {
  TypeParam& s = this->session_;
  // Non-evaluation commands fall through the ByScript responder to these scripted answers.
  this->peer_.Script("Page.getFrameTree", PeerAnswer::Result(kFrameTree));
  this->peer_.Script("Page.getResourceContent",
                     PeerAnswer::Result(R"({"content":"R0lG","base64Encoded":true})"));
  RecordFourContexts(s.Fields().pageKey);
  const std::string svg = "data:image/svg+xml;base64,PHN2Zz4=";
  this->peer_.SetResponder(
      ByScript({{"kestrom_absoluteUrl(", Text("http://a.test/abs.png")}, {".src", Text(svg)}}));
  struct Case {
    std::string handle;
    std::string frameId;
  };
  // Handle 2 names context 2, which is frame B; an empty handle uses the top frame T.
  for (const Case& c : {Case{"2+-*/", "B"}, Case{"", "T"}}) {
    SCOPED_TRACE(c.handle);
    this->peer_.ClearMessages();
    EXPECT_EQ(s.GetElementImage(false, "#img", 0, c.handle), "GIF");
    const Strings scripts = this->Scripts();
    ASSERT_EQ(scripts.size(), 2u);
    // The svg data address is not decoded locally; it is first resolved to an absolute address.
    EXPECT_NE(scripts[1].find("kestrom_absoluteUrl(\"" + svg + "\");"), std::string::npos);
    EXPECT_EQ(this->peer_.WithoutIds(kTarget).back(),
              R"({"method":"Page.getResourceContent","params":{"frameId":")" + c.frameId +
                  R"(","url":"http://a.test/abs.png"}})");
  }
  // A frame handle no frame carries: nothing is fetched.
  this->peer_.ClearMessages();
  // Context 9 was never recorded, so no frame is found and no resource is fetched.
  EXPECT_EQ(s.GetElementImage(false, "#img", 0, "9+-*/"), "");
  for (const std::string& method : this->peer_.Methods(kTarget))
    EXPECT_NE(method, "Page.getResourceContent");
}

REGISTER_TYPED_TEST_SUITE_P(ElementImageSession, DataAddressIsDecodedWithoutFurtherCommands,
                            NoImageGivesNothing, CanvasScripts, CanvasDrawingIsPolled,
                            OtherAddressesComeFromTheFramesResources);

}  // namespace page::testing
