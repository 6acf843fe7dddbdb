// The main window: its creation, its timers, the run clock and its closing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/window.h"

namespace app {

// Builds the window from the settings, wires its handlers, runs the created
// handler and shows it. On the application's thread.
std::unique_ptr<platform::ui::Window> LoadMainWindow();

// Both tutorial links open `tutorialUrl`; a link that cannot be opened says
// so in the log.
void ConnectTutorialLinks(platform::ui::Window& window, std::string_view tutorialUrl);

// Handlers, on the window thread.
void OnWindowCreated(platform::ui::Window& window);
// The created handler's last step: the notice the update check saved at an
// earlier start becomes gNotice and, when not empty, a log line.
void LoadSavedNotice();
void OnWindowWillBeDestroyed();
void OnStatisticsTimer(platform::ui::Window& window);
void OnDateTimer();
void OnReloadTimer();

// The run clock: its thread takes the start time of the monotonic clock in
// milliseconds and updates the clock label once a second while its window
// lives.
void RunClockThread(std::uintptr_t startMs);
void RunClockLoop(int64_t startMs);

// The eight lines of the help box, each ending in CR LF.
std::string HelpText(std::string_view tutorialUrl);

}  // namespace app
