// Binds a shared library of the program's own by file name at its first call:
// the file is loaded from the program's folder on first use, and each function
// is looked up once. A missing file or function gives a null function, and the
// caller then gives its empty result.
#pragma once

#include <mutex>
#include <string>

namespace platform {

class LibraryBinder {
 public:
  explicit LibraryBinder(std::string fileName) : fileName_(std::move(fileName)) {}
  LibraryBinder(const LibraryBinder&) = delete;
  LibraryBinder& operator=(const LibraryBinder&) = delete;

  // The function's address, or null when the file or the function is missing.
  void* Find(const char* symbol);
  bool IsAvailable();  // the file could be loaded
  const std::string& FileName() const { return fileName_; }

  // Tests point a binder at another folder before its first call.
  void SetFolder(std::string folder) { folder_ = std::move(folder); }

 private:
  void Load();

  std::string fileName_;
  std::string folder_;  // empty: the program's folder
  std::once_flag loaded_;
  void* handle_ = nullptr;  // kept open for the process's life: callers may still run its code
};

// A function pointer of type `Fn` bound once from `binder`; null when missing.
template <typename Fn>
Fn* BindFunction(LibraryBinder& binder, const char* symbol) {
  return reinterpret_cast<Fn*>(binder.Find(symbol));
}

}  // namespace platform
