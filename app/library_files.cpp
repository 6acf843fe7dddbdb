#include "app/library_files.h"

#include <zlib.h>

#include <filesystem>
#include <new>
#include <vector>

#include "app/process_end.h"
#include "app/program_folder.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"
#include "platform/md5.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::vector<LibraryFileSpec> gLibraryFiles;

uint32_t ReadLe32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

bool EndWithBox(std::string_view text, platform::ui::MessageIcon icon) {
  EndAtStart(text, kExitFailed, icon);
  return false;
}

bool WriteNth(size_t index) {
  return index < gLibraryFiles.size() ? WriteLibraryFile(gLibraryFiles[index]) : true;
}

}  // namespace

std::string InflateLibraryImage(std::span<const uint8_t> image) {
  if (image.size() <= 7 || ReadLe32(image.data()) != kLibraryImageMagic) return {};
  uLongf capacity = uLongf{ReadLe32(image.data() + 4)} * 2;
  uLong sourceLength = image.size() - 8;
  std::string bytes;
  try {
    bytes.resize(capacity);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (uncompress2(reinterpret_cast<Bytef*>(bytes.data()), &capacity, image.data() + 8,
                  &sourceLength) != Z_OK)
    return {};
  bytes.resize(capacity);
  return bytes;
}

bool WriteLibraryFile(const LibraryFileSpec& spec) {
  const fs::path file = platform::FsPath(ProgramPath(spec.fileName));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(file, ec))) {
    // Anything in its place that is no readable file never matches, whatever
    // the digest of no bytes.
    auto bytes = platform::ReadFileBytes(file);
    if (bytes && platform::Md5Hex(*bytes) == spec.digest) return true;
    if (!fs::remove(file, ec) || ec)
      return EndWithBox(kFolderUnusableText, platform::ui::MessageIcon::kNone);
  }
  if (!platform::ReplaceFileBytes(file, InflateLibraryImage(spec.image), 0755))
    return EndWithBox(kNoRightToWriteText, platform::ui::MessageIcon::kError);
  return true;
}

void SetLibraryFiles(std::span<const LibraryFileSpec> files) {
  gLibraryFiles.assign(files.begin(), files.end());
}

bool WriteHpSocketDll() {
  return WriteNth(0);
}

bool WriteRapidJsonDll() {
  return WriteNth(1);
}

bool WriteSupportDlls() {
  return WriteHpSocketDll() && WriteRapidJsonDll();
}

}  // namespace app
