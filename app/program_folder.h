// The program's folder, where its settings, state files and library files live.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Absolute, code page 936, without a trailing "/": the running program's
// folder unless SetProgramFolder named another (tests use temporary ones).
std::string ProgramFolder();
void SetProgramFolder(std::string folder);

// ProgramFolder() joined with a name ("port.ini", "log/x.kuq").
std::string ProgramPath(std::string_view name);

}  // namespace app
