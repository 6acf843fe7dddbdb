#include "app/window_layout.h"

#include "app/alliance.h"
#include "app/control_names.h"
#include "app/launch_chain.h"

namespace app {
namespace {

using platform::ui::ControlKind;
using platform::ui::ControlSpec;

constexpr std::string_view kDefaultChromePath =
    "C:\\Users\\Administrator\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";

// The tail rows sit closer than the designed ones (38 to 407), so that the AI
// prompt, too wide to share a row with its label, gets a row of its own.
constexpr int kFirstTailRow = 8;
constexpr int kTailRowStep = 44;

class Builder {
 public:
  Builder& Add(ControlKind kind, std::string_view name, std::string_view parent,
               std::string_view text, int x, int y, int width, int height) {
    ControlSpec spec;
    spec.kind = kind;
    spec.name = name;
    spec.parent = parent;
    spec.text = text;
    spec.geometry = {x, y, width, height};
    controls_.push_back(std::move(spec));
    return *this;
  }
  // Items of the last control: tab pages or list columns.
  Builder& Items(std::vector<std::string> items) {
    controls_.back().items = std::move(items);
    return *this;
  }
  Builder& Widths(std::vector<int> widths) {
    controls_.back().widths = std::move(widths);
    return *this;
  }
  Builder& Hidden() {
    controls_.back().hidden = true;
    return *this;
  }
  std::vector<ControlSpec> Take() { return std::move(controls_); }

 private:
  std::vector<ControlSpec> controls_;
};

}  // namespace

platform::ui::WindowSpec MainWindowSpec() {
  return {std::string(kProductTitle), {50, 50, 1278, 733}};
}

std::vector<ControlSpec> MainWindowControls(const Settings& settings) {
  using K = ControlKind;
  const std::string_view url = settings.startUrl;
  Builder b;

  b.Add(K::kTabs, "选择夹1", "", "", 552, 16, 720, 592).Items({"基础", "设置", "log", "我的"});

  // Beside the tabs: the alliance list.
  b.Add(K::kLabel, "标签5", "", "当前：", 8, 15, 48, 21);
  b.Add(K::kEdit, kShownUrlField, "", url, 56, 15, 464, 21);
  b.Add(K::kReportList, kAllianceList, "", "", 8, 56, 536, 552)
      .Items({"序号", "作者", "主页地址", "更新时间", "用户ID"})
      .Widths({40, 100, 190, 120});

  // Page "基础": settings, the log and the help text, from the page's top:
  // the page is lower than the three groups' designed places need.
  b.Add(K::kGroupBox, "分组框3", "基础", "配置", 14, 8, 520, 106);
  b.Add(K::kLabel, "标签1", "分组框3", "路径：", 8, 19, 40, 21);
  b.Add(K::kEdit, kBrowserPathField, "分组框3", kDefaultChromePath, 50, 19, 464, 21);
  b.Add(K::kLabel, "标签2", "分组框3", "网址：", 8, 41, 40, 32);
  b.Add(K::kEdit, kStartUrlField, "分组框3", url, 50, 46, 464, 21);
  b.Add(K::kLabel, "标签4", "分组框3", "端口：", 8, 74, 40, 21);
  b.Add(K::kEdit, kPortField, "分组框3", "", 50, 74, 72, 21);
  b.Add(K::kCheckBox, kMobileCheck, "分组框3", "是否手机模式", 138, 72, 103, 24);
  b.Add(K::kGroupBox, "分组框2", "基础", "执行结果日志", 14, 118, 520, 440);
  b.Add(K::kMultiLineEdit, kLogBox, "分组框2", "", 3, 18, 512, 414);
  b.Add(K::kGroupBox, "分组框4", "基础", "使用教程", 544, 8, 168, 547);
  b.Add(K::kMultiLineEdit, kHelpBox, "分组框4", "", 0, 19, 168, 528);
  b.Add(K::kMultiLineEdit, "编辑框_日志1", "分组框4", "", 0, 19, 168, 528).Hidden();

  // Page "设置": the comment tails and the AI prompt.
  for (size_t i = 0; i < kTailFields.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const int y = kFirstTailRow + static_cast<int>(i) * kTailRowStep;
    b.Add(K::kLabel, "标签_尾巴" + number, "设置", " 评论随机尾巴" + number, 8, y, 96, 40);
    b.Add(K::kEdit, kTailFields[i], "设置", "", 104, y, 528, 40);
  }
  // The prompt goes on under its label, in the column of the tails.
  b.Add(K::kLabel, "标签_AI评论", "设置", "AI评论：你在刷音视频，请对这个【” ＋ 抖音标题 ＋ “】", 8,
        406, 320, 40);
  b.Add(K::kEdit, kPromptField, "设置",
        "视频做个简单的评论，字数限制5到30个汉字，精华的，神评论，正能量的，独一无二的评论。", 104,
        450, 504, 40);
  b.Add(K::kLabel, "标签10", "设置",
        "上面的内容，除了AI评论必须配置以外，其余选项可以不设置，随机尾巴，就是打点小广告，广告有风"
        "险，"
        "需谨慎。建议留空即可。这是随机取一条，如果存在的话，尾巴1比如：恭喜发财",
        8, 496, 704, 60);

  // Page "log": the work records.
  b.Add(K::kLabel, "标签11", "log", "运行记录", 16, 6, 160, 24);
  b.Add(K::kReportList, kRecordList, "log", "", 16, 32, 664, 528)
      .Items({"序号", "用户", "视频标题", "视频页地址", "评论内容", "点赞", "收藏", "评论",
              "停留时长", "同步"});

  // Page "我的": what other members did on the account.
  b.Add(K::kLabel, "标签12", "我的",
        "别人刷我的记录，非时时更新，展示的数据是启动软件前的缓存数据，具体的查看自己的账号为准",
        16, 6, 664, 24);
  b.Add(K::kReportList, kPeerList, "我的", "", 16, 32, 664, 528)
      .Items({"序号", "视频标题", "视频ID", "点赞", "收藏", "评论", "停留时长", "数量"});

  // Contacts and links, in the free column of page "设置".
  b.Add(K::kLabel, "标签13", "设置", "软件免费使用。", 640, 8, 76, 40);
  b.Add(K::kLabel, "标签14", "设置", "上热门只需一步：登录，挂机！！！", 640, 50, 76, 60);
  b.Add(K::kLabel, "标签15", "设置", "功能定制或软件建议，可访问：", 640, 112, 76, 60);
  b.Add(K::kLink, kTutorialLink1, "设置", "教程地址", 640, 174, 76, 20);
  b.Add(K::kLabel, "标签7", "设置", "QQ客服", 640, 200, 76, 20);
  b.Add(K::kPicture, "图片框1", "设置", "", 640, 222, 64, 64);
  b.Add(K::kLabel, "标签8", "设置", "微信客服", 640, 292, 76, 20);
  b.Add(K::kPicture, "图片框9", "设置", "", 640, 314, 64, 64);
  b.Add(K::kLabel, "标签9", "设置", "", 640, 384, 76, 20);
  b.Add(K::kLink, kTutorialLink2, "设置", "教程地址", 640, 408, 76, 20);
  b.Add(K::kPicture, "图片框7", "设置", "", 640, 432, 0, 0);
  b.Add(K::kLabel, "标签3", "设置", "", 640, 440, 24, 40);

  // Under the tabs: the statistics line, then the buttons that act on the
  // alliance list (below it, not over its last rows), the three steps (no
  // room for them on page "基础"), the run clock and the version.
  b.Add(K::kLabel, kStatisticsLabel, "", "", 8, 624, 1256, 32);
  b.Add(K::kButton, kRefreshPageButton, "", "刷新", 8, 679, 104, 30);
  b.Add(K::kButton, kStartButton, "", "开始执行", 120, 679, 104, 30);
  b.Add(K::kButton, kRefreshListButton, "", "刷新列表", 232, 679, 104, 30);
  b.Add(K::kGroupBox, "分组框1", "", "按钮流程控制", 352, 660, 520, 66);
  b.Add(K::kButton, kLaunchButton, "分组框1", "1.启动连接浏览器", 10, 19, 126, 30);
  b.Add(K::kButton, kControlTabButton, "分组框1", "2.取控制标签页打开网址", 168, 19, 168, 30);
  b.Add(K::kButton, kFrameOperationsButton, "分组框1", "3.取框架元素操作", 368, 19, 136, 30);
  b.Add(K::kLabel, "标签_运行时间", "", " 运行时间：", 1010, 664, 94, 32);
  b.Add(K::kLabel, kRunClockLabel, "", "000天00时00分00秒", 1104, 664, 160, 32);
  b.Add(K::kLabel, "标签_软件版本", "", "软件版本：", 1014, 700, 80, 24);
  b.Add(K::kLabel, kVersionLabel, "", "V1.1.2", 1104, 700, 88, 24);

  for (std::string_view timer : {kStatisticsTimer, kDateTimer, kSyncTimer, kReloadTimer})
    b.Add(K::kTimer, timer, "", "", 0, 0, 0, 0);

  return b.Take();
}

}  // namespace app
