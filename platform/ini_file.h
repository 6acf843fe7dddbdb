// Settings files in the Windows profile format, with the rules the program's
// INI files were written for: section and key names compare without regard
// to ASCII case (a two-byte code page 936 character compares exactly), a
// missing file, section or key gives the default, names and values are read
// without the blanks around them and a value without one pair of enclosing
// quotes. Writing creates the file and the section when missing, replaces the
// first line of the key or adds one at the end of its section, and keeps every
// other line as it was. Texts and file bytes are code page 936; lines that
// are written end in CR LF. A file that begins with the UTF-8 signature is
// UTF-8: its texts are read as code page 936 and it is written back as UTF-8
// with the signature.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Who writes a file, which says how its bytes are read. The program writes
// its own files in code page 936 and reads them back so, even where those
// bytes happen to form UTF-8. A file that people edit is also UTF-8 when it
// holds more than ASCII and is valid UTF-8 throughout (as editors here save
// it), and is written back as UTF-8 then.
enum class IniFileKind { kWrittenByProgram, kEditedByPeople };

// The value of `key` in `section` of the file at `path` (code page 936, "\" or
// "/"), or `defaultValue` when the file, the section or the key is missing.
std::string ReadIniText(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view defaultValue = {},
                        IniFileKind kind = IniFileKind::kWrittenByProgram);

// Sets `key` in `section` to `value`. False when a name is empty, a text holds
// a line break (it would write a line of its own) or the file cannot be
// written; the file is then unchanged. The new content replaces the old one in
// a single rename, so a reader never sees half a file.
bool WriteIniText(std::string_view path, std::string_view section, std::string_view key,
                  std::string_view value, IniFileKind kind = IniFileKind::kWrittenByProgram);

// The same rules on a file's content, for callers that hold it already.
std::string FindIniText(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view defaultValue = {});
// The content after setting the key; false (content unchanged) on a refused text.
bool SetIniText(std::string& content, std::string_view section, std::string_view key,
                std::string_view value);

}  // namespace platform
