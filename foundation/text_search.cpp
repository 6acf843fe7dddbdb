/*
 * Finds and cuts out substrings using 1-based positions, with -1 meaning not found. Byte searches
 * use std::string_view find and rfind. Character searches step through the text one character at a
 * time, taking a byte with the high bit set as the lead of a two-byte character, so no match
 * starts on a character's second byte. Case folding covers ASCII letters only. TextBetween,
 * ExtractBetween and TextAfter locate delimiters with these searches and slice with Middle or
 * AfterOccurrence, and ReplacePairs runs ReplaceOnce once per pair.
 */
#include "foundation/text_search.h"

#include <algorithm>

namespace foundation {
namespace {

int Size(std::string_view text) {
  return static_cast<int>(text.size());
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLeadByte(char c) {
  // Any byte at 0x80 or above counts as a lead byte, and the byte after it is treated as part of
  // the same character.
  return static_cast<unsigned char>(c) & 0x80;
}

bool MatchesAt(std::string_view text, int index, std::string_view sought, bool ignoreCase) {
  if (index + Size(sought) > Size(text)) return false;
  for (int k = 0; k < Size(sought); ++k) {
    char a = text[index + k], b = sought[k];
    if (a != b && !(ignoreCase && Lower(a) == Lower(b))) return false;
  }
  return true;
}

int NextCharacter(std::string_view text, int index) {
  // A lead byte in the last position gives an index one past the end, which the callers' loop
  // conditions stop at or clamp.
  return index + (IsLeadByte(text[index]) ? 2 : 1);
}

// Character search forward: the first occurrence starting at or after `start`.
int CharFind(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  start = std::max(start, 1);
  // An empty sought text gives 1 whenever start lies within the text or just past it.
  if (sought.empty()) return start <= Size(text) ? 1 : -1;
  for (int i = 0; i < Size(text); i = NextCharacter(text, i))
    if (i + 1 >= start && MatchesAt(text, i, sought, ignoreCase)) return i + 1;
  return -1;
}

// Character search backward: the last occurrence lying wholly before `start`.
int CharFindBack(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  // With "abcabc", "bc" and start 6, limit is 5, so a match must end by position 5 and the one at
  // 2 is returned, not the one at 5.
  const int limit = start < 1 ? 0 : std::min(start - 1, Size(text));  // last position it may cover
  if (sought.empty()) return limit >= 1 ? 1 : -1;
  int found = -1;
  for (int i = 0; i + Size(sought) <= limit; i = NextCharacter(text, i))
    if (MatchesAt(text, i, sought, ignoreCase)) found = i + 1;
  return found;
}

// Byte search forward: the first occurrence starting at or after `start`.
int ByteFind(std::string_view text, std::string_view sought, int start) {
  start = std::max(start, 1);
  // A start past the end gives -1 before find is called.
  if (sought.empty() || start > Size(text)) return -1;
  size_t at = text.find(sought, start - 1);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

// Byte search backward: the last occurrence lying wholly within 1 to `start`.
int ByteFindBack(std::string_view text, std::string_view sought, int start) {
  const int limit = std::min(start, Size(text));
  if (sought.empty() || limit < Size(sought)) return -1;
  // Searching from limit minus the length keeps the match inside 1..limit: "abcabc", "bc" with
  // start 5 returns 2, because the match at 5 ends at 6.
  size_t at = text.rfind(sought, limit - Size(sought));
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

// The bytes from position `from` on, at most `count`, never past the end.
std::string Middle(std::string_view text, int from, int count) {
  if (from < 1 || from > Size(text) || count <= 0) return {};
  // substr clamps count at the end, so Middle("abc", 2, 10) gives "bc".
  return std::string(text.substr(from - 1, count));
}

std::string AfterOccurrence(std::string_view text, int position, std::string_view sought) {
  if (position < 1) return {};
  // A position below 1, such as -1 for not found, gives the empty text.
  return std::string(text.substr(position - 1 + sought.size()));
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  return lower;
}

// "#引号" in code page 936.
constexpr std::string_view kQuoteName = "#\xD2\xFD\xBA\xC5";

std::string WithQuotes(std::string_view delimiter) {
  std::string out;
  for (size_t i = 0; i < delimiter.size();) {
    if (delimiter.substr(i, kQuoteName.size()) == kQuoteName) {
      out += '"';
      i += kQuoteName.size();
    } else {
      out += delimiter[i++];
    }
  }
  return out;
}

std::string ReplaceOnce(std::string_view text, std::string_view find, std::string_view replacement,
                        int count, int start, bool caseSensitive) {
  start = std::max(start, 1);
  // A count of 0 returns the text unchanged; a negative count never equals done, so every match is
  // replaced.
  if (text.empty() || find.empty() || start > Size(text) || count == 0) return std::string(text);
  // The bytes before start are copied unchanged and never searched.
  std::string out(text.substr(0, start - 1));
  int done = 0;
  int i = start - 1;
  while (i < Size(text)) {
    if (MatchesAt(text, i, find, !caseSensitive)) {
      out += replacement;
      i += Size(find);
      if (++done == count) break;
    } else {
      // Characters that do not match are copied whole, so no match is tried on a second byte; min
      // keeps a lead byte at the very end from reaching past the text.
      const int next = std::min(NextCharacter(text, i), Size(text));
      out.append(text.substr(i, next - i));
      i = next;
    }
  }
  // Copies the remainder after count replacements have been made.
  if (i < Size(text)) out.append(text.substr(i));
  return out;
}

}  // namespace

int FindText(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  // An empty text on either side gives -1 before any case folding.
  if (text.empty() || sought.empty()) return -1;
  if (start == 0) start = 1;
  if (!ignoreCase) return FindTextFrom(text, sought, start);
  // Only ASCII letters are lowered, which keeps byte lengths equal, so positions match the
  // original text.
  return FindTextFrom(LowerAscii(text), LowerAscii(sought), start);
}

int FindTextFrom(std::string_view text, std::string_view sought, int start) {
  if (text.empty()) return -1;
  return ByteFind(text, sought, start);
}

std::string ExtractBetween(std::string_view text, std::string_view left, std::string_view right,
                           int start, bool ignoreCase) {
  const std::string leftText = WithQuotes(left), rightText = WithQuotes(right);
  const int leftAt = CharFind(text, leftText, start, ignoreCase);
  if (leftAt < 0) return {};
  // The right delimiter is searched from just past the left one, so the two never share bytes.
  const int from = leftAt + Size(leftText);
  const int rightAt = CharFind(text, rightText, from, ignoreCase);
  if (rightAt < 0) return {};
  return Middle(text, from, rightAt - from);
}

std::string ReplacePairs(std::string_view text,
                         const std::vector<std::pair<std::string_view, std::string_view>>& pairs,
                         int count, int start, bool caseSensitive) {
  std::string result(text);
  // Pairs run in order on the previous result, so (a→b) followed by (b→c) turns "a" into "c".
  for (const auto& [find, replacement] : pairs)
    result = ReplaceOnce(result, find, replacement, count, start, caseSensitive);
  return result;
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        std::optional<int> start, bool textMode, bool backward, bool outermost) {
  auto find = [&](std::string_view sought, int from) {
    // Text mode always ignores ASCII case; byte mode matches exactly.
    return textMode ? CharFind(text, sought, from, true) : ByteFind(text, sought, from);
  };
  auto findBack = [&](std::string_view sought, int from) {
    return textMode ? CharFindBack(text, sought, from, true) : ByteFindBack(text, sought, from);
  };
  int leftAt, rightAt;
  if (outermost) {
    // Takes the first left from the start and the last right from the end, and ignores start; when
    // that right lies before the left's end, the count is not positive and Middle gives the empty
    // text.
    leftAt = find(left, 1);
    if (leftAt < 0) return {};
    rightAt = findBack(right, Size(text));
  } else if (backward) {
    // Finds the last right before start first, then the nearest left before that right.
    rightAt = findBack(right, start.value_or(Size(text)));
    if (rightAt < 0) return {};
    leftAt = findBack(left, rightAt - 1);
    if (leftAt < 0) return {};
  } else {
    leftAt = find(left, start.value_or(1));
    if (leftAt < 0) return {};
    // The right delimiter is searched from just past the left one.
    rightAt = find(right, leftAt + Size(left));
  }
  if (rightAt < 0) return {};
  const int from = leftAt + Size(left);
  return Middle(text, from, rightAt - from);
}

std::string TextAfter(std::string_view text, std::string_view delimiter, std::optional<int> start,
                      bool ignoreCase, bool forward) {
  const int at = forward ? CharFind(text, delimiter, start.value_or(1), ignoreCase)
                         : CharFindBack(text, delimiter, start.value_or(Size(text)), ignoreCase);
  // A missing delimiter gives -1, which AfterOccurrence turns into the empty text.
  return AfterOccurrence(text, at, delimiter);
}

}  // namespace foundation
