/*
 * Opens the library once, under call_once, from the set folder or else the program's folder; a
 * failed open leaves the handle null for every later lookup.
 */
#include "platform/library_binder.h"

#include <dlfcn.h>

#include "platform/fs_path.h"

namespace platform {

void LibraryBinder::Load() {
  std::call_once(loaded_, [this] {
    std::string folder = folder_.empty() ? ProgramFolder() : folder_;
    handle_ = dlopen(FsPath(JoinPath(folder, fileName_)).c_str(), RTLD_NOW | RTLD_LOCAL);
  });
}

bool LibraryBinder::IsAvailable() {
  Load();
  return handle_ != nullptr;
}

void* LibraryBinder::Find(const char* symbol) {
  Load();
  return handle_ ? dlsym(handle_, symbol) : nullptr;
}

}  // namespace platform
