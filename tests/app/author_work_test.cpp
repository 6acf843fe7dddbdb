// The per-author work on a scripted page: which videos a pass takes, what it
// clicks, types and records, and where it stops. The page answers at once
// and the pauses only add up, so a pass takes no time.
#include "app/author_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/control_names.h"
#include "app/flag_file.h"
#include "app/globals.h"
#include "app/platform_site.h"
#include "app/program_folder.h"
#include "app/window_layout.h"
#include "app/work_random.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

using platform::ui::Window;
namespace s = site;

std::string Join(std::string_view a, int n, std::string_view b = {}) {
  return std::string(a) + std::to_string(n) + std::string(b);
}
std::string Slide(int k, std::string_view suffix) {
  return Join(s::kSlidePrefix, k, suffix);
}
std::string EntryTitle(int p) {
  return Join(s::kAuthorItemPrefix, p, s::kAuthorItemTitleSuffix);
}
std::string EntryLink(int p) {
  return Join(s::kAuthorItemPrefix, p, s::kAuthorItemLinkSuffix);
}

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};

// Positions of the parts that are clicked at, so that a click tells its target.
constexpr Point kLikeAt{100, 200}, kCollectAt{100, 260}, kCommentAt{100, 320};
constexpr Point kEmojiButtonAt{300, 400}, kEmojiAt{600, 700}, kSendAt{500, 600};
constexpr Point kCloseCommentsAt{40, 50}, kCloseAllAt{60, 70};

class ScriptedPage : public WorkPage {
 public:
  struct Element {
    std::map<std::string, std::string> attributes;
    std::string innerText;
    page::ElementPoint at{5, 5};
  };

  // --- The page as the test sets it up
  bool alive = true;
  int32_t everything = 20;  // CountElements("*")
  int32_t frames = 1;
  std::map<std::string, Element> elements;
  std::set<std::string> noPosition;  // exist, but their position reads (-1, -1)

  void Add(const std::string& selector) { elements[selector] = Element{}; }
  void Add(const std::string& selector, Point at) {
    elements[selector].at = {static_cast<double>(at.x), static_cast<double>(at.y)};
  }
  void Add(const std::string& selector, std::string name, std::string value) {
    elements[selector].attributes[std::move(name)] = std::move(value);
  }
  void AddEntries(int count) {
    for (int p = 1; p <= count; ++p) {
      Add(EntryTitle(p));
      Add(EntryLink(p));
    }
  }
  // A player whose slide k plays, with every part the work acts on.
  void AddPlayer(int k, bool liked = false, bool collected = false) {
    slides = k;
    Add(Slide(k, s::kSlideSuffix));
    Add(Slide(k, s::kSlideBoxSuffix), "data-e2e", "Feed-Active-Video");
    Add(Slide(k, s::kLikeIconSuffix), kLikeAt);
    elements[Slide(k, s::kLikeIconSuffix)].at.x += 0.7;  // cut to whole numbers
    Add(Slide(k, s::kLikeStateSuffix), "data-e2e-state",
        liked ? "video-player-digged" : "video-player-no-digged");
    Add(Slide(k, s::kCollectIconSuffix), kCollectAt);
    Add(Slide(k, s::kCollectStateSuffix), "data-e2e-state",
        collected ? "video-player-collect" : "video-player-no-collect");
    Add(Slide(k, s::kCommentIconSuffix), kCommentAt);
    Add(Slide(k, s::kCommentBoxSuffix));
    Add(std::string(s::kEmojiButton), kEmojiButtonAt);
    for (int e = 1; e <= 44; ++e) Add(Join(s::kEmojiPrefix, e, s::kEmojiSuffix), kEmojiAt);
    Add(std::string(s::kSendButton), kSendAt);
    Add(std::string(s::kCloseCommentsIcon), kCloseCommentsAt);
    Add(std::string(s::kCloseAllBox), kCloseAllAt);
  }
  int slides = 0;
  // The page goes (its browser ends) as a pause of this length begins: from
  // then on nothing is found, and a wait ends at once, as gBrowser's do.
  int32_t goesAtPauseOf = 0;
  bool gone = false;

  // --- What the pass did
  std::vector<std::string> clickedElements;
  std::vector<Point> clicks;
  std::vector<std::string> typed;
  int scrolls = 0;
  int64_t pausedMs = 0;
  int64_t pausedWhenGone = 0;
  std::vector<std::string> handlesUsed;

  int ClicksAt(Point p) const {
    return static_cast<int>(std::count(clicks.begin(), clicks.end(), p));
  }
  int ElementClicks(const std::string& selector) const {
    return static_cast<int>(std::count(clickedElements.begin(), clickedElements.end(), selector));
  }

  // --- WorkPage
  bool IsPageAlive() override { return alive; }
  int32_t ListFrames(std::vector<page::FrameRecord>& list) override {
    list.assign(static_cast<size_t>(std::max(frames, 0)), page::FrameRecord{});
    return frames;
  }
  std::string MainFrameHandle() override { return "frame-" + std::to_string(++handles_); }
  int32_t CountElements(std::string_view selector, std::string_view frame) override {
    Used(frame);
    if (selector == "*") return everything;
    return selector == s::kSlideList ? slides : 0;
  }
  bool ElementExists(std::string_view selector, std::string_view frame) override {
    Used(frame);
    return elements.count(std::string(selector)) > 0;
  }
  bool WaitForElement(std::string_view selector, std::string_view frame,
                      int32_t timeoutMs) override {
    if (ElementExists(selector, frame)) return true;
    if (!gone) pausedMs += timeoutMs;
    return false;
  }
  bool ClickElement(std::string_view selector, std::string_view frame) override {
    clickedElements.emplace_back(selector);
    return ElementExists(selector, frame);
  }
  std::string GetElementAttribute(std::string_view name, std::string_view selector,
                                  std::string_view frame) override {
    Used(frame);
    auto it = elements.find(std::string(selector));
    if (it == elements.end()) return {};
    auto attribute = it->second.attributes.find(std::string(name));
    return attribute == it->second.attributes.end() ? std::string() : attribute->second;
  }
  std::string GetElementInnerText(std::string_view selector, std::string_view frame) override {
    Used(frame);
    auto it = elements.find(std::string(selector));
    return it == elements.end() ? std::string() : it->second.innerText;
  }
  bool ScrollIntoViewIfNeeded(std::string_view selector, std::string_view frame) override {
    return ElementExists(selector, frame);
  }
  page::ElementPoint GetElementPagePosition(std::string_view selector,
                                            std::string_view frame) override {
    Used(frame);
    auto it = elements.find(std::string(selector));
    if (it == elements.end() || noPosition.count(std::string(selector))) return {};
    return it->second.at;
  }
  bool ClickAt(int32_t x, int32_t y, int32_t button) override {
    EXPECT_EQ(button, 1);
    clicks.push_back({x, y});
    return true;
  }
  bool TypeText(std::string_view text) override {
    typed.emplace_back(text);
    return true;
  }
  void Evaluate(std::string_view script) override {
    EXPECT_EQ(script, kScrollToBottomScript);
    ++scrolls;
  }
  bool WaitForLoad(int32_t) override { return true; }
  void Delay(int32_t ms) override {
    pausedMs += ms;
    if (ms == goesAtPauseOf && !gone) Go();
  }
  void Wait(int32_t ms) override { pausedMs += ms; }
  void PumpIfInput() override {}

 private:
  void Go() {
    gone = true;
    alive = false;
    elements.clear();
    slides = 0;
    pausedWhenGone = pausedMs;
  }
  void Used(std::string_view frame) {
    if (!frame.empty()) handlesUsed.emplace_back(frame);
  }
  int handles_ = 0;
};

struct Video {
  std::string id;
  std::string desc;
  int durationMs = 7000;
};

class WorkOnAuthorPass : public ::testing::Test {
 protected:
  void SetUp() override {
    ConstructGlobals();
    SetProgramFolder(folder_.Path().string());
    window_ = std::make_unique<Window>(MainWindowSpec(), MainWindowControls(Settings{}));
    for (size_t t = 0; t < kTailFields.size(); ++t)
      window_->SetText(kTailFields[t], "[tail" + std::to_string(t + 1) + "]");
  }
  void TearDown() override {
    window_.reset();
    SetProgramFolder({});
    ConstructGlobals();
  }

  void Capture(const std::vector<Video>& videos) {
    std::string list = "[";
    for (const Video& v : videos) {
      if (list.size() > 1) list += ",";
      list += R"({"aweme_id":")" + v.id + R"(","desc":")" + v.desc +
              R"(","author":{"nickname":"作者甲"},"duration":)" + std::to_string(v.durationMs) +
              "}";
    }
    list += "]";
    std::lock_guard lock(gAccountLock);
    gCapturedVideoList = list;
    gCapturedVideoCount = static_cast<int32_t>(videos.size());
  }
  // Seeds the generator so that the pass draws `first` first out of n.
  static void DrawFirst(int32_t first, int32_t n) {
    for (uint32_t seed = 1;; ++seed) {
      SeedWorkRandom(seed);
      if (WorkDrawOrder(n).front() == first) {
        SeedWorkRandom(seed);
        return;
      }
    }
  }
  std::vector<WorkRecord> Records() {
    std::lock_guard lock(gRecordLock);
    return gWorkRecords;
  }
  std::string Log() const { return window_->Text(kLogBox); }
  bool Logged(std::string_view text) const { return Log().find(text) != std::string::npos; }

  testsupport::TempDir folder_{"qvk-author"};
  std::unique_ptr<Window> window_;
  ScriptedPage page_;
  std::vector<std::string> prompts_;
  CommentWriter writer_ = [this](std::string_view prompt) {
    prompts_.emplace_back(prompt);
    return std::string("写得真好");
  };
};

TEST_F(WorkOnAuthorPass, NewVideoIsWatchedLikedCollectedCommentedFlaggedAndListed) {
  Capture({{"501", "", 3000}});
  page_.AddEntries(1);
  page_.AddPlayer(1);

  ASSERT_TRUE(WorkOnAuthor(page_, writer_));

  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const WorkRecord& r = records[0];
  EXPECT_EQ(r.author, "作者甲");
  EXPECT_EQ(r.videoId, "501");
  EXPECT_EQ(r.liked, "1");
  EXPECT_EQ(r.collected, "1");
  EXPECT_EQ(r.commented, "1");
  EXPECT_EQ(r.watchMs, "6000");
  // No title in the list nor in the player: the fixed comment, no AI.
  EXPECT_EQ(r.comment, kUntitledComment);
  EXPECT_TRUE(prompts_.empty());
  EXPECT_TRUE(r.spare.empty());
  ASSERT_EQ(page_.typed.size(), 1u);
  EXPECT_EQ(page_.typed[0].rfind(std::string(kUntitledComment) + "[tail", 0), 0u) << page_.typed[0];
  EXPECT_TRUE(Logged("模拟输入评论内容3：" + page_.typed[0]));

  EXPECT_TRUE(HasFlagFile("501"));
  EXPECT_EQ(window_->RowCount(kRecordList), 1);
  EXPECT_EQ(window_->Cell(kRecordList, 0, 3), "501");
  EXPECT_EQ(gWatchedCount, 1);
  EXPECT_EQ(gLikedCount, 1);
  EXPECT_EQ(gCollectedCount, 1);
  EXPECT_EQ(gCommentedCount, 1);

  // The entry's link opens the player; the parts are clicked at their page
  // position (cut to whole numbers) plus their offsets.
  EXPECT_EQ(page_.ElementClicks(EntryLink(1)), 1);
  EXPECT_EQ(page_.ClicksAt(kLikeAt), 1);
  EXPECT_EQ(page_.ClicksAt(kCollectAt), 1);
  EXPECT_EQ(page_.ClicksAt(kCommentAt), 2);
  EXPECT_EQ(page_.ClicksAt({kEmojiButtonAt.x + 10, kEmojiButtonAt.y + 6}), 1);
  EXPECT_EQ(page_.ClicksAt({kEmojiButtonAt.x + 20, kEmojiButtonAt.y + 16}), 1);
  EXPECT_EQ(page_.ClicksAt({kEmojiAt.x + 20, kEmojiAt.y + 16}), 2);
  EXPECT_EQ(page_.ClicksAt({kSendAt.x + 20, kSendAt.y + 16}), 1);
  EXPECT_EQ(page_.ClicksAt(kCloseCommentsAt), 1);
  EXPECT_EQ(page_.ClicksAt(kCloseAllAt), 1);
  EXPECT_TRUE(Logged("正在点赞 X100 Y200"));
  EXPECT_TRUE(Logged("正在观看视频，需要观看6000毫秒【视频最多只看1分钟】"));
  EXPECT_TRUE(Logged("这个视频的时长3000毫秒"));
  EXPECT_TRUE(Logged("开始识别第1个商品    qmd第几个商品1  今天需要刷的个数1  作品数量1xx"));
  EXPECT_TRUE(Logged("终结 这个任务结束。"));
  // Each element operation ran in a frame handle of its own.
  std::set<std::string> distinct(page_.handlesUsed.begin(), page_.handlesUsed.end());
  EXPECT_EQ(distinct.size(), page_.handlesUsed.size());
  // The capture is given back empty, its count left for the loop.
  std::lock_guard lock(gAccountLock);
  EXPECT_TRUE(gCapturedVideoList.empty());
  EXPECT_EQ(gCapturedVideoCount, 1);
}

TEST_F(WorkOnAuthorPass, PassEndsAtTheFirstDrawnVideoFlaggedBefore) {
  ASSERT_TRUE(WriteFlagFile("602"));
  for (int first : {1, 2}) {
    SCOPED_TRACE(first);
    ConstructGlobals();
    window_->ClearRows(kRecordList);
    window_->SetText(kLogBox, "");
    Capture({{"601", "一"}, {"602", "二"}});
    page_.AddEntries(2);
    page_.AddPlayer(1);
    DrawFirst(first, 2);
    ASSERT_TRUE(WorkOnAuthor(page_, writer_));
    const auto records = Records();
    if (first == 1) {
      // The new one is worked, then the flagged one ends the pass.
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].videoId, "601");
      EXPECT_TRUE(HasFlagFile("601"));
      std::filesystem::remove(FlagFilePath("601"));
    } else {
      EXPECT_TRUE(records.empty());
      EXPECT_FALSE(HasFlagFile("601"));
    }
    EXPECT_TRUE(Logged("这个人的结束了。"));
  }
}

TEST_F(WorkOnAuthorPass, OnlyTheFirstFourOfTheListAreConsidered) {
  std::vector<Video> videos;
  for (int v = 1; v <= 10; ++v) videos.push_back({std::to_string(700 + v), "t"});
  Capture(videos);
  page_.AddEntries(10);
  page_.AddPlayer(1);
  ASSERT_TRUE(WorkOnAuthor(page_, writer_));
  std::set<std::string> ids;
  for (const auto& r : Records()) ids.insert(r.videoId);
  EXPECT_EQ(ids, (std::set<std::string>{"701", "702", "703", "704"}));
  for (int p = 5; p <= 10; ++p) EXPECT_EQ(page_.ElementClicks(EntryLink(p)), 0) << p;
}

TEST_F(WorkOnAuthorPass, SkippedVideosLeaveNoRecordAndNoFlag) {
  const struct {
    const char* why;
    Video video;
    bool entryShown;
    int scrolls;
  } cases[] = {
      {"too short", {"801", "t", 999}, true, 0},
      {"not in the author's list after eleven scrolls", {"802", "t"}, false, 11},
      {"an id that names no file", {"../803", "t"}, true, 0},
      {"an empty id", {"", "t"}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ConstructGlobals();
    page_ = ScriptedPage{};
    Capture({c.video});
    if (c.entryShown) page_.AddEntries(1);
    page_.AddPlayer(1);
    ASSERT_TRUE(WorkOnAuthor(page_, writer_));
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(page_.scrolls, c.scrolls);
    EXPECT_TRUE(page_.clicks.empty());
    EXPECT_TRUE(page_.clickedElements.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "log"));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / ".kuq"));
}

TEST_F(WorkOnAuthorPass, SkipSignOrNoPlayingSlideRecordsTheVideoWithoutAFlag) {
  for (bool skipSign : {true, false}) {
    SCOPED_TRACE(skipSign);
    ConstructGlobals();
    page_ = ScriptedPage{};
    Capture({{"901", "标题"}});
    page_.AddEntries(1);
    if (skipSign) {
      page_.AddPlayer(1);
      page_.Add(std::string(s::kPausedPlayerLayer));
      page_.Add(std::string(s::kSkipSign));
    } else {
      page_.AddPlayer(2);
      page_.elements.erase(Slide(2, s::kSlideBoxSuffix));
    }
    ASSERT_TRUE(WorkOnAuthor(page_, writer_));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].videoId, "901");
    EXPECT_EQ(records[0].title, "标题");
    EXPECT_EQ(records[0].watchMs, skipSign ? "" : "6000");
    EXPECT_TRUE(records[0].liked.empty());
    EXPECT_TRUE(records[0].commented.empty());
    EXPECT_FALSE(HasFlagFile("901"));
    EXPECT_TRUE(page_.clicks.empty());
    EXPECT_EQ(page_.ElementClicks(std::string(s::kPausedPlayerLayer)), skipSign ? 1 : 0);
  }
}

TEST_F(WorkOnAuthorPass, WhatWasDoneBeforeIsNotDoneAgain) {
  Capture({{"1001", "t"}});
  page_.AddEntries(1);
  page_.AddPlayer(1, /*liked=*/true, /*collected=*/true);
  ASSERT_TRUE(WorkOnAuthor(page_, writer_));
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].liked.empty());
  EXPECT_TRUE(records[0].collected.empty());
  EXPECT_EQ(page_.ClicksAt(kLikeAt), 0);
  EXPECT_EQ(page_.ClicksAt(kCollectAt), 0);
  EXPECT_TRUE(Logged("点赞，你已经点过了。"));
  EXPECT_TRUE(Logged("收藏，你已经点过了。"));
  EXPECT_EQ(gLikedCount, 0);
}

TEST_F(WorkOnAuthorPass, TitleFromThePlayerWhenTheListHasNone) {
  Capture({{"1101", ""}});
  page_.AddEntries(1);
  page_.AddPlayer(1);
  page_.elements[Slide(1, s::kSlideTitleSuffix)].innerText = "播放器里的标题";
  ASSERT_TRUE(WorkOnAuthor(page_, writer_));
  EXPECT_TRUE(Logged("抖音标题：播放器里的标题"));
  // A titled video asks the AI service with the title and the prompt's
  // suffix; its answer is the comment, typed with a tail behind it.
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_EQ(prompts_[0],
            "你在刷抖音视频，请对这个【播放器里的标题】" + window_->Text(kPromptField));
  ASSERT_EQ(page_.typed.size(), 1u);
  EXPECT_EQ(page_.typed[0].rfind("写得真好[tail", 0), 0u) << page_.typed[0];
  EXPECT_EQ(Records().at(0).comment, "写得真好");
}

TEST_F(WorkOnAuthorPass, NoAiCommentTypesOnlyTheTailAndStillSends) {
  writer_ = [](std::string_view) { return std::string(); };
  window_->SetText(kTailFields[0], "");
  Capture({{"1151", "有标题"}});
  page_.AddEntries(1);
  page_.AddPlayer(1);
  ASSERT_TRUE(WorkOnAuthor(page_, writer_));
  ASSERT_EQ(page_.typed.size(), 1u);
  EXPECT_TRUE(page_.typed[0].empty() || page_.typed[0].rfind("[tail", 0) == 0u) << page_.typed[0];
  EXPECT_EQ(page_.ClicksAt({kSendAt.x + 20, kSendAt.y + 16}), 1);
  EXPECT_EQ(Records().at(0).comment, "");
  EXPECT_EQ(Records().at(0).commented, "1");
}

TEST_F(WorkOnAuthorPass, ATargetGoneBeforeItsClickIsNotClickedAndStillCounts) {
  Capture({{"1201", "t"}});
  page_.AddEntries(1);
  page_.AddPlayer(1);
  page_.noPosition.insert(std::string(s::kSendButton));
  page_.noPosition.insert(Slide(1, s::kLikeIconSuffix));
  ASSERT_TRUE(WorkOnAuthor(page_, writer_));
  for (const Point& p : page_.clicks) {
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
  }
  EXPECT_TRUE(Logged("正在点赞 X-1 Y-1"));
  EXPECT_EQ(Records().at(0).liked, "1");
  EXPECT_EQ(Records().at(0).commented, "1");
  EXPECT_EQ(gCommentedCount, 1);
}

// Once the browser has ended, the videos still to go find nothing and wait
// for nothing: only the fixed pauses after a video and after the author are
// left, not ten between scrolls of the author's list for each video.
TEST_F(WorkOnAuthorPass, APageGoneDuringThePassLeavesOnlyTheFixedPauses) {
  Capture({{"1401", "一", 3000}, {"1402", "二"}, {"1403", "三"}, {"1404", "四"}});
  page_.AddEntries(4);
  page_.AddPlayer(1);
  page_.goesAtPauseOf = 6000;  // the first video's watch
  ASSERT_TRUE(WorkOnAuthor(page_, writer_));
  ASSERT_TRUE(page_.gone);
  EXPECT_EQ(page_.pausedMs - page_.pausedWhenGone, 2000 + 2000);
  EXPECT_EQ(page_.scrolls, 3 * 11);
  EXPECT_TRUE(Logged("开始识别第4个商品"));
  // The video under way keeps the record of what it got to; no flag file,
  // so it comes again.
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].watchMs, "6000");
  EXPECT_TRUE(Records()[0].liked.empty());
  EXPECT_FALSE(HasFlagFile(Records()[0].videoId));
}

TEST_F(WorkOnAuthorPass, PassDoesNotStartWithoutPageFramesOrCapture) {
  const struct {
    const char* why;
    bool alive;
    int32_t everything;
    int32_t frames;
    bool captured;
    bool logsMissingCapture;
  } cases[] = {
      {"dead page", false, 20, 1, true, false},
      {"empty page", true, 0, 1, true, false},
      {"no frame", true, 20, 0, true, false},
      {"nothing captured", true, 20, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ConstructGlobals();
    window_->SetText(kLogBox, "");
    page_ = ScriptedPage{};
    page_.alive = c.alive;
    page_.everything = c.everything;
    page_.frames = c.frames;
    if (c.captured) Capture({{"1301", "t"}});
    page_.AddEntries(1);
    page_.AddPlayer(1);
    EXPECT_FALSE(WorkOnAuthor(page_, writer_));
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(Logged("作者作品数量获取失败？？"), c.logsMissingCapture);
    EXPECT_EQ(page_.pausedMs, c.logsMissingCapture ? 2000 + 5000 + 10 * 1000 : 2000);
  }
}

}  // namespace
}  // namespace app
