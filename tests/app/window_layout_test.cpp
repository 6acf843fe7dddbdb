// The main window as a user reads it: every page of the real control table,
// offscreen, at the font the window uses.
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/alliance.h"
#include "app/control_names.h"
#include "app/formatting.h"
#include "app/main_window.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window.h"
#include "tests/app/qt_application.h"
#include "tests/app/server_fixture.h"

namespace app {
namespace {

using platform::ui::ControlKind;
using platform::ui::ControlSpec;
using platform::ui::Window;
using platform::ui::detail::ToQString;

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Gives the name and geometry of a widget for failure messages, such as "name at 10,20 80x24".
std::string Describe(const QWidget* widget) {
  const QRect g = widget->geometry();
  return Utf8(widget->objectName()) + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) +
         " " + std::to_string(g.width()) + "x" + std::to_string(g.height());
}

// Where a group draws its title.
QRect TitleOf(QGroupBox* group) {
  // The style works out the label's place only from an option filled from the group itself, so the
  // title and font are the group's own.
  QStyleOptionGroupBox option;
  option.initFrom(group);
  option.text = group->title();
  // Asking for both the label and the frame gives the label's rectangle as the frame draws around
  // it.
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                        group);
}

// Builds the main window from the same control table the program uses, shows it and finds its tab
// widget, so each test checks the real layout.
class WindowLayout : public apptest::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    controls_ = MainWindowControls(gSettings);
    window_ = std::make_unique<Window>(MainWindowSpec(), controls_);
    // The longest texts the program puts into its fixed labels at run time.
    window_->SetText(kStatisticsLabel,
                     StatisticsText(2147483647, 2147483647, 2147483647, 2147483647));
    // The largest int gives the longest run-time text the clock label can get.
    window_->SetText(kRunClockLabel, FormatRunTime(2147483647));
    window_->SetText(kVersionLabel, "V1.1.3");
    window_->Show();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == ToQString(kProductTitle)) top_ = widget;
    ASSERT_NE(top_, nullptr);
    tabs_ = top_->findChild<QTabWidget*>(ToQString("选择夹1"));
    ASSERT_NE(tabs_, nullptr);
    // The predicate never holds, so this just runs events for the whole span given, letting the
    // shown window get its sizes.
    apptest::PumpUntil([] { return false; }, 50);
  }
  void TearDown() override {
    window_.reset();
    ServerFixture::TearDown();
  }

  QWidget* Widget(std::string_view name) const {
    return top_->findChild<QWidget*>(ToQString(name));
  }
  QWidget* ParentWidget(const ControlSpec& spec) const {
    // A control with no parent named sits directly on the top window.
    return spec.parent.empty() ? top_ : Widget(spec.parent);
  }

  // Runs `check` once with each page shown, on the controls then visible.
  template <typename Check>
  void ForEveryPage(Check check) {
    for (int page = 0; page < tabs_->count(); ++page) {
      // Only the current page is laid out and visible, so each page is brought forward and its
      // events pumped before the check runs.
      tabs_->setCurrentIndex(page);
      apptest::PumpUntil([] { return false; }, 20);
      SCOPED_TRACE("page " + Utf8(tabs_->tabText(page)));
      check();
    }
  }

  // Kept so the tests walk the same list the window was built from.
  std::vector<ControlSpec> controls_;
  std::unique_ptr<Window> window_;
  QWidget* top_ = nullptr;
  QTabWidget* tabs_ = nullptr;
};

TEST_F(WindowLayout, NoVisibleControlCoversAnotherAndEachLiesInsideItsParent) {
  ForEveryPage([&] {
    std::map<QWidget*, std::vector<QWidget*>> visibleByParent;
    for (const ControlSpec& spec : controls_) {
      // Timers have no widget to place.
      if (spec.kind == ControlKind::kTimer) continue;
      QWidget* widget = Widget(spec.name);
      // Every other control in the table must exist under its name, with the parent the table
      // gives it.
      ASSERT_NE(widget, nullptr) << Utf8(ToQString(spec.name));
      QWidget* parent = ParentWidget(spec);
      ASSERT_EQ(widget->parentWidget(), parent) << Describe(widget);
      // A page not shown has not been given its size yet.
      if (!parent->isVisible()) continue;
      const QRect place = widget->geometry();
      // An empty rectangle cannot be contained, so for it only the top-left corner must fall
      // inside the parent: a 0x0 control at 10,10 passes if that point is inside.
      EXPECT_TRUE(place.isEmpty() ? parent->rect().contains(place.topLeft())
                                  : parent->rect().contains(place))
          << Describe(widget) << " outside " << Describe(parent);
      // Hidden or zero-sized controls cannot cover anything, so only the others are compared for
      // overlap.
      if (widget->isVisible() && !widget->geometry().isEmpty())
        visibleByParent[parent].push_back(widget);
    }
    for (const auto& [parent, siblings] : visibleByParent) {
      // Each pair of siblings is checked once, with j starting after i.
      for (size_t i = 0; i < siblings.size(); ++i)
        for (size_t j = i + 1; j < siblings.size(); ++j)
          EXPECT_FALSE(siblings[i]->geometry().intersects(siblings[j]->geometry()))
              << Describe(siblings[i]) << " and " << Describe(siblings[j]);
      // A group's title is not drawn over by what it holds.
      if (auto* group = qobject_cast<QGroupBox*>(parent)) {
        const QRect title = TitleOf(group);
        for (QWidget* child : siblings)
          EXPECT_FALSE(child->geometry().intersects(title))
              << Describe(child) << " over the title of " << Describe(group);
      }
    }
  });
}

// Whether `text` shows whole in `area` at `metrics`; `wrap` breaks lines.
::testing::AssertionResult Fits(const QFontMetrics& metrics, const QRect& area, const QString& text,
                                bool wrap) {
  // Wrapped text is measured at the area's width with a very tall box, so only its height can
  // fail; unwrapped text needs its full advance on one line. An advance of 120 in an area 100 wide
  // fails with "needs 120x…, has 100x…".
  const QRect needed =
      wrap ? metrics.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, text)
           : QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
  if (needed.width() <= area.width() && needed.height() <= area.height())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\"" << Utf8(text) << "\" needs " << needed.width() << "x" << needed.height()
         << ", has " << area.width() << "x" << area.height();
}

TEST_F(WindowLayout, EveryTextFitsItsControlAtTheFontInUse) {
  ForEveryPage([&] {
    for (const ControlSpec& spec : controls_) {
      QWidget* widget = Widget(spec.name);
      if (!widget || !widget->isVisible()) continue;
      SCOPED_TRACE(Describe(widget));
      // The widget's own font is measured, which may differ from the window's.
      const QFontMetrics metrics = widget->fontMetrics();
      QStyle* style = widget->style();
      switch (spec.kind) {
        case ControlKind::kLabel:
        case ControlKind::kLink: {
          auto* label = qobject_cast<QLabel*>(widget);
          EXPECT_TRUE(Fits(metrics, label->contentsRect(), label->text(), label->wordWrap()));
          break;
        }
        case ControlKind::kButton:
        case ControlKind::kCheckBox: {
          auto* button = qobject_cast<QAbstractButton*>(widget);
          QStyleOptionButton option;
          option.initFrom(button);
          option.text = button->text();
          // The style's contents rectangle leaves out the frame, and for a check box the
          // indicator, so the text is measured only against the room it really has.
          const QRect area = style->subElementRect(spec.kind == ControlKind::kButton
                                                       ? QStyle::SE_PushButtonContents
                                                       : QStyle::SE_CheckBoxContents,
                                                   &option, button);
          EXPECT_TRUE(Fits(metrics, area, button->text(), false));
          break;
        }
        case ControlKind::kGroupBox: {
          auto* group = qobject_cast<QGroupBox*>(widget);
          const QRect title = TitleOf(group);
          // A title that pokes out of its group is cut off, whatever its width.
          EXPECT_TRUE(group->rect().contains(title));
          EXPECT_TRUE(Fits(metrics, title, group->title(), false));
          break;
        }
        case ControlKind::kEdit: {
          auto* edit = qobject_cast<QLineEdit*>(widget);
          QStyleOptionFrame option;
          option.initFrom(edit);
          // The frame width goes into the option, because the contents rectangle the style returns
          // depends on it.
          option.lineWidth =
              edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
          // Less the two pixels a line box keeps clear on either side.
          const QRect area = style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                 .adjusted(2, 0, -2, 0);
          // At least one line of the font must fit the box's height.
          EXPECT_LE(metrics.height(), area.height());
          // A longer line scrolls, shown from its start.
          if (edit->cursorPosition() != 0) {
            EXPECT_TRUE(Fits(metrics, area, edit->text(), false));
          }
          break;
        }
        case ControlKind::kReportList: {
          // Lists scroll; their column titles show whole.
          auto* list = qobject_cast<QTreeWidget*>(widget);
          // The header margin applies on both sides of a column title.
          const int margins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin);
          for (int column = 0; column < list->columnCount(); ++column) {
            const QString title = list->headerItem()->text(column);
            EXPECT_LE(metrics.horizontalAdvance(title) + margins,
                      list->header()->sectionSize(column))
                << Utf8(title);
          }
          break;
        }
        case ControlKind::kTabs: {
          auto* tabs = qobject_cast<QTabWidget*>(widget);
          // Each tab's title must fit within the width of its own tab.
          for (int page = 0; page < tabs->count(); ++page)
            EXPECT_LE(metrics.horizontalAdvance(tabs->tabText(page)),
                      tabs->tabBar()->tabRect(page).width());
          break;
        }
        default:  // pictures, multi-line boxes (they scroll), timers
          break;
      }
    }
  });
}

// Not only through a fallback: the window's own family has the glyphs, so
// that its lines are measured in the font they are drawn in.
TEST_F(WindowLayout, TheWindowFontHasAGlyphForEveryFixedText) {
  // The window's font is checked twice over: its metrics must have each character, and so must the
  // raw font for its actual family, so a fallback font cannot hide a missing glyph.
  const QFont font = top_->font();
  const QFontMetrics metrics(font);
  const QRawFont family = QRawFont::fromFont(font);
  std::string missing;
  auto check = [&](const std::string& text) {
    // Spaces are skipped; each missing character is appended, so a failure lists all of them
    // together.
    for (char32_t c : ToQString(text).toUcs4())
      if (!QChar::isSpace(c) && !(metrics.inFontUcs4(c) && family.supportsCharacter(c)))
        missing += Utf8(QString::fromUcs4(&c, 1));
  };
  for (const ControlSpec& spec : controls_) {
    check(spec.text);
    // List and combo items are fixed texts as well, as is the help text.
    for (const std::string& item : spec.items) check(item);
  }
  check(HelpText("https://example.test/"));
  EXPECT_EQ(missing, "") << "font " << Utf8(QFontInfo(font).family());
}

TEST_F(WindowLayout, TheAllianceListShowsItsAuthorsUnderColumnTitles) {
  auto* list = top_->findChild<QTreeWidget*>(ToQString(kAllianceList));
  ASSERT_NE(list, nullptr);
  // The list must have exactly five columns, each with a visible, non-empty title.
  ASSERT_EQ(list->columnCount(), 5);
  EXPECT_FALSE(list->header()->isHidden());
  for (int column = 0; column < 5; ++column)
    EXPECT_FALSE(list->headerItem()->text(column).isEmpty()) << column;

  // A start date and an account are set so the event handler has a logged-in user to fetch the
  // list for.
  gStartDate = "2026-12-15";
  SetAccount("昵称", "S", "U9");
  // The fake server answers the list request with one author, whose long address checks the column
  // widths.
  maker_.SetAnswer(testsupport::MakerRequest::kAllianceList,
                   testsupport::HttpReply::Text(
                       200, Wire("[{\"name\":\"作者甲\",\"data\":\"https://www.douyin.test/user/"
                                 "MS4wLjABAAAAexample\",\"update_time\":\"2026-12-15 08:30:00\","
                                 "\"uid\":\"1234567890\"}]")));
  // The handler is called directly and fills the list before it returns, so one row is expected at
  // once.
  OnAllianceListEvent(*window_, kAllianceListEvent, 1);
  ASSERT_EQ(list->topLevelItemCount(), 1);
  apptest::PumpUntil([] { return false; }, 20);

  const QTreeWidgetItem* row = list->topLevelItem(0);
  EXPECT_EQ(row->text(1), QString::fromUtf16(u"作者甲"));
  EXPECT_EQ(row->text(2), QStringLiteral("https://www.douyin.test/user/MS4wLjABAAAAexample"));
  // The name shows whole and the address starts, without scrolling.
  const QRect viewport = list->viewport()->rect();
  // The name cell is the row's rectangle cut down to column 1's strip, which has to lie wholly in
  // the viewport.
  const QRect name = list->visualItemRect(row).intersected(
      QRect(list->header()->sectionViewportPosition(1), 0, list->columnWidth(1), 100000));
  EXPECT_TRUE(viewport.contains(name));
  EXPECT_LE(list->fontMetrics().horizontalAdvance(row->text(1)), list->columnWidth(1));
  // Column 2 must start at least 100 pixels before the viewport's right edge, so part of the
  // address shows.
  EXPECT_LT(list->header()->sectionViewportPosition(2) + 100, viewport.width());
}

}  // namespace
}  // namespace app
