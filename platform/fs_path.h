// The file-system border: program paths are code page 936 texts, possibly
// written with "\"; the file system takes UTF-8 with "/".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path FsPath(std::string_view gbkPath);
std::string FromFsPath(const std::filesystem::path& path);  // back to code page 936

// Joins folder and name with exactly one separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder of the running program, in code page 936, without a trailing "/".
std::string ProgramFolder();

}  // namespace platform
