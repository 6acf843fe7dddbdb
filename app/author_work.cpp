#include "app/author_work.h"

#include <algorithm>
#include <atomic>

#include "app/app_log.h"
#include "app/control_names.h"
#include "app/flag_file.h"
#include "app/globals.h"
#include "app/platform_site.h"
#include "app/record_list.h"
#include "app/work_random.h"
#include "app/work_rules.h"
#include "foundation/scriptjson/script_json.h"
#include "foundation/text_search.h"
#include "platform/ui/ui_bridge.h"

namespace app {

std::mutex gFrameListLock;
std::vector<page::FrameRecord> gFrameList;

namespace {

constexpr int32_t kLeftButton = 1;
constexpr int32_t kEmojiCount = 44;
constexpr int32_t kMostScrolls = 11;
constexpr int32_t kScrollPauseMs = 1000;
constexpr int32_t kCaptureFirstPauseMs = 5000;
constexpr int32_t kCapturePolls = 10;

std::string Text(std::string_view a, int64_t number, std::string_view b = {}) {
  return std::string(a) + std::to_string(number) + std::string(b);
}

std::string Concat(std::string_view a, std::string_view b) {
  return std::string(a) + std::string(b);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return foundation::FindText(text, part, 1, /*ignoreCase=*/true) > 0;
}

struct CapturedVideos {
  std::string list;
  int32_t count = 0;
};

int32_t CapturedCount() {
  std::lock_guard lock(gAccountLock);
  return gCapturedVideoCount;
}

CapturedVideos CopyCapturedVideos() {
  std::lock_guard lock(gAccountLock);
  return {gCapturedVideoList, gCapturedVideoCount};
}

void EmptyCapturedList() {
  std::lock_guard lock(gAccountLock);
  gCapturedVideoList.clear();
}

// Where a click at an element landed, without its offset; (-1, -1) when the
// element was not found.
struct ClickPoint {
  int32_t x = -1;
  int32_t y = -1;
};

std::string PointText(std::string_view what, ClickPoint at) {
  return std::string(what) + " X" + std::to_string(at.x) + " Y" + std::to_string(at.y);
}

struct ToggleAction;

class AuthorPass {
 public:
  AuthorPass(WorkPage& page, const CommentWriter& writeComment)
      : page_(page), writeComment_(writeComment) {}
  bool Run();

 private:
  enum class Next { kVideo, kEndPass };

  bool AwaitCapture();
  Next WorkOnVideo(int32_t j, int32_t p, int32_t n);
  bool FindListEntry(const std::string& entryTitle);
  bool PlayerLetsWatch();
  void Watch(int32_t watchMs, WorkRecord& record);
  int32_t FindPlayingSlide();
  void Press(const ToggleAction& action, const std::string& slide, WorkRecord& record);
  void Like(const std::string& slide, WorkRecord& record);
  void Collect(const std::string& slide, WorkRecord& record);
  void Comment(const std::string& slide, WorkRecord& record);
  void ClosePanels();

  std::string Member(int32_t i, std::string_view member) const {
    return list_.GetText(site::VideoMemberPath(i, member));
  }
  // Element operations of the pass run in the main frame, by a handle
  // fetched for each call.
  bool Exists(std::string_view selector) {
    return page_.ElementExists(selector, page_.MainFrameHandle());
  }
  void ClickInFrame(std::string_view selector) {
    page_.ClickElement(selector, page_.MainFrameHandle());
  }
  ClickPoint ClickAtElement(std::string_view selector, int32_t dx, int32_t dy);

  WorkPage& page_;
  const CommentWriter& writeComment_;
  foundation::ScriptJson list_;
};

bool AuthorPass::Run() {
  foundation::InitScriptJson(list_);
  page_.Delay(2000);
  if (!page_.IsPageAlive()) return false;
  if (page_.CountElements("*", {}) < 1) return false;
  std::vector<page::FrameRecord> frames;
  const int32_t frameCount = page_.ListFrames(frames);
  {
    std::lock_guard lock(gFrameListLock);
    gFrameList = frames;
  }
  if (frameCount < 1) return false;
  if (frameCount > 1) {
    for (int32_t f = 0; f < frameCount; ++f) page_.PumpIfInput();
  }
  if (!AwaitCapture()) {
    AppendLog("作者作品数量获取失败？？");
    return false;
  }

  const CapturedVideos captured = CopyCapturedVideos();
  list_.Parse(captured.list);
  const int32_t n = std::min(kVideosPerPass, captured.count);
  const std::vector<int32_t> order = WorkDrawOrder(n);
  for (int32_t j = 1; j <= n; ++j) {
    if (WorkOnVideo(j, order[static_cast<size_t>(j) - 1], n) == Next::kEndPass) break;
  }

  AppendLog("这个人的结束了。");
  page_.Wait(2000);
  page_.PumpIfInput();
  AppendLog("这个任务结束。");
  AppendLog("终结 这个任务结束。");
  EmptyCapturedList();
  return true;
}

bool AuthorPass::AwaitCapture() {
  if (CapturedCount() < 1) page_.Delay(kCaptureFirstPauseMs);
  for (int32_t poll = 0; poll < kCapturePolls && CapturedCount() < 1; ++poll) {
    page_.Delay(1000);
    page_.PumpIfInput();
  }
  return CapturedCount() >= 1;
}

AuthorPass::Next AuthorPass::WorkOnVideo(int32_t j, int32_t p, int32_t n) {
  const int32_t i = p - 1;
  const std::string id = Member(i, site::kVideoIdMember);
  // An id that names no flag file could never be marked processed: skipped
  // like a video missing from the list.
  if (!IsFlagFileId(id)) return Next::kVideo;
  if (HasFlagFile(id)) return Next::kEndPass;

  WorkRecord record;
  record.author = Member(i, site::kAuthorNameMember);
  record.title = Member(i, site::kTitleMember);
  record.videoId = id;
  AppendLog(Text("开始识别第", j, "个商品    qmd第几个商品") + Text("", p, "  今天需要刷的个数") +
            Text("", n, "  作品数量") + Text("", n, "xx"));

  const std::string entryTitle = Text(site::kAuthorItemPrefix, p, site::kAuthorItemTitleSuffix);
  if (!FindListEntry(entryTitle)) return Next::kVideo;
  if (list_.Count("") < p) return Next::kVideo;
  const int64_t duration = DurationOfText(Member(i, site::kDurationMember));
  const int32_t watchMs = WatchTimeMs(duration);
  if (watchMs < 0) return Next::kVideo;
  AppendLog(Text("这个视频的时长", duration, "毫秒"));

  page_.ScrollIntoViewIfNeeded(entryTitle, page_.MainFrameHandle());
  page_.Delay(100);
  ClickInFrame(Text(site::kAuthorItemPrefix, p, site::kAuthorItemLinkSuffix));
  page_.Delay(100);

  if (PlayerLetsWatch()) {
    Watch(watchMs, record);
    const int32_t k = FindPlayingSlide();
    if (k < 1) {
      AppendLog("已关闭。");
    } else {
      const std::string slide = Text(site::kSlidePrefix, k);
      Like(slide, record);
      Collect(slide, record);
      page_.Delay(100);
      Comment(slide, record);
      ClosePanels();
      WriteFlagFile(id);  // a flag that cannot be written lets the video come again
      page_.Delay(100);
      AppendLog("已关闭。");
    }
  }

  NotifyRecordAdded(AddWorkRecord(record));
  AppendLog("这个单个作品结束。");
  page_.Wait(2000);
  page_.PumpIfInput();
  return Next::kVideo;
}

// Scrolls the author's list until entry p shows: at most 11 scrolls and 10
// pauses. Each pause is a wait for the entry of one pause's length, so that
// on a page that is gone, where nothing can show, the search runs out at once.
bool AuthorPass::FindListEntry(const std::string& entryTitle) {
  page_.WaitForElement(entryTitle, page_.MainFrameHandle(), 5000);
  if (Exists(entryTitle)) return true;
  for (int32_t scrolls = 1;; ++scrolls) {
    page_.Evaluate(kScrollToBottomScript);
    if (scrolls >= kMostScrolls) break;
    if (Exists(entryTitle)) return true;
    if (page_.WaitForElement(entryTitle, page_.MainFrameHandle(), kScrollPauseMs)) return true;
    page_.PumpIfInput();
  }
  return Exists(entryTitle);
}

// Clears the player's overlays; false when the skip sign says the video is
// not to be watched.
bool AuthorPass::PlayerLetsWatch() {
  if (Exists(site::kInfoOverlayIcon)) ClickInFrame(site::kInfoOverlayIcon);
  page_.WaitForElement(site::kPausedPlayerLayer, page_.MainFrameHandle(), 2000);
  if (!Exists(site::kPausedPlayerLayer)) return true;
  ClickInFrame(site::kPausedPlayerLayer);
  page_.WaitForElement(site::kSkipSign, page_.MainFrameHandle(), 10000);
  return !Exists(site::kSkipSign);
}

void AuthorPass::Watch(int32_t watchMs, WorkRecord& record) {
  AppendLog(Text("正在观看视频，需要观看", watchMs, "毫秒【视频最多只看1分钟】"));
  record.watchMs = std::to_string(watchMs);
  page_.Delay(watchMs);
  ++gWatchedCount;
  page_.WaitForLoad(20000);
}

int32_t AuthorPass::FindPlayingSlide() {
  const int32_t slides = page_.CountElements(site::kSlideList, page_.MainFrameHandle());
  for (int32_t k = 1; k <= slides; ++k) {
    const std::string box = Text(site::kSlidePrefix, k, site::kSlideBoxSuffix);
    if (Exists(Text(site::kSlidePrefix, k, site::kSlideSuffix)) && Exists(box) &&
        ContainsNoCase(
            page_.GetElementAttribute(site::kSlideStateAttribute, box, page_.MainFrameHandle()),
            site::kPlayingSlideText)) {
      return k;
    }
    page_.PumpIfInput();
  }
  return 0;
}

// Like and collect: a button whose state attribute says whether this
// account has pressed it already.
struct ToggleAction {
  std::string_view iconSuffix;
  std::string_view stateSuffix;
  std::string_view notDoneText;
  bool stateInFrame;  // the like state is read in the page's default context
  std::atomic<int32_t>& counter;
  std::string WorkRecord::*field;
  std::string_view doneLine;
  std::string_view clickLine;
};

void AuthorPass::Press(const ToggleAction& action, const std::string& slide, WorkRecord& record) {
  const std::string icon = Concat(slide, action.iconSuffix);
  if (!Exists(icon)) return;
  const std::string state =
      page_.GetElementAttribute(site::kActionStateAttribute, Concat(slide, action.stateSuffix),
                                action.stateInFrame ? page_.MainFrameHandle() : std::string());
  if (!ContainsNoCase(state, action.notDoneText)) {
    AppendLog(action.doneLine);
    return;
  }
  ++action.counter;
  record.*action.field = '1';
  AppendLog(PointText(action.clickLine, ClickAtElement(icon, 0, 0)));
}

void AuthorPass::Like(const std::string& slide, WorkRecord& record) {
  Press({site::kLikeIconSuffix, site::kLikeStateSuffix, site::kNotLikedText, false, gLikedCount,
         &WorkRecord::liked, "点赞，你已经点过了。", "正在点赞"},
        slide, record);
}

void AuthorPass::Collect(const std::string& slide, WorkRecord& record) {
  Press({site::kCollectIconSuffix, site::kCollectStateSuffix, site::kNotCollectedText, true,
         gCollectedCount, &WorkRecord::collected, "收藏，你已经点过了。", "正在 收藏"},
        slide, record);
}

void AuthorPass::Comment(const std::string& slide, WorkRecord& record) {
  const std::string icon = Concat(slide, site::kCommentIconSuffix);
  if (!Exists(icon)) return;
  AppendLog(PointText("正在 打开评论面板", ClickAtElement(icon, 0, 0)));
  if (!Exists(Concat(slide, site::kCommentBoxSuffix))) return;

  AppendLog("检测到评论框");
  page_.Delay(1200);
  ClickAtElement(icon, 0, 0);
  const std::string title = !record.title.empty()
                                ? record.title
                                : page_.GetElementInnerText(Concat(slide, site::kSlideTitleSuffix),
                                                            page_.MainFrameHandle());
  AppendLog("抖音标题：" + title);
  const int32_t r = WorkDraw(1, 100);
  std::string comment = title.empty() ? std::string(kUntitledComment)
                                      : writeComment_("你在刷抖音视频，请对这个【" + title + "】" +
                                                      platform::ui::ReadText(kPromptField));
  record.comment = comment;
  comment += platform::ui::ReadText(TailFieldOfDraw(r));
  page_.Wait(4000);
  if (!Exists(site::kEmojiButton)) return;

  const auto emoji = [] {
    return Text(site::kEmojiPrefix, WorkDraw(1, kEmojiCount), site::kEmojiSuffix);
  };
  ClickAtElement(site::kEmojiButton, 10, 6);
  ClickAtElement(emoji(), 20, 16);
  page_.Wait(10);
  page_.TypeText(comment);
  AppendLog("输入评论内容2");
  ClickAtElement(site::kEmojiButton, 20, 16);
  ClickAtElement(emoji(), 20, 16);
  page_.Wait(1000);
  ClickAtElement(site::kSendButton, 20, 16);
  ++gCommentedCount;
  record.commented = '1';
  AppendLog("模拟输入评论内容3：" + comment);
  AppendLog("清除计时器：0");
  page_.Wait(1000);
}

void AuthorPass::ClosePanels() {
  page_.Delay(100);
  if (Exists(site::kCloseCommentsIcon)) {
    AppendLog(PointText("正在 关闭评论", ClickAtElement(site::kCloseCommentsIcon, 0, 0)));
  }
  page_.Delay(100);
  if (Exists(site::kCloseAllBox)) {
    AppendLog(PointText("正在 关闭所有", ClickAtElement(site::kCloseAllBox, 0, 0)));
  }
}

ClickPoint AuthorPass::ClickAtElement(std::string_view selector, int32_t dx, int32_t dy) {
  const page::ElementPoint position =
      page_.GetElementPagePosition(selector, page_.MainFrameHandle());
  const ClickPoint at{static_cast<int32_t>(position.x), static_cast<int32_t>(position.y)};
  // An element gone since its test has no position: a click at the offset
  // from (-1, -1) would land on whatever lies in the page's corner.
  if (position.x == -1.0 && position.y == -1.0) return at;
  page_.ClickAt(at.x + dx, at.y + dy, kLeftButton);
  return at;
}

}  // namespace

bool WorkOnAuthor(WorkPage& page, const CommentWriter& writeComment) {
  return AuthorPass(page, writeComment).Run();
}

}  // namespace app
