// A stand-in program for start tests: a shell script that notes, in its own
// folder, where its standard input comes from ("stdin"), its working folder
// ("cwd") and its arguments one per line ("args", written last), then ends,
// or stays until killed when a file "stay" is in its folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace browser::testing {

inline constexpr const char* kRecordingProgram =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "readlink /proc/$$/fd/0 > \"$d/stdin\"\n"
    "pwd > \"$d/cwd\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.tmp\"\n"
    "mv \"$d/args.tmp\" \"$d/args\"\n"
    "if [ -e \"$d/stay\" ]; then exec sleep 60; fi\n";

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to a minute for the file to appear: a loaded machine may take its
// time.
inline bool WaitForFile(const std::filesystem::path& file) {
  for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return std::filesystem::exists(file);
}

}  // namespace browser::testing
