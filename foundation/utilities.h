// Small services several parts share: the Windows version code, a draw of
// distinct random integers, and file tests on code page 936 paths.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace foundation {

// Major version × 256 + minor version of the Windows the program assumes, or
// -1 for one it does not know.
int32_t WindowsVersionCode();

// Fills `values` with `count` distinct integers drawn from low to high (a
// partial Fisher-Yates shuffle of the range), the generator reseeded from the
// clock on every call. An empty range or a count of 0 or less leaves `values`
// as it was; a count beyond the range draws the whole range.
void RandomDistinct(std::vector<int32_t>& values, int32_t count, int32_t low, int32_t high);

// True when the path (code page 936, "\" or "/") names an existing entry that
// is not a folder. Wildcards "*" and "?" in the last name are judged by the
// first matching entry, in name order.
bool FileExists(std::string_view path);

// The same for a path in wide bytes (UTF-16LE, read up to its NUL unit).
bool FileExistsWide(std::string_view widePath);

}  // namespace foundation
