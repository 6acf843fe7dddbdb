// How the program's threads reach the window. Widgets belong to the window
// thread: other threads queue work to it (UiPost), or, where they must wait for
// the window's answer, hand it over and block until it has run (UiSend).
// Workers read the window's fields through a locked mirror instead.
//
// While a window exists, its thread's waits (DelayMs, WaitWithMessages) run a
// nested event loop, so queued work, timers and clicks are handled inside a
// wait: code on the window thread must expect to be re-entered there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::ui {

class Window;
using UiTask = std::function<void(Window&)>;

// Queues `task` to the window thread. Tasks posted by one thread run in the
// order they were posted. Without a window, or when the window goes before the
// task's turn, the task is dropped.
void UiPost(UiTask task);

// Runs `task` on the window thread and returns once it has run; on the window
// thread itself it runs at once. Returns without running it when there is no
// window or the window goes first.
void UiSend(UiTask task);

// True on the thread that owns the window, while there is one.
bool IsWindowThread();

// The window, on its own thread; null on any other thread, without one, or
// once the user has closed it (platform/process_halt.h).
Window* CurrentWindow();

// Grows by one with every window made; 0 before the first. Work that serves
// one window stops when the number moves on or the window is gone or closed.
uint64_t WindowGeneration();
bool HasWindow();

// The last text of a control as the window thread knew it, from any thread:
// single-line edit boxes (typing included), labels, buttons and what was set
// on a multi-line box (not what was appended). Empty for an unknown name.
std::string ReadText(std::string_view name);
bool ReadChecked(std::string_view name);

namespace detail {
// The window's side: attach on creation and detach on destruction, both on
// the window thread; the mirror follows every change of a control's text.
void AttachWindow(Window* window);
void DetachWindow();
void MirrorText(std::string_view name, std::string_view text);
// While the window thread runs its window with the program's handlers put
// off (a reply wait that watches for the close): true, and PutOffHandler
// keeps `task` for the thread's next wait (true when kept).
bool HandlersPutOff();
bool PutOffHandler(UiTask task);
void MirrorChecked(std::string_view name, bool checked);
}  // namespace detail

}  // namespace platform::ui
