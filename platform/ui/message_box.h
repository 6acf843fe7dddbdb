// Message boxes: modal, plain text, one OK button. Called on the window thread
// (or on the application's thread before there is a window); from any other
// thread the box is handed to the window thread and the caller waits. On a
// platform that draws nowhere no box is shown (nobody could close it), nor
// once the user has closed the window.
#pragma once

#include <functional>
#include <string_view>

namespace platform::ui {

enum class MessageIcon { kNone, kInformation, kWarning, kError };

void ShowMessageBox(std::string_view text, MessageIcon icon = MessageIcon::kNone,
                    std::string_view title = {});

// Tests: while set, a box is handed to `seam` on the caller's thread instead of
// being shown.
using MessageBoxSeam = std::function<void(std::string_view text, MessageIcon icon)>;
void SetMessageBoxSeam(MessageBoxSeam seam);

}  // namespace platform::ui
