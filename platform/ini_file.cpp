#include "platform/ini_file.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_bytes.h"
#include "platform/fs_path.h"

namespace platform {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters fold; a code page 936 character (lead byte 0x81 and up) is
// compared as its two bytes, so a trail byte that happens to be a letter never
// folds.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lead = static_cast<unsigned char>(a[i]);
    if (lead >= 0x81 && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// One line of the file, without its line break.
struct Line {
  size_t begin = 0;  // offset in the content
  size_t end = 0;    // offset after the line break
  std::string_view text;
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < content.size()) {
    size_t newline = content.find('\n', at);
    size_t next = newline == std::string_view::npos ? content.size() : newline + 1;
    std::string_view text =
        content.substr(at, (newline == std::string_view::npos ? next : newline) - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back({at, next, text});
    at = next;
  }
  return lines;
}

// The name of a section header line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  size_t close = line.rfind(']');
  if (close != std::string_view::npos) line = line.substr(0, close);
  return Trim(line);
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

// A key line of a section; comments (";") and blank lines are none.
std::optional<Entry> KeyEntry(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';') return std::nullopt;
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return Entry{line, {}};
  return Entry{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Where a section lives among the lines: its header and the line after its
// last non-blank line; nothing when absent.
struct SectionSpan {
  size_t header = 0;
  size_t first = 0;  // first line after the header
  size_t end = 0;    // first line of the next section, or the end
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].text)) ++end;
    return SectionSpan{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span,
                              std::string_view key) {
  for (size_t i = span.first; i < span.end; ++i) {
    auto entry = KeyEntry(lines[i].text);
    if (entry && SameName(entry->key, key)) return i;
  }
  return std::nullopt;
}

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The program writes its files in code page 936, as Chinese Windows editors
// did; editors here save UTF-8, some with a signature (BOM). A file is read as
// its writer meant it and written back in the same form. Short code page 936
// texts often are valid UTF-8 too ("通知" is), so only a file that people edit
// is told apart by that; a file of ASCII alone is both and stays code page 936.
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

enum class Encoding { kCodePage936, kUtf8, kUtf8WithSignature };

Encoding EncodingOf(std::string_view content, IniFileKind kind) {
  if (content.starts_with(kUtf8Signature)) return Encoding::kUtf8WithSignature;
  if (kind == IniFileKind::kWrittenByProgram) return Encoding::kCodePage936;
  const bool ascii = std::all_of(content.begin(), content.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii && IsValidUtf8(content) ? Encoding::kUtf8 : Encoding::kCodePage936;
}

// The part of the content after its signature, if any.
std::string_view Body(std::string_view content, Encoding encoding) {
  return encoding == Encoding::kUtf8WithSignature ? content.substr(kUtf8Signature.size()) : content;
}

std::string ContentAsCodePage936(std::string_view content, IniFileKind kind) {
  const Encoding encoding = EncodingOf(content, kind);
  if (encoding == Encoding::kCodePage936) return std::string(content);
  return Utf8ToGbk(Body(content, encoding));
}

// Updates read, change and replace the whole file: one at a time, or two
// writers would lose each other's keys.
std::mutex gWriteLock;

}  // namespace

std::string FindIniText(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view defaultValue) {
  const std::vector<Line> lines = SplitLines(content);
  auto span = FindSection(lines, Trim(section));
  if (!span) return std::string(defaultValue);
  auto at = FindKey(lines, *span, Trim(key));
  if (!at) return std::string(defaultValue);
  return std::string(Unquote(KeyEntry(lines[*at].text)->value));
}

bool SetIniText(std::string& content, std::string_view section, std::string_view key,
                std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty()) return false;
  if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value)) return false;

  const std::vector<Line> lines = SplitLines(content);
  auto span = FindSection(lines, section);
  if (!span) {
    if (!content.empty() && content.back() != '\n') content += "\r\n";
    content.append("[").append(section).append("]\r\n");
    content.append(key).append("=").append(value).append("\r\n");
    return true;
  }
  if (auto at = FindKey(lines, *span, key)) {
    // The key keeps the spelling the file gave it.
    std::string line(KeyEntry(lines[*at].text)->key);
    line.append("=").append(value).append("\r\n");
    content.replace(lines[*at].begin, lines[*at].end - lines[*at].begin, line);
    return true;
  }
  // After the section's last non-blank line, so blank lines stay between sections.
  size_t after = span->header;
  for (size_t i = span->first; i < span->end; ++i)
    if (!Trim(lines[i].text).empty()) after = i;
  std::string line;
  size_t insertAt = lines[after].end;
  if (content[insertAt - 1] != '\n') line = "\r\n";  // the last line had no break
  line.append(key).append("=").append(value).append("\r\n");
  content.insert(insertAt, line);
  return true;
}

std::string ReadIniText(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view defaultValue, IniFileKind kind) {
  auto content = ReadFileBytes(FsPath(path));
  if (!content) return std::string(defaultValue);
  return FindIniText(ContentAsCodePage936(*content, kind), section, key, defaultValue);
}

bool WriteIniText(std::string_view path, std::string_view section, std::string_view key,
                  std::string_view value, IniFileKind kind) {
  std::lock_guard lock(gWriteLock);
  const std::filesystem::path file = FsPath(path);
  std::error_code ec;
  std::string content;
  Encoding encoding = Encoding::kCodePage936;
  if (std::filesystem::exists(file, ec)) {
    // An existing file that cannot be read is left alone rather than replaced
    // by one that lost its other lines.
    auto existing = ReadFileBytes(file);
    if (!existing) return false;
    encoding = EncodingOf(*existing, kind);
    content = std::move(*existing);
  }
  if (encoding != Encoding::kCodePage936) {
    // The key is set in UTF-8, so the other lines keep their bytes, even
    // characters code page 936 does not have.
    std::string body(Body(content, encoding));
    if (!SetIniText(body, GbkToUtf8(section), GbkToUtf8(key), GbkToUtf8(value))) return false;
    content = encoding == Encoding::kUtf8WithSignature ? std::string(kUtf8Signature) + body : body;
  } else if (!SetIniText(content, section, key, value)) {
    return false;
  }
  return ReplaceFileBytes(file, content);
}

}  // namespace platform
