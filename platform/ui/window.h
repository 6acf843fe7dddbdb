// The program's main window on Qt 6 Widgets, built from a table of controls
// and addressed by control name. Texts cross this interface in code page 936
// with CR LF line breaks; every text is shown as plain text, never as markup
// or with "&" mnemonics. All members run on the window thread; other threads
// go through UiPost / UiSend (ui_bridge.h).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

enum class ControlKind {
  kTabs,           // `items`: the page titles; a page is a parent named by its title
  kGroupBox,       // `text`: the title
  kEdit,           // one line
  kMultiLineEdit,  // read-only unless `editable`
  kCheckBox,
  kButton,
  kLabel,
  kReportList,  // `items`: the column titles
  kPicture,
  kLink,   // a label that opens its target (http or https) in the browser
  kTimer,  // no widget; starts stopped
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ControlSpec {
  ControlKind kind = ControlKind::kLabel;
  std::string name;    // also the widget's objectName (UTF-16 of it)
  std::string parent;  // empty: the window; else a control's name or a tab page's title
  std::string text;
  Geometry geometry;
  std::vector<std::string> items;
  std::vector<int> widths;  // report lists: column widths in pixels, by column
  bool hidden = false;
  bool editable = false;  // multi-line boxes only
};

struct WindowSpec {
  std::string title;
  Geometry geometry;
};

class Window {
 public:
  // Builds the window and attaches the thread bridge to it; the calling
  // thread (the application's) becomes the window thread. One window at a time.
  Window(const WindowSpec& spec, std::span<const ControlSpec> controls);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Show();
  void Close();  // as the user's close: the closing handler runs
  void SetTitle(std::string_view title);
  std::string Title() const;

  bool Has(std::string_view name) const;

  // Caption or content of any control with a text; an unknown name does nothing.
  void SetText(std::string_view name, std::string_view text);
  std::string Text(std::string_view name) const;
  // Appends to a multi-line box in one step and scrolls to the end.
  void AppendText(std::string_view name, std::string_view text);

  // Whether a control takes input (a disabled button cannot be clicked).
  void SetEnabled(std::string_view name, bool enabled);
  bool IsEnabled(std::string_view name) const;

  void SetChecked(std::string_view name, bool checked);
  bool IsChecked(std::string_view name) const;

  // Report lists.
  void ClearRows(std::string_view name);
  int AddRow(std::string_view name,
             const std::vector<std::string>& cells);  // its index, -1 if none
  void SetCell(std::string_view name, int row, int column, std::string_view text);
  std::string Cell(std::string_view name, int row, int column) const;
  int RowCount(std::string_view name) const;

  void SetLinkTarget(std::string_view name, std::string_view url);
  // Runs when a click on any link could not open its target: the target and
  // the error of the opener's start.
  void OnLinkNotOpened(std::function<void(std::string_view target, int error)> handler);

  // A period above 0 (re)starts the timer with it; 0 or less stops it.
  void SetTimerPeriod(std::string_view name, int periodMs);
  int TimerPeriod(std::string_view name) const;  // 0 while stopped

  void OnClicked(std::string_view name, std::function<void()> handler);
  void OnTimer(std::string_view name, std::function<void()> handler);
  // Runs when the window is about to close, before it is hidden.
  void OnClosing(std::function<void()> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
