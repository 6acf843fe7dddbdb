#include "app/program_folder.h"

#include <mutex>

#include "platform/fs_path.h"

namespace app {
namespace {
std::mutex gFolderLock;
std::string gFolder;  // gFolderLock; empty: the running program's
}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard lock(gFolderLock);
    if (!gFolder.empty()) return gFolder;
  }
  return platform::ProgramFolder();
}

void SetProgramFolder(std::string folder) {
  std::lock_guard lock(gFolderLock);
  gFolder = std::move(folder);
}

std::string ProgramPath(std::string_view name) {
  return platform::JoinPath(ProgramFolder(), name);
}

}  // namespace app
