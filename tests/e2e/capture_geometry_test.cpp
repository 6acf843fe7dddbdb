// Page positions across nested out-of-process frames, captures and element
// images against a real headless Chromium, at device scale 1 and 2. Three
// sites, a.test > b.test > c.test, all resolve to the loopback test server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "foundation/base64.h"
#include "foundation/json/json_document.h"
#include "page/page_controller.h"
#include "page/session_types.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two small PNG files; the second has bytes after its end, which decoders ignore.
const std::string kImagePng = foundation::Base64Decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAD0lEQVR4nGNgaPgPRXAWAFPeCPtx0iu3AAAAAElFTkSu"
    "QmCC");
// Served at /a.png and expected back byte for byte from the #bg background lookup, so the trailing
// bytes must survive: a result decoded and encoded again would not match.
const std::string kBackgroundPng = kImagePng + "trailing bytes";
// Inlined into /c as a data: URL on #data; the image read for #data must equal these bytes once
// decoded.
constexpr char kDataPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4f4IBiBggFAA1zgcdmk6h0gAAAABJRU5E"
    "rkJggg==";

// Where the target lies: the sums of the iframes' and its own fractional offsets.
constexpr double kTargetX = 50.3 + 30.6 + 10.4;
// With the x sum of 91.3, the target's page position is (91.3, 96.7); PagePosition accepts up to 2
// pixels off on each axis.
constexpr double kTargetY = 60.7 + 20.2 + 15.8;

// Zero body margin keeps in-flow content, such as the tall filler divs, starting at the document
// origin.
testsupport::HttpReply Html(const std::string& body) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body =
      "<!doctype html><html><head><meta charset='utf-8'><title>geometry</title></head>"
      "<body style='margin:0'>" +
      body + "</body></html>";
  return reply;
}

// The body goes out unchanged, so a fetched image equals `bytes` exactly.
testsupport::HttpReply Png(const std::string& bytes) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "image/png"}};
  reply.body = bytes;
  return reply;
}

// Counts the page's own messages, through the property the listener used to take.
constexpr char kOwnHandler[] =
    "<script>window.ownMessages=0;window.onmessage=function(){window.ownMessages++;};</script>";

// std::to_string prints six decimals, so a left of 50.3 becomes "left:50.300000px", which CSS
// still reads as 50.3.
std::string Frame(const std::string& url, double left, double top, int width, int height) {
  return "<iframe src='" + url +
         "' style='position:absolute;border:0;left:" + std::to_string(left) +
         "px;top:" + std::to_string(top) + "px;width:" + std::to_string(width) +
         "px;height:" + std::to_string(height) + "px'></iframe>";
}

// The predicate runs at least once and is tried again every 50 ms. The result is false only when
// it is still false after the deadline has passed.
template <typename Predicate>
bool Eventually(Predicate predicate, int timeoutMs = 20000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Width and height from a PNG's header; (0, 0) when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  // By the PNG format, the 8-byte signature is followed by the IHDR chunk's length and type, so
  // the width sits at offset 16 and the height at 20. Empty or short input gives (0, 0).
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return {0, 0};
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    // Big-endian: bytes 00 00 00 32 give 50.
    for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  };
  return {word(16), word(20)};
}

// The browsers of this process, one per device scale, started when first used.
std::map<int, std::unique_ptr<testsupport::Chromium>>& Browsers() {
  // A function-local static, so a browser outlives a single test and is shared by every test of
  // its scale until a suite's TearDownTestSuite clears the map.
  static std::map<int, std::unique_ptr<testsupport::Chromium>> browsers;
  return browsers;
}

class SitesTest : public ::testing::TestWithParam<int> {
 protected:
  // One server shared by all tests of a suite. Each derived suite runs this again and gets a fresh
  // server on a new port.
  static void SetUpTestSuite() { server_ = new testsupport::TestHttpServer(); }
  static void TearDownTestSuite() {
    // Browsers go first, while the server they loaded pages from is still alive.
    Browsers().clear();
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_ && server_->Port() > 0);
    const int scale = GetParam();
    // operator[] inserts an empty pointer for a new scale. Start's result is not checked here: a
    // browser that failed stays in the map, and the IsRunning assertion fails for every later test
    // at that scale.
    auto& browser = Browsers()[scale];
    if (!browser) {
      browser = std::make_unique<testsupport::Chromium>();
      testsupport::Chromium::Options options;
      // The resolver rule sends a.test, b.test and c.test to loopback, so one server plays three
      // sites, and --site-per-process gives each site its own renderer.
      options.extraFlags = {"--site-per-process", "--host-resolver-rules=MAP *.test 127.0.0.1",
                            "--force-device-scale-factor=" + std::to_string(scale)};
      browser->Start(options);
    }
    ASSERT_TRUE(browser->IsRunning()) << browser->LogTail();
    port_ = static_cast<uint16_t>(browser->Port());
    // Routes are registered again on each test; they only depend on the server's port.
    Route();

    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    // The tab comes from the DevTools HTTP endpoint: PUT /json/new answers with JSON whose "id" is
    // the target to bind.
    const auto answer = testsupport::LoopbackRequest(port_, "PUT", "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    foundation::JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
    ASSERT_TRUE(page_.BindToTarget(port_, targetId_));
    // || runs the second EnsureConnected only if the first failed, so a connection gets exactly
    // one retry.
    ASSERT_TRUE(page_.EnsureConnected() || page_.EnsureConnected());
  }
  // The page is released before the core shuts down. The tab is closed only when SetUp got far
  // enough to record the browser's port.
  void TearDown() override {
    page_.Release();
    devtools::ShutdownDevToolsCore();
    if (port_) testsupport::LoopbackRequest(port_, "PUT", "/json/close/" + targetId_);
  }

  std::string Site(const std::string& host, const std::string& path) const {
    return "http://" + host + ".test:" + std::to_string(server_->Port()) + path;
  }

  // Offsets nest /a (50.3, 60.7) > /b (30.6, 20.2) > #target (10.4, 15.8), which is where kTargetX
  // and kTargetY come from. The 3000px filler makes /a scrollable.
  void Route() {
    server_->Route("/a",
                   Html(std::string(kOwnHandler) + Frame(Site("b", "/b"), 50.3, 60.7, 400, 300) +
                        "<div style='height:3000px'></div>"));
    server_->Route("/b",
                   Html(std::string(kOwnHandler) + Frame(Site("c", "/c"), 30.6, 20.2, 340, 260)));
    server_->Route(
        "/c",
        Html("<div id='target' style='position:absolute;left:10.4px;top:15.8px;width:40px;"
             "height:30px;background:blue' onclick='window.clicks=(window.clicks||0)+1'></div>"
             "<img id='rel' src='img.png' style='position:absolute;top:60px'>"
             "<div id='bg' style='position:absolute;top:80px;width:20px;height:20px;"
             "background-image:url(\"a.png\")'></div>"
             "<img id='data' src='data:image/png;base64," +
             std::string(kDataPngBase64) +
             "'><canvas id='cv' width='50' height='40'></canvas><img id='noise'>"
             "<script>var cv=document.getElementById('cv').getContext('2d');"
             "cv.fillStyle='#0a0';cv.fillRect(5,5,30,20);"
             "var n=document.createElement('canvas');n.width=64;n.height=64;"
             "var x=n.getContext('2d');for(var i=0;i<64;i++)for(var j=0;j<64;j++){"
             "x.fillStyle='rgb('+(Math.random()*255|0)+','+(Math.random()*255|0)+','+"
             "(Math.random()*255|0)+')';x.fillRect(i,j,1,1);}"
             "document.getElementById('noise').src=n.toDataURL();"
             // A hostile frame keeps telling its parent and the top where it lies.
             "setInterval(function(){parent.postMessage('500,500,kestrom','*');"
             "top.postMessage('500,500,kestrom','*');},2);</script>"));
    server_->Route("/img.png", Png(kImagePng));
    server_->Route("/a.png", Png(kBackgroundPng));
    // A relative src keeps the frame on the parent's origin, so it has no process or session of
    // its own.
    server_->Route("/same", Html(Frame("/same-frame", 120.4, 80.6, 200, 100)));
    server_->Route("/same-frame",
                   Html("<div id='t' style='position:absolute;left:10px;top:20px;width:5px;"
                        "height:5px'></div>"));
    // #red starts 300px down and #empty has zero width. The filler lets ScrollBy reach 200, after
    // which #red starts 100px below the viewport top.
    server_->Route("/capture",
                   Html("<div id='red' style='position:absolute;left:20px;top:300px;width:40px;"
                        "height:30px;background:#f00'></div>"
                        "<div id='empty' style='position:absolute;left:20px;top:350px;width:0;"
                        "height:30px'></div><div style='height:3000px'></div>"));
  }

  // Opens `url` and waits until the page's document is complete.
  void Open(const std::string& url) {
    // A reply holding "frameId" means the navigation was accepted. The wait then needs
    // location.href to serialize exactly as `url` was given.
    const std::string reply =
        page_.SendRawCommand(R"({"method":"Page.navigate","params":{"url":")" + url + "\"}}");
    ASSERT_NE(reply.find("frameId"), std::string::npos) << reply;
    ASSERT_TRUE(Eventually([&] {
      return page_.EvaluateToText("location.href+' '+document.readyState") == url + " complete";
    }));
  }

  // The listed frame whose address holds `part`, once its document is
  // complete in a known context.
  page::FrameRecord FrameShowing(const std::string& part) {
    // Eventually's result is ignored. When no frame qualifies in time, the default record comes
    // back with an empty contextHandle, which callers assert on.
    page::FrameRecord found;
    Eventually([&] {
      std::vector<page::FrameRecord> frames;
      page_.ListFrames(frames);
      for (const page::FrameRecord& frame : frames) {
        if (frame.url.find(part) == std::string::npos || frame.contextHandle.empty()) continue;
        if (page_.EvaluateToText("document.readyState", frame.contextHandle) != "complete")
          continue;
        found = frame;
        return true;
      }
      return false;
    });
    return found;
  }

  // std::stoi keeps the integer part, so "2" gives 2.
  int DeviceScale() { return std::stoi(page_.EvaluateToText("String(devicePixelRatio)")); }

  // A PNG given as Base64, decoded by the page: "width,height,all red".
  std::string DescribePng(const std::string& base64) {
    // A pixel counts as red when R is at least 200 and G and B are at most 40. A 40x30 red box
    // captured at scale 2 reads "80,60,true".
    return page_.EvaluateToText(
        "(async function(){var i=new Image();i.src='data:image/png;base64," + base64 +
        "';await i.decode();var c=document.createElement('canvas');c.width=i.naturalWidth;"
        "c.height=i.naturalHeight;var x=c.getContext('2d');x.drawImage(i,0,0);"
        "var d=x.getImageData(0,0,c.width,c.height).data;var red=true;"
        "for(var k=0;k<d.length;k+=4){if(d[k]<200||d[k+1]>40||d[k+2]>40)red=false;}"
        "return c.width+','+c.height+','+red;})()");
  }

  static testsupport::TestHttpServer* server_;
  uint16_t port_ = 0;
  std::string targetId_;
  page::PageController page_;
};

testsupport::TestHttpServer* SitesTest::server_ = nullptr;

std::string ScaleName(const ::testing::TestParamInfo<int>& info) {
  return "scale" + std::to_string(info.param);
}

class PagePosition : public SitesTest {};

// Twenty reads in a row must each land within 2 pixels, while /c posts a false position to its
// parent and the top every 2 ms.
TEST_P(PagePosition, InnermostFrameOfThreeSitesOnEveryCall) {
  ASSERT_NO_FATAL_FAILURE(Open(Site("a", "/a")));
  const page::FrameRecord inner = FrameShowing("c.test");
  ASSERT_FALSE(inner.contextHandle.empty()) << "the innermost frame never showed";
  const page::FrameRecord middle = FrameShowing("b.test");
  ASSERT_FALSE(middle.contextHandle.empty());
  // Each site runs in a process of its own, in a child session.
  EXPECT_FALSE(inner.contextHandle.ends_with("+-*/"));
  EXPECT_FALSE(middle.contextHandle.ends_with("+-*/"));
  ASSERT_EQ(DeviceScale(), GetParam());

  for (int call = 0; call < 20; ++call) {
    const page::ElementPoint p = page_.GetElementPagePosition("#target", 0, inner.contextHandle);
    ASSERT_LE(std::fabs(p.x - kTargetX), 2.0) << "call " << call << ": " << p.x;
    ASSERT_LE(std::fabs(p.y - kTargetY), 2.0) << "call " << call << ": " << p.y;
  }

  // A mouse click there reaches the element, raw or through the controller.
  const page::ElementPoint p = page_.GetElementPagePosition("#target", 0, inner.contextHandle);
  // A press and a release 5 pixels inside the 40x30 target. Each reply must carry "result", which
  // only an answer that is not an error has.
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    const std::string reply = page_.SendRawCommand(
        std::string(R"({"method":"Input.dispatchMouseEvent","params":{"type":")") + type +
        R"(","x":)" + std::to_string(p.x + 5) + R"(,"y":)" + std::to_string(p.y + 5) +
        R"(,"button":"left","clickCount":1}})");
    ASSERT_NE(reply.find("\"result\""), std::string::npos) << reply;
  }
  EXPECT_TRUE(Eventually(
      [&] { return page_.EvaluateToText("String(window.clicks)", inner.contextHandle) == "1"; }));
  // ClickAt takes integers, so the fractional position is truncated before the 5-pixel step into
  // the box.
  EXPECT_TRUE(page_.ClickAt(static_cast<int32_t>(p.x) + 5, static_cast<int32_t>(p.y) + 5, 1));
  EXPECT_TRUE(Eventually(
      [&] { return page_.EvaluateToText("String(window.clicks)", inner.contextHandle) == "2"; }));

  // The pages' own handlers still get their messages.
  for (const std::string& handle : {std::string(), middle.contextHandle}) {
    SCOPED_TRACE("frame " + handle);
    const std::string before = page_.EvaluateToText("String(window.ownMessages)", handle);
    page_.EvaluateToText("window.postMessage('own','*');''", handle);
    EXPECT_TRUE(Eventually(
        [&] { return page_.EvaluateToText("String(window.ownMessages)", handle) != before; }));
  }
}

// A same-origin frame at a fractional offset: its offset rounds, the
// element's own position is cut.
TEST_P(PagePosition, SameSiteFrameAddsItsRoundedOffset) {
  ASSERT_NO_FATAL_FAILURE(Open(Site("a", "/same")));
  const page::FrameRecord frame = FrameShowing("/same-frame");
  ASSERT_FALSE(frame.contextHandle.empty());
  const page::ElementPoint inFrame = page_.GetElementPosition("#t", 0, frame.contextHandle);
  EXPECT_EQ(inFrame.x, 10.0);
  EXPECT_EQ(inFrame.y, 20.0);
  // 120.4 rounds to 120 and 80.6 to 81, so the page position is (120 + 10, 81 + 20) = (130, 101).
  const page::ElementPoint p = page_.GetElementPagePosition("#t", 0, frame.contextHandle);
  EXPECT_EQ(p.x, 130.0);
  EXPECT_EQ(p.y, 101.0);
  // A selector matching nothing gives (-1, -1).
  const page::ElementPoint missing = page_.GetElementPagePosition("#none", 0, frame.contextHandle);
  EXPECT_EQ(missing.x, -1.0);
  EXPECT_EQ(missing.y, -1.0);
}

INSTANTIATE_TEST_SUITE_P(GeometryAtScale, PagePosition, ::testing::Values(1, 2), ScaleName);

class Captures : public SitesTest {};

// A capture's PNG is CSS size times the device scale: an 800x600 viewport at scale 2 gives
// 1600x1200, and the 40x30 clip gives 80x60.
TEST_P(Captures, ImagesArePixelsOfTheDeviceScale) {
  ASSERT_NO_FATAL_FAILURE(Open(Site("a", "/capture")));
  const uint32_t scale = static_cast<uint32_t>(DeviceScale());
  ASSERT_EQ(scale, static_cast<uint32_t>(GetParam()));
  const uint32_t width = std::stoul(page_.EvaluateToText("String(innerWidth)"));
  const uint32_t height = std::stoul(page_.EvaluateToText("String(innerHeight)"));

  const auto viewport = PngSize(foundation::Base64Decode(page_.CaptureScreenshot()));
  EXPECT_EQ(viewport.first, width * scale);
  EXPECT_EQ(viewport.second, height * scale);
  const auto clipped = PngSize(
      foundation::Base64Decode(page_.CaptureScreenshot(page::ScreenshotClip{0, 0, 40, 30, 0})));
  EXPECT_EQ(clipped.first, 40 * scale);
  EXPECT_EQ(clipped.second, 30 * scale);
  const std::string jpeg = foundation::Base64Decode(page_.CaptureScreenshot(std::nullopt, 1, 50));
  // FF D8 FF opens every JPEG file.
  EXPECT_TRUE(jpeg.starts_with("\xFF\xD8\xFF"));

  // The element's box in the page, scrolled or not.
  ASSERT_TRUE(page_.ScrollBy(0, 200));
  ASSERT_EQ(page_.GetScrollOffset().second, 200);
  // 300 − 200: after scrolling, the position counts from the viewport's top, not the document's.
  EXPECT_EQ(page_.GetElementPagePosition("#red").y, 100.0);
  EXPECT_EQ(DescribePng(page_.CaptureElementScreenshot("#red")),
            std::to_string(40 * scale) + "," + std::to_string(30 * scale) + ",true");
  // A zero-width box and a selector with no match both give an empty string.
  EXPECT_EQ(page_.CaptureElementScreenshot("#empty"), "");
  EXPECT_EQ(page_.CaptureElementScreenshot("#missing"), "");
  ASSERT_TRUE(page_.ScrollTo(0, 0));
  EXPECT_EQ(page_.GetScrollOffset().second, 0);
}

TEST_P(Captures, PdfAndSnapshotOfNestedSites) {
  ASSERT_NO_FATAL_FAILURE(Open(Site("a", "/a")));
  ASSERT_FALSE(FrameShowing("c.test").contextHandle.empty());
  page::PdfOptions options;
  options.landscape = true;
  options.marginTop = 0.4;
  EXPECT_TRUE(page_.PrintToPdf(options).starts_with("%PDF-"));
  // Chromium caps ranges past the end and refuses ranges wholly past it;
  // "ignoreInvalidPageRanges" no longer changes that.
  options.ignoreInvalidPageRanges = true;
  options.pageRanges = "1-50";
  EXPECT_TRUE(page_.PrintToPdf(options).starts_with("%PDF-"));
  options.pageRanges = "50-60";
  // Only a range lying wholly past the end gives an empty string; "1-50" above still produces a
  // PDF.
  EXPECT_EQ(page_.PrintToPdf(options), "");
  const std::string snapshot = page_.CaptureSnapshot();
  EXPECT_TRUE(snapshot.starts_with("From: <Saved by Blink>")) << snapshot.substr(0, 200);
  EXPECT_NE(snapshot.find("multipart/related"), std::string::npos);
  // The snapshot is MHTML, and it holds the innermost out-of-process frame's URL along with the
  // top page.
  EXPECT_NE(snapshot.find(Site("c", "/c")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(CaptureAtScale, Captures, ::testing::Values(1, 2), ScaleName);

class ElementImages : public SitesTest {};

TEST_P(ElementImages, ImagesOfTheInnermostFrame) {
  ASSERT_NO_FATAL_FAILURE(Open(Site("a", "/a")));
  const page::FrameRecord inner = FrameShowing("c.test");
  const std::string& handle = inner.contextHandle;
  ASSERT_FALSE(handle.empty());
  // The #noise image only gets its src from script, so reading it before it completes would race.
  ASSERT_TRUE(Eventually([&] {
    return page_.IsImageComplete("#rel", 0, handle) && page_.IsImageComplete("#noise", 0, handle);
  }));

  EXPECT_EQ(page_.GetElementImage(false, "#rel", 0, handle), kImagePng);
  EXPECT_EQ(page_.GetElementImage(true, "#bg", 0, handle), kBackgroundPng);
  EXPECT_EQ(page_.GetElementImage(false, "#data", 0, handle),
            foundation::Base64Decode(kDataPngBase64));
  // #rel has no CSS background image, so asking for one gives an empty string.
  EXPECT_EQ(page_.GetElementImage(true, "#rel", 0, handle), "");

  // Format 0 gives a PNG the canvas's own 50x40 size; format 1 gives a JPEG.
  const std::string png = page_.GetCanvasImage(0, "#cv", 0, handle);
  EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{50, 40}));
  EXPECT_TRUE(page_.GetCanvasImage(1, "#cv", 0, handle).starts_with("\xFF\xD8\xFF"));

  EXPECT_EQ(PngSize(page_.GetImageByCanvas(0, "#noise", 0, handle)),
            (std::pair<uint32_t, uint32_t>{64, 64}));
  // A missing element must answer empty within 400 ms, so the read does not wait for it to appear.
  const auto start = Clock::now();
  EXPECT_EQ(page_.GetImageByCanvas(0, "#missing", 0, handle), "");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
}

// Only scale 1 runs here: the expected results are exact file bytes and canvas sizes.
INSTANTIATE_TEST_SUITE_P(ElementImageAtScale, ElementImages, ::testing::Values(1), ScaleName);

}  // namespace
