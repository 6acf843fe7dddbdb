// The program's start: from the process's first steps to the end of the
// window's message loop.
#pragma once

#include <span>

#include "app/library_files.h"

namespace app {

// Makes the application object (start-up boxes need it), works in the
// program's folder, resets the globals, sets the code page, writes the library
// files it carries, loads the main window and runs the loop until the last
// window closes; then stops the DevTools core. 0 after the loop, 1 when the
// library files could not be put in place. The caller ends the process with
// the result (EndProcess).
int ProgramEntry(int argc, char** argv, std::span<const LibraryFileSpec> libraries);

}  // namespace app
