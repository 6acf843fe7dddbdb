// The program's start: from the process's first steps to the end of the
// window's message loop.
#pragma once

#include <span>
#include <string_view>

#include "app/library_files.h"

namespace app {

// What the user is told when the program ends before its window runs.
inline constexpr std::string_view kNoWindowSystemText =
    "没有图形显示：DISPLAY 和 WAYLAND_DISPLAY 都没有设置，无法打开窗口。"
    "请在图形桌面中启动本程序，或设置 DISPLAY（例如 DISPLAY=:0）。";
inline constexpr std::string_view kWindowSystemUnreachableText =
    "无法连接图形显示，窗口无法打开。请检查 DISPLAY 或 WAYLAND_DISPLAY 是否指向正在运行的桌面。";
inline constexpr std::string_view kSecondCopyText =
    "本目录中已有一个 Quorvik 在运行，同一目录只能运行一个。"
    "请使用已打开的窗口，或把程序复制到新建的目录中运行。";

// Checks that a window system is named, makes the application object
// (start-up boxes need it), works in the program's folder and locks it
// against a second copy, resets the globals, sets the code page, writes the
// library files it carries, loads the main window and runs the loop until the
// last window closes; then stops the DevTools core. kExitNormal after the
// loop, kExitFailed when it ended at start (having said why). The caller ends
// the process with the result (EndProcess).
int ProgramEntry(int argc, char** argv, std::span<const LibraryFileSpec> libraries);

}  // namespace app
