/*
 * Checks that LibraryBinder reports an unloadable library and gives null for any name, and that
 * from a loaded library it finds a real function by name, returns null for an unknown one, and
 * binds a typed pointer that can be called.
 */
#include "platform/library_binder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(LibraryBinder, MissingFileGivesNullFunctions) {
  LibraryBinder binder("NoSuchLibrary.so");
  EXPECT_FALSE(binder.IsAvailable());
  EXPECT_EQ(binder.Find("anything"), nullptr);
}

TEST(LibraryBinder, FindsFunctionsOfALoadedLibrary) {
  LibraryBinder binder("libc.so.6");
  // The folder is set after construction and before the first use, and the test expects it to
  // count for the load.
  binder.SetFolder("/lib/x86_64-linux-gnu");
  ASSERT_TRUE(binder.IsAvailable());
  auto length = BindFunction<size_t(const char*)>(binder, "strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("abc"), 3u);
  EXPECT_EQ(binder.Find("no_such_function_here"), nullptr);
}

}  // namespace
}  // namespace platform
