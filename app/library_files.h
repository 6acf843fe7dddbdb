// The two flat libraries the program binds at run time travel inside it and
// are written beside it at start, whenever a file is missing or differs from
// its image, so that the program's file alone is enough to run it.
//
// Stored image (integers little-endian): magic 0x033E0F0D (4 bytes), the
// inflated length (4 bytes), then a zlib stream (RFC 1950) of the whole file.
// Beside it the MD5 of the inflated bytes as 32 lower-case hex digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app {

inline constexpr uint32_t kLibraryImageMagic = 0x033E0F0D;

// The ends when the folder cannot take the files: a file that cannot be
// replaced, or one that cannot be written.
inline constexpr std::string_view kFolderUnusableText = "本目录无法运行程序,请新建目录后运行";
inline constexpr std::string_view kNoRightToWriteText = "请以管理员身份重新运行本程序";

struct LibraryFileSpec {
  std::string_view fileName;  // in the program's folder
  std::string_view digest;
  std::span<const uint8_t> image;
};

// The file's bytes; empty for a wrong magic, an image of 7 bytes or fewer, or
// a stream that does not inflate whole into twice the stored length.
std::string InflateLibraryImage(std::span<const uint8_t> image);

// Leaves a file whose digest matches untouched; otherwise deletes it and
// writes the image under a temporary name that then replaces it, so a copy
// that another process has mapped is never changed under it. A file that
// cannot be deleted or written ends the program at start (EndAtStart) with 1.
// True when the file is in place.
bool WriteLibraryFile(const LibraryFileSpec& spec);

// The libraries this program carries, HPSocket4C.so first, then RapidJSON.so.
void SetLibraryFiles(std::span<const LibraryFileSpec> files);
bool WriteHpSocketDll();
bool WriteRapidJsonDll();
// The first, then the second; a failure on the first ends before the second.
bool WriteSupportDlls();

}  // namespace app
