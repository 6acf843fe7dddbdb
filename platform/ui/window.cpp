/*
 * Builds the program's window in Qt from a list of control specs and lets the rest of the program
 * reach each control by name. Window::Impl owns the top widget and maps each name to its Qt object
 * and its kind; each setter and getter looks up the name and casts it, and does nothing or returns
 * empty when either step fails. Texts pass through the code page helpers and are copied into the
 * bridge's mirror for other threads. Clicks and timer ticks pass MayProceed, and during a reply
 * wait of the window thread they are put off to its next wait.
 */
#include "platform/ui/window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/detached_start.h"
#include "platform/process_halt.h"
#include "platform/ui/program_font.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/ui_bridge.h"

namespace platform::ui {
namespace {

using detail::FromPlainCaption;
using detail::FromQLines;
using detail::FromQString;
using detail::PlainCaption;
using detail::ToQLines;
using detail::ToQString;

class TopWindow : public QWidget {
 public:
  std::function<void()> closing;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // A close seen during a reply wait of this thread takes effect at once,
    // but its handler does not run beneath that wait, whose sender it might
    // wait for; the program's end does what it would have done.
    if (closing && !detail::HandlersPutOff()) closing();
    // The close is accepted in every case, so the window goes even when no handler ran.
    event->accept();
  }
};

// A text the program puts into a line box reads from its start, where a
// path, an address or a prompt says the most, when it is longer than the box.
void SetLineText(QLineEdit& edit, const QString& text) {
  edit.setText(text);
  // Without this the cursor would stay at the end that setText leaves it at, and a long text would
  // show its tail.
  edit.setCursorPosition(0);
}

// Opens a web address as the desktop does, through xdg-open: 0, or the error
// of its start. Neither it nor a browser it starts, which may run long after
// us, gets anything of ours, not even our output, so no pipe or terminal of
// ours stays held by it. There is no other opener: the toolkit's own would
// hand on every descriptor we hold.
int OpenWebAddress(const QUrl& url) {
  // The encoded form is percent-encoded, so the address goes to xdg-open as one argv entry.
  std::string address = url.toEncoded().toStdString();
  char program[] = "xdg-open";
  char* argv[] = {program, address.data(), nullptr};
  pid_t pid = 0;
  const int error = StartDetached(program, argv, {}, {-1, -1, -1, -1}, &pid, /*searchPath=*/true);
  // Only a child that actually started is handed to ReapWhenEnded.
  if (error == 0) ReapWhenEnded(pid);
  return error;
}

// A link shows its caption as plain text and opens its target only for the
// web: a target from a settings file must not start other programs.
class LinkLabel : public QLabel {
 public:
  explicit LinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 238));
    setPalette(colours);
  }
  void SetTarget(const QString& target) { target_ = target; }
  // Told the target and the error when a click could not open it.
  std::function<void(const QString& target, int error)> notOpened;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // StrictMode makes a malformed target invalid, so nothing opens. The scheme is lower-cased
    // first, so "HTTPS" also passes.
    const QUrl url(target_, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (event->button() == Qt::LeftButton && url.isValid() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
      // notOpened hears only of a web address whose start failed; an invalid or non-web target is
      // ignored without a word.
      if (const int error = OpenWebAddress(url); error != 0 && notOpened) notOpened(target_, error);
    }
    // The base handler runs after every release, whatever the click did.
    QLabel::mouseReleaseEvent(event);
  }

 private:
  QString target_;
};

}  // namespace

struct Window::Impl {
  std::unique_ptr<TopWindow> top;
  // Tab pages sit here under their titles, in the same map as control names, so a page title and a
  // control name share one namespace.
  std::map<std::string, QObject*, std::less<>> objects;  // controls and tab pages
  std::map<std::string, ControlKind, std::less<>> kinds;
  std::map<std::string, std::vector<std::function<void()>>, std::less<>> timerHandlers;
  // Names of timers whose tick is already put off; further ticks during the same reply wait add
  // nothing.
  std::set<std::string, std::less<>> ticksPutOff;

  template <typename T>
  T* Find(std::string_view name) const {
    auto it = objects.find(name);
    // A name that belongs to another widget type gives null, which each caller treats as no such
    // control.
    return it == objects.end() ? nullptr : dynamic_cast<T*>(it->second);
  }
  void RunTimer(const std::string& name) {
    if (!MayProceed()) return;
    auto it = timerHandlers.find(name);
    if (it == timerHandlers.end()) return;
    // The loop runs over a copy, so a handler that calls OnTimer for this timer does not disturb
    // the iteration.
    for (const auto& handler : std::vector(it->second)) handler();
  }
  std::optional<ControlKind> KindOf(std::string_view name) const {
    auto it = kinds.find(name);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
  }

  QWidget* ParentOf(const ControlSpec& spec) const {
    // An empty parent name, or one not found, places the control on the top window.
    if (spec.parent.empty()) return top.get();
    if (auto* parent = Find<QWidget>(spec.parent)) return parent;
    return top.get();
  }

  void Add(const ControlSpec& spec);
};

void Window::Impl::Add(const ControlSpec& spec) {
  // A local copy, so the lambdas below can capture the name by value.
  const std::string name = spec.name;
  QWidget* parent = ParentOf(spec);
  QWidget* widget = nullptr;
  switch (spec.kind) {
    case ControlKind::kTabs: {
      auto* tabs = new QTabWidget(parent);
      for (const std::string& title : spec.items) {
        auto* page = new QWidget;
        page->setObjectName(ToQString(title));
        tabs->addTab(page, PlainCaption(title));
        // A later page or control with the same title replaces the earlier entry.
        objects[title] = page;
      }
      widget = tabs;
      break;
    }
    case ControlKind::kGroupBox:
      widget = new QGroupBox(PlainCaption(spec.text), parent);
      // A group laid over another hides it rather than mixing their frames.
      widget->setAutoFillBackground(true);
      break;
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(parent);
      SetLineText(*edit, ToQString(spec.text));
      // Each change, typed or set by SetText, is mirrored, so ReadText follows the box as it
      // changes.
      QObject::connect(edit, &QLineEdit::textChanged, edit, [name](const QString& text) {
        detail::MirrorText(name, FromQString(text));
      });
      widget = edit;
      break;
    }
    case ControlKind::kMultiLineEdit: {
      auto* edit = new QPlainTextEdit(parent);
      // This box has no change mirror, so its mirror entry holds only the text set at creation or
      // by SetText.
      edit->setPlainText(ToQLines(spec.text));
      edit->setReadOnly(!spec.editable);
      edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      widget = edit;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(PlainCaption(spec.text), parent);
      QObject::connect(box, &QCheckBox::toggled, box,
                       [name](bool checked) { detail::MirrorChecked(name, checked); });
      // Seeds the mirror with the unchecked state a new box starts in.
      detail::MirrorChecked(name, false);
      widget = box;
      break;
    }
    case ControlKind::kButton:
      widget = new QPushButton(PlainCaption(spec.text), parent);
      break;
    case ControlKind::kLabel:
    case ControlKind::kPicture: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(spec.kind == ControlKind::kLabel);
      label->setText(ToQString(spec.text));
      widget = label;
      break;
    }
    case ControlKind::kLink: {
      auto* link = new LinkLabel(parent);
      link->setText(ToQString(spec.text));
      widget = link;
      break;
    }
    case ControlKind::kReportList: {
      auto* list = new QTreeWidget(parent);
      list->setRootIsDecorated(false);
      list->setUniformRowHeights(true);
      list->setAlternatingRowColors(true);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      QStringList columns;
      for (const std::string& column : spec.items) columns << ToQString(column);
      // There is at least one column even with no titles, so a row still has cell 0; the header is
      // then hidden.
      list->setColumnCount(std::max<int>(1, static_cast<int>(columns.size())));
      list->setHeaderLabels(columns);
      if (columns.isEmpty()) list->header()->hide();
      for (size_t i = 0; i < spec.widths.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), spec.widths[i]);
      widget = list;
      break;
    }
    case ControlKind::kTimer: {
      // Parented to the top window, so it goes with it. It has no geometry or mirror text, hence
      // the early return below.
      auto* timer = new QTimer(top.get());
      timer->setObjectName(ToQString(name));
      QObject::connect(timer, &QTimer::timeout, timer, [this, name] {
        if (!detail::HandlersPutOff()) {
          RunTimer(name);
          return;
        }
        // A tick during a reply wait of this thread runs at its next wait;
        // ticks meanwhile come to one, as they would for a thread held there.
        if (ticksPutOff.insert(name).second) {
          // The name leaves ticksPutOff before the handlers run, so a tick during a wait inside
          // those handlers can be put off again.
          detail::PutOffHandler([this, name](Window&) {
            ticksPutOff.erase(name);
            RunTimer(name);
          });
        }
      });
      objects[name] = timer;
      kinds[name] = spec.kind;
      // kinds is set, so Has reports the timer even though it is not a widget.
      return;
    }
  }
  widget->setObjectName(ToQString(name));
  const Geometry& g = spec.geometry;
  widget->setGeometry(g.x, g.y, g.width, g.height);
  if (spec.hidden) widget->hide();
  objects[name] = widget;
  kinds[name] = spec.kind;
  // Each widget control starts with its spec text in the mirror, so ReadText answers before any
  // change.
  detail::MirrorText(name, spec.text);
}

Window::Window(const WindowSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>()) {
  // Attached before any control is made, because AttachWindow clears the mirror, which the
  // controls then fill.
  detail::AttachWindow(this);
  impl_->top = std::make_unique<TopWindow>();
  impl_->top->setWindowTitle(ToQString(spec.title));
  impl_->top->setObjectName(ToQString(spec.title));
  // Set on the top window, so the controls below inherit the program font.
  impl_->top->setFont(detail::ProgramFont());
  const Geometry& g = spec.geometry;
  impl_->top->setGeometry(g.x, g.y, g.width, g.height);
  for (const ControlSpec& control : controls) impl_->Add(control);
}

Window::~Window() {
  // Queued work must not reach a window that is half gone.
  detail::DetachWindow();
  // The top widget goes after the detach, and takes its children, timers included, with it.
  impl_->top.reset();
}

void Window::Show() {
  impl_->top->show();
}

void Window::Close() {
  // This goes through closeEvent, so the closing handler runs here too, unless handlers are put
  // off.
  impl_->top->close();
}

void Window::SetTitle(std::string_view title) {
  impl_->top->setWindowTitle(ToQString(title));
}

std::string Window::Title() const {
  return FromQString(impl_->top->windowTitle());
}

bool Window::Has(std::string_view name) const {
  // This looks at kinds, not objects, so tab page titles do not count.
  return impl_->kinds.count(name) != 0;
}

void Window::SetText(std::string_view name, std::string_view text) {
  const auto kind = impl_->KindOf(name);
  // Unknown names and kinds with no text (tabs, lists, timers) change nothing and leave the mirror
  // as it was.
  if (!kind) return;
  switch (*kind) {
    case ControlKind::kEdit:
      if (auto* edit = impl_->Find<QLineEdit>(name)) SetLineText(*edit, ToQString(text));
      break;
    case ControlKind::kMultiLineEdit:
      if (auto* edit = impl_->Find<QPlainTextEdit>(name)) edit->setPlainText(ToQLines(text));
      break;
    case ControlKind::kLabel:
    case ControlKind::kPicture:
    case ControlKind::kLink:
      if (auto* label = impl_->Find<QLabel>(name)) label->setText(ToQString(text));
      break;
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
      if (auto* button = impl_->Find<QAbstractButton>(name)) button->setText(PlainCaption(text));
      break;
    case ControlKind::kGroupBox:
      if (auto* group = impl_->Find<QGroupBox>(name)) group->setTitle(PlainCaption(text));
      break;
    default:
      return;
  }
  // The mirror gets the caller's bytes, not a copy converted back from Qt.
  detail::MirrorText(name, text);
}

std::string Window::Text(std::string_view name) const {
  const auto kind = impl_->KindOf(name);
  if (!kind) return {};
  switch (*kind) {
    case ControlKind::kEdit:
      if (auto* edit = impl_->Find<QLineEdit>(name)) return FromQString(edit->text());
      break;
    case ControlKind::kMultiLineEdit:
      // FromQLines turns the box's LF breaks back into CR LF.
      if (auto* edit = impl_->Find<QPlainTextEdit>(name)) return FromQLines(edit->toPlainText());
      break;
    case ControlKind::kLabel:
    case ControlKind::kPicture:
    case ControlKind::kLink:
      if (auto* label = impl_->Find<QLabel>(name)) return FromQString(label->text());
      break;
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
      if (auto* button = impl_->Find<QAbstractButton>(name))
        return FromPlainCaption(button->text());
      break;
    case ControlKind::kGroupBox:
      if (auto* group = impl_->Find<QGroupBox>(name)) return FromPlainCaption(group->title());
      break;
    default:
      break;
  }
  return {};
}

void Window::AppendText(std::string_view name, std::string_view text) {
  auto* edit = impl_->Find<QPlainTextEdit>(name);
  if (!edit) return;
  // A cursor of its own on the document leaves the user's cursor and selection where they were.
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  // Appended text never reaches the mirror.
  cursor.insertText(ToQLines(text));
  edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

void Window::SetEnabled(std::string_view name, bool enabled) {
  // Tab pages are QWidgets too, so they can be disabled by title; a timer is not a widget and is
  // not found.
  if (auto* widget = impl_->Find<QWidget>(name)) widget->setEnabled(enabled);
}

bool Window::IsEnabled(std::string_view name) const {
  auto* widget = impl_->Find<QWidget>(name);
  return widget && widget->isEnabled();
}

void Window::SetChecked(std::string_view name, bool checked) {
  if (auto* box = impl_->Find<QCheckBox>(name)) box->setChecked(checked);
}

bool Window::IsChecked(std::string_view name) const {
  auto* box = impl_->Find<QCheckBox>(name);
  return box && box->isChecked();
}

void Window::ClearRows(std::string_view name) {
  if (auto* list = impl_->Find<QTreeWidget>(name)) list->clear();
}

int Window::AddRow(std::string_view name, const std::vector<std::string>& cells) {
  auto* list = impl_->Find<QTreeWidget>(name);
  if (!list) return -1;
  auto* item = new QTreeWidgetItem(list);
  for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), ToQString(cells[i]));
  return list->indexOfTopLevelItem(item);
}

void Window::SetCell(std::string_view name, int row, int column, std::string_view text) {
  auto* list = impl_->Find<QTreeWidget>(name);
  if (!list) return;
  // An out-of-range row gives a null item, and nothing changes.
  if (auto* item = list->topLevelItem(row)) item->setText(column, ToQString(text));
}

std::string Window::Cell(std::string_view name, int row, int column) const {
  auto* list = impl_->Find<QTreeWidget>(name);
  if (!list) return {};
  auto* item = list->topLevelItem(row);
  return item ? FromQString(item->text(column)) : std::string();
}

int Window::RowCount(std::string_view name) const {
  auto* list = impl_->Find<QTreeWidget>(name);
  return list ? list->topLevelItemCount() : 0;
}

void Window::SetLinkTarget(std::string_view name, std::string_view url) {
  if (auto* link = impl_->Find<LinkLabel>(name)) link->SetTarget(ToQString(url));
}

void Window::SetTimerPeriod(std::string_view name, int periodMs) {
  auto* timer = impl_->Find<QTimer>(name);
  if (!timer) return;
  // A period of zero or less stops the timer; start with a period restarts the count from zero.
  if (periodMs > 0)
    timer->start(periodMs);
  else
    timer->stop();
}

int Window::TimerPeriod(std::string_view name) const {
  auto* timer = impl_->Find<QTimer>(name);
  // A stopped timer reports 0, whatever interval it last had.
  return timer && timer->isActive() ? timer->interval() : 0;
}

void Window::OnClicked(std::string_view name, std::function<void()> handler) {
  if (auto* button = impl_->Find<QAbstractButton>(name))
    QObject::connect(button, &QAbstractButton::clicked, button, [handler = std::move(handler)] {
      const auto click = [handler] {
        // MayProceed is checked when the click actually runs, which for a put-off click is the
        // later wait.
        if (MayProceed()) handler();
      };
      // A click during a reply wait of this thread runs at its next wait.
      if (!detail::PutOffHandler([click](Window&) { click(); })) click();
    });
}

void Window::OnTimer(std::string_view name, std::function<void()> handler) {
  // A name that is not a timer drops the handler.
  if (impl_->Find<QTimer>(name))
    impl_->timerHandlers[std::string(name)].push_back(std::move(handler));
}

void Window::OnLinkNotOpened(std::function<void(std::string_view target, int error)> handler) {
  // Only links that exist now get the handler, and a later call replaces it on each of them.
  for (const auto& [name, kind] : impl_->kinds) {
    if (kind != ControlKind::kLink) continue;
    if (auto* link = impl_->Find<LinkLabel>(name))
      link->notOpened = [handler](const QString& target, int error) {
        handler(FromQString(target), error);
      };
  }
}

void Window::OnClosing(std::function<void()> handler) {
  // A second call replaces the first handler.
  impl_->top->closing = std::move(handler);
}

}  // namespace platform::ui
