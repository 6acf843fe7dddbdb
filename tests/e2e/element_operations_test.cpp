// Element operations against a real headless Chromium, with every site in a
// process of its own: a page served on 127.0.0.1 holding a same-origin frame
// and a "localhost" frame that runs out of process in a child session.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "page/page_controller.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each button holds its click count in data-n, and bump raises it by one, so reading data-n after
// clicks shows how many clicks reached that button.
constexpr char kBumpScript[] =
    "<script>function bump(b){b.setAttribute('data-n',String(Number(b.getAttribute('data-n'))+1));"
    "}</script>";
// There are two matching buttons, so the index, XPath and script forms below can be shown to hit
// the second one while the first stays at 0.
constexpr char kButtons[] =
    "<button data-n='0' onclick='bump(this)'>one</button>"
    "<button data-n='0' onclick='bump(this)'>two</button>";

// Wraps head and body into a full UTF-8 document titled "elements";
// TextsAreStoredAndReadBackAsGiven compares document.title against that title.
testsupport::HttpReply Html(const std::string& head, const std::string& body) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<!doctype html><html><head><meta charset='utf-8'><title>elements</title>" + head +
               "</head><body style='margin:0'>" + body + "</body></html>";
  return reply;
}

// Polls every 50 ms and returns false once timeoutMs has passed, so a condition that never holds
// fails the test instead of hanging it.
template <typename Predicate>
bool Eventually(Predicate predicate, int timeoutMs = 20000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// One browser serves the whole suite, while each test gets its own test server, its own page
// target and a controller bound to that target.
class Elements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    browser_ = new testsupport::Chromium();
    testsupport::Chromium::Options options;
    // --site-per-process puts the localhost frame in a process of its own, which gives it a child
    // session.
    options.extraFlags = {"--site-per-process"};
    if (!browser_->Start(options)) FAIL() << browser_->LogTail();
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(browser_ && browser_->IsRunning());
    ASSERT_GT(server_.Port(), 0);
    const std::string cross = "http://localhost:" + std::to_string(server_.Port()) + "/frame";
    // The root page holds the buttons, kPageBody, the same-origin frame, the cross-site frame and
    // #far, which a 5000px margin pushes below the viewport for the scrolling check.
    server_.Route("/", Html(std::string(kBumpScript) + "<style>.sheet{display:none}</style>",
                            std::string(kButtons) + kPageBody +
                                "<iframe id='same' src='/frame'>"
                                "</iframe><iframe id='cross' src='" +
                                cross +
                                "'></iframe>"
                                "<div id='far' style='margin-top:5000px'>far</div>"));
    server_.Route("/frame", Html(kBumpScript, kButtons));
    // /wait serves kWaitBody, and nothing changes on it until a test calls start().
    server_.Route("/wait", Html("", kWaitBody));

    // The core is started here and shut down in TearDown after the controller is released, so no
    // test sees another's connections.
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    const auto answer = testsupport::LoopbackRequest(Port(), "PUT", "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    foundation::JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
    // Binds the controller to the new target; the connection itself is made by EnsureConnected
    // below.
    ASSERT_TRUE(page_.BindToTarget(Port(), targetId_));
    // A missed upgrade on a loaded machine is retried, as the program would.
    ASSERT_TRUE(page_.EnsureConnected() || page_.EnsureConnected());
  }
  // The controller is released before the core goes down, and the target is then closed over HTTP
  // so the shared browser does not keep this test's page.
  void TearDown() override {
    page_.Release();
    devtools::ShutdownDevToolsCore();
    testsupport::LoopbackRequest(Port(), "PUT", "/json/close/" + targetId_);
  }

  static uint16_t Port() { return static_cast<uint16_t>(browser_->Port()); }

  // Opens `path` of the test server and waits until the document is complete.
  void Open(const std::string& path) {
    // The navigate reply only means the navigation started; a reply without frameId fails here,
    // and the wait below waits for the new document.
    const std::string reply = page_.SendRawCommand(
        R"({"method":"Page.navigate","params":{"url":")" + server_.Url(path) + "\"}}");
    ASSERT_NE(reply.find("frameId"), std::string::npos) << reply;
    // Both parts must match, e.g. "/wait complete" for Open("/wait"), so a complete about:blank or
    // the previous page does not pass.
    ASSERT_TRUE(Eventually([&] {
      return page_.EvaluateToText("location.pathname+' '+document.readyState") ==
             path + " complete";
    }));
  }

  // The frame handles of the page's contexts, by what each shows:
  // "127.0.0.1/", "127.0.0.1/frame" and "localhost/frame".
  std::map<std::string, std::string> FrameHandles() {
    // The handles are copied out under gContextLock so that the lock is not held across the
    // evaluations below.
    const int32_t pageKey = page_.Fields().pageKey;
    std::vector<std::string> handles;
    {
      std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
      for (const auto& row : devtools::gContextRows) {
        if (row.pageKey == pageKey) handles.push_back(row.contextHandle);
      }
    }
    std::map<std::string, std::string> byPlace;
    for (const std::string& handle : handles) {
      // Each context reports host plus path once its document is complete and "" before that; the
      // cross-site frame, for example, gives "localhost/frame".
      const std::string place = page_.EvaluateToText(
          "document.readyState=='complete'?location.hostname+location.pathname:''", handle);
      // Contexts answering "undefined" or "" are left out; if two contexts show the same place,
      // the map keeps the later handle.
      if (place != "undefined" && !place.empty()) byPlace[place] = handle;
    }
    return byPlace;
  }

  // Fixtures for the text, check-box, select, list, display and geometry tests; #box has
  // fractional left, top, width and height on purpose.
  static constexpr char kPageBody[] =
      "<input id='v'><div id='attr'></div><input type='checkbox' id='cb'>"
      "<select id='s'><option>zero</option><option>one</option><option>two</option></select>"
      "<ul><li id='a'>x</li><li id='b'>y</li><li id='c'>z</li></ul>"
      "<p id='text'>\xE4\xBD\xA0\xE5\xA5\xBD world</p>"  // 你好, served as UTF-8
      "<div id='inline' style='display:none'>i</div><div id='sheet' class='sheet'>s</div>"
      "<div id='box' style='position:fixed;left:10.75px;top:-3.5px;width:100.6px;"
      "height:20.2px'></div>";
  // start() waits 1500 ms and then adds #late and removes #gone in one callback.
  static constexpr char kWaitBody[] =
      "<div id='gone'>g</div><script>function start(){setTimeout(function(){"
      "var d=document.createElement('div');d.id='late';document.body.appendChild(d);"
      "document.getElementById('gone').remove();},1500);}</script>";

  static testsupport::Chromium* browser_;
  testsupport::TestHttpServer server_;
  std::string targetId_;
  page::PageController page_;
};

testsupport::Chromium* Elements::browser_ = nullptr;

// Every click below raises data-n of the second button; the same sequence runs in the top document
// and in both frames.
TEST_F(Elements, ClicksReachTheButtonInThePageAndBothFrames) {
  ASSERT_NO_FATAL_FAILURE(Open("/"));
  std::map<std::string, std::string> handles;
  ASSERT_TRUE(Eventually([&] {
    handles = FrameHandles();
    return handles.count("127.0.0.1/frame") && handles.count("localhost/frame");
  })) << "the frames' contexts never showed";
  ASSERT_NE(handles["localhost/frame"].find("+-*/"), std::string::npos);
  // The cross-site frame lives in a child session of its own.
  EXPECT_FALSE(handles["localhost/frame"].ends_with("+-*/"));

  // The empty handle stands for the top document, and the other two for the frames.
  for (const std::string& handle :
       {std::string(), handles["127.0.0.1/frame"], handles["localhost/frame"]}) {
    SCOPED_TRACE("frame handle " + handle);
    // Reads data-n of the match at index among the elements matching "button".
    const auto count = [&](int32_t index) {
      return page_.GetElementAttribute("data-n", "button", index, handle);
    };
    // Three selector forms reach the same second button: CSS with index 1, an XPath with index 0
    // and a script expression, so its count goes 1, 2, 3.
    EXPECT_TRUE(page_.ClickElement("button", 1, handle));
    EXPECT_EQ(count(1), "1");
    EXPECT_TRUE(page_.ClickElement("(//button)[2]", 0, handle));
    EXPECT_EQ(count(1), "2");
    EXPECT_TRUE(page_.ClickElement("document.querySelectorAll('button')[1]", 0, handle));
    EXPECT_EQ(count(1), "3");
    // Past the end: nothing is clicked.
    EXPECT_FALSE(page_.ClickElement("button", 2, handle));
    EXPECT_EQ(count(0), "0");
    EXPECT_EQ(count(1), "3");
  }

  // The frame goes, and its context with it.
  const std::string gone = handles["127.0.0.1/frame"];
  // Removing the iframe from the top document destroys its context.
  ASSERT_EQ(page_.EvaluateToText("document.getElementById('same').remove();'removed'"), "removed");
  // On a handle whose context is gone, each call reports failure: false, -1 and "".
  EXPECT_FALSE(page_.ClickElement("button", 0, gone));
  EXPECT_EQ(page_.GetSelectedIndex("button", 0, gone), -1);
  EXPECT_EQ(page_.GetElementAttribute("data-n", "button", 0, gone), "");
}

TEST_F(Elements, TextsAreStoredAndReadBackAsGiven) {
  ASSERT_NO_FATAL_FAILURE(Open("/"));
  // 中文, both quotes, a backslash and 嘰, whose trail byte is 0x5C.
  const std::string value = "\xD6\xD0\xCE\xC4'\"\\\x87\x5C";
  // The value must come back byte for byte, including the trail byte 0x5C, which must not be taken
  // as a backslash.
  EXPECT_TRUE(page_.SetElementValue(value, "#v"));
  EXPECT_EQ(page_.GetElementValue("#v"), value);

  // CR LF inside an attribute value is stored and read back unchanged.
  EXPECT_TRUE(page_.SetElementAttribute("a\r\nb", "data-x", "#attr"));
  EXPECT_EQ(page_.GetElementAttribute("data-x", "#attr"), "a\r\nb");
  const std::string utf8 = "x\xE2\x80\xA8y\xE4\xB8\xAD";  // U+2028 and 中
  // With the last argument true, the text goes in and comes out as UTF-8, and the bytes must
  // compare equal.
  EXPECT_TRUE(page_.SetElementAttribute(utf8, "data-u", "#attr", 0, "", true));
  EXPECT_EQ(page_.GetElementAttribute("data-u", "#attr", 0, "", true), utf8);

  // This value closes a quote and adds a statement; it must come back as plain text, and an
  // unchanged title shows that the statement never ran.
  const std::string attack = "'); document.title='x'; ('";
  EXPECT_TRUE(page_.SetElementValue(attack, "#v"));
  EXPECT_EQ(page_.GetElementValue("#v"), attack);
  EXPECT_EQ(page_.EvaluateToText("document.title"), "elements");

  // The text is served as UTF-8 but read back as code page 936 bytes.
  EXPECT_EQ(page_.GetElementInnerText("#text"), "\xC4\xE3\xBA\xC3 world");  // 你好
  // A missing attribute reads as "".
  EXPECT_EQ(page_.GetElementAttribute("data-none", "#attr"), "");
}

TEST_F(Elements, CheckBoxesSelectionsScrollingAndDisplay) {
  ASSERT_NO_FATAL_FAILURE(Open("/"));
  // The plain and Alt pairs act on the same checked state; the Alt pair is tested by clearing what
  // the plain pair set.
  EXPECT_TRUE(page_.SetChecked(true, "#cb"));
  EXPECT_TRUE(page_.IsChecked("#cb"));
  EXPECT_TRUE(page_.SetCheckedAlt(false, "#cb"));
  EXPECT_FALSE(page_.IsCheckedAlt("#cb"));

  // The first option is selected on load, and index 3 is past the three options, so SelectOption
  // fails.
  EXPECT_EQ(page_.GetSelectedIndex("#s"), 0);
  EXPECT_TRUE(page_.SelectOption(2, "#s"));
  EXPECT_EQ(page_.GetSelectedIndex("#s"), 2);
  EXPECT_FALSE(page_.SelectOption(3, "#s"));

  page::EvaluateResult height;
  // Evaluate returns 1 on success and fills intValue with the viewport height, which is the bound
  // for the scroll checks.
  ASSERT_EQ(page_.Evaluate("innerHeight", "", &height), 1);
  ASSERT_GT(height.intValue, 0);
  EXPECT_GT(page_.GetElementPosition("#far").y, height.intValue);
  // After scrolling, #far's y lies in [0, innerHeight), whereas before it was below the viewport.
  EXPECT_TRUE(page_.ScrollIntoViewIfNeeded("#far"));
  const page::ElementPoint far = page_.GetElementPosition("#far");
  EXPECT_GE(far.y, 0);
  EXPECT_LT(far.y, height.intValue);

  // Position and size drop the fraction toward zero: 10.75→10, -3.5→-3, 100.6→100, 20.2→20.
  const page::ElementPoint box = page_.GetElementPosition("#box");
  EXPECT_EQ(box.x, 10.0);
  EXPECT_EQ(box.y, -3.0);
  const page::IntPair size = page_.GetElementSize("#box");
  EXPECT_EQ(size.first, 100);
  EXPECT_EQ(size.second, 20);

  struct Case {
    const char* selector;
    bool bySize;
    bool displayed;
  };
  // By style, #sheet counts as displayed because only a style-sheet rule hides it; by size it does
  // not, while #box does. A missing element is never displayed.
  const Case cases[] = {
      {"#inline", false, false},  {"#sheet", false, true},  // only the own style counts
      {"#sheet", true, false},    {"#box", true, true},     // x is on screen, the box has a size
      {"#missing", false, false}, {"#missing", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_.IsElementDisplayed(c.selector, 0, "", false, c.bySize), c.displayed)
        << c.selector << (c.bySize ? " by size" : " by style");
  }
  // Passing 1 shows #inline, and the default check then agrees.
  EXPECT_TRUE(page_.SetElementDisplayed(1, "#inline"));
  EXPECT_TRUE(page_.IsElementDisplayed("#inline"));
}

TEST_F(Elements, ListsGiveOneLinePerMatch) {
  ASSERT_NO_FATAL_FAILURE(Open("/"));
  // Both the CSS selector and the script expression yield all three li elements.
  for (const char* selector : {"li", "document.querySelectorAll('li')[0]"}) {
    std::vector<std::string> lines;
    // The text joins name="value" lines with CR LF and has no trailing one; lines gets one entry
    // per match.
    EXPECT_EQ(page_.ListElementsProperty("id", selector, "", &lines),
              "id=\"a\"\r\nid=\"b\"\r\nid=\"c\"")
        << selector;
    EXPECT_EQ(lines, (std::vector<std::string>{"id=\"a\"", "id=\"b\"", "id=\"c\""}));
  }
  // lines starts non-empty to show that a call with no matches clears it; the page has no a
  // elements, so the text is "".
  std::vector<std::string> lines = {"old"};
  EXPECT_EQ(page_.ListElementsAttribute("href", "a", "", &lines), "");
  EXPECT_TRUE(lines.empty());
}

TEST_F(Elements, WaitsSeeElementsComeAndGo) {
  ASSERT_NO_FATAL_FAILURE(Open("/wait"));
  page::EvaluateResult all;
  // The element count from the page itself is the reference for CountElements("*").
  ASSERT_EQ(page_.Evaluate("document.getElementsByTagName('*').length", "", &all), 1);
  EXPECT_GT(all.intValue, 3);
  EXPECT_EQ(page_.CountElements("*"), all.intValue);

  // #late appears only after start() has run.
  EXPECT_FALSE(page_.ElementExists("#late"));
  ASSERT_EQ(page_.EvaluateToText("start();'started'"), "started");
  const auto start = Clock::now();
  EXPECT_TRUE(page_.WaitForElement("#late", 0, "", 5000));
  const auto waited = Clock::now() - start;
  // Absent at the first test after one second, there at the second.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(4500));
  EXPECT_TRUE(page_.WaitForElementGone("#gone", 0, "", 5000));
  // #late stays on the page, so waiting for it to go runs out after 1500 ms and returns false.
  EXPECT_FALSE(page_.WaitForElementGone("#late", 0, "", 1500));
}

}  // namespace
