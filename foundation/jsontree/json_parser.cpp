/*
 * Parses UTF-16 JSON text into an existing root node in one left-to-right pass, without recursion.
 * Run walks the text and hands each brace or bracket to Open and any other unit to ScanToken. A
 * stack of entries records each open container and what it expects next: a key, a value, or the
 * comma after a closed child. ScanItem and ScanMember each consume one element or member up to its
 * comma or closing bracket and build its node through ReadTokenValue and SetTokenValue. The key
 * read by ScanMember stays pending in keyStart_ and keyLength_, so Open can use it for a nested
 * container. Keys may be unquoted, strings may use single quotes, and any error inside Run empties
 * the root.
 */
#include "foundation/jsontree/json_parser.h"

#include <algorithm>
#include <vector>

#include "foundation/jsontree/number_text.h"

namespace foundation {
namespace {

constexpr int32_t kExpectKey = 1;    // an object waits for its next key
constexpr int32_t kExpectValue = 2;  // an array, or an object after a key and colon
// Without this state, the comma after a nested container would reach ScanMember as a member with
// no key and no value, which is a bad token.
constexpr int32_t kChildClosed = 3;  // a nested container has just closed

bool IsBlank(char16_t unit) {
  // Only these four units separate tokens; other control units count as token text.
  return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ';
}

bool IsQuote(char16_t unit) {
  // A string ends only at the same kind of quote that opened it.
  return unit == u'"' || unit == u'\'';
}

int HexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// The value a token stands for.
struct TokenValue {
  JsonKind kind = JsonKind::kNull;
  std::u16string text;  // the string's units, or the literal of a scalar
};

// Unescaping runs while the quotes are still in place, and they are cut off afterwards. A token
// that opens with a quote but does not end with the same one is no value.
bool ReadTokenValue(std::u16string token, bool decode, TokenValue* value) {
  if (!token.empty() && IsQuote(token.front())) {
    char16_t quote = token.front();
    if (token.size() < 2 || token.back() != quote) return false;
    UnescapeInPlace(token, decode);
    if (token.size() < 2) return false;
    value->kind = JsonKind::kString;
    value->text = token.substr(1, token.size() - 2);
    return true;
  }
  // ClassifyToken's codes are the JsonKind values of Null, Double, Int64 and Bool; -1 means no
  // value.
  switch (ClassifyToken(token)) {
    case 0:
      value->kind = JsonKind::kNull;
      break;
    case 1:
      value->kind = JsonKind::kDouble;
      break;
    case 2:
      value->kind = JsonKind::kInt64;
      break;
    case 3:
      value->kind = JsonKind::kBool;
      break;
    default:
      return false;
  }
  value->text = std::move(token);
  return true;
}

// Gives `node` the token's value, keeping the token as the literal.
bool SetTokenValue(JsonNode* node, const TokenValue& value) {
  switch (value.kind) {
    case JsonKind::kString:
      return SetNodeStringSpan(node, value.text.data(), static_cast<int32_t>(value.text.size()));
    case JsonKind::kBool:
      // Only true and false are classified as Bool, so their first unit tells them apart.
      return SetNodeBool(node, value.text.front() == u't');
    case JsonKind::kDouble:
      // The token is passed on as the literal, so 1.50 keeps its written form.
      return SetNodeDouble(node, ReadDouble(value.text), value.text);
    case JsonKind::kInt64:
      return SetNodeInt64(node, ReadInt64(value.text), value.text);
    default:
      return SetNodeNull(node);
  }
}

JsonNode* NewTokenNode(const TokenValue& value) {
  JsonNode* node = NewNullNode();
  if (node) SetTokenValue(node, value);
  return node;
}

class Parser {
 public:
  Parser(JsonNode* root, std::u16string_view text, bool decode, bool containersOnly)
      : root_(root), text_(text), decode_(decode), containersOnly_(containersOnly) {}

  int32_t Run(int32_t* errorPosition) {
    stack_.reserve(1024);
    // EmptyNode keeps the root's kind, so an Object root keeps an empty map that Open reuses.
    EmptyNode(root_);
    const size_t length = text_.size();
    int32_t result = kParseOk;
    size_t position = 0;
    // The bound includes length, where At answers 0, which is skipped like white space. Each
    // handler leaves position on the last unit it used, and the ++ steps past it.
    for (; position <= length; ++position) {
      char16_t unit = At(position);
      if (unit == 0 || IsBlank(unit)) continue;
      if (unit == u'{') {
        result = Open(JsonKind::kObject);
      } else if (unit == u'[') {
        result = Open(JsonKind::kArray);
      } else {
        result = ScanToken(position);
      }
      // A scalar root was the whole text, so nothing is left to read.
      if (result != kParseOk || scalarRead_) break;
    }
    if (result != kParseOk) return Fail(result, position, errorPosition);
    // An unclosed container is reported one past the end: a text of length 5 gives position 6.
    if (!stack_.empty()) return Fail(kParseUnclosed, length + 1, errorPosition);
    return kParseOk;
  }

 private:
  struct Entry {
    JsonNode* node;
    int32_t state;
  };

  char16_t At(size_t position) const { return position < text_.size() ? text_[position] : 0; }

  int32_t Fail(int32_t result, size_t position, int32_t* errorPosition) {
    EmptyNode(root_);  // releases whatever the failed parse had linked in
    if (errorPosition) *errorPosition = static_cast<int32_t>(position);
    return result;
  }

  // Units a backslash escape spans from `position`, never past the text's end.
  // A "u" without four hex digits is an ordinary two-unit escape, so a bad
  // "\u" cannot swallow the quote or bracket behind it.
  size_t EscapeLength(size_t position) const {
    size_t length = 2;
    if (At(position + 1) == u'u') {
      length = 6;
      for (size_t i = 2; i < 6; ++i) {
        if (HexValue(At(position + i)) < 0) length = 2;
      }
    }
    return std::min(length, text_.size() - position);
  }

  std::u16string PendingKey() const {
    // For a quoted key, keyStart_ is just past the opening quote and keyLength_ stops before the
    // closing one, so the key excludes its quotes.
    std::u16string key(text_.substr(static_cast<size_t>(keyStart_), keyLength_));
    UnescapeInPlace(key, decode_);
    return key;
  }

  int32_t Open(JsonKind kind) {
    const int32_t state = kind == JsonKind::kObject ? kExpectKey : kExpectValue;
    if (stack_.empty()) {
      // The root itself opens; an Object root keeps its members, so a second
      // top-level object continues the first.
      bool made = kind == JsonKind::kObject ? MakeObject(root_) : MakeArray(root_);
      if (!made) return kParseNoMemory;
      stack_.push_back({root_, state});
      return kParseOk;
    }
    Entry top = stack_.back();
    // In an array the state is kExpectValue except just after a closed child, so [[1][2]] is
    // misplaced here. In an object the state is kExpectValue only after a colon.
    if (top.state != kExpectValue) return kParseMisplaced;
    bool inArray = top.node->kind == JsonKind::kArray;
    // A nested container in an object needs the key that ScanMember read before the colon.
    if (!inArray && (keyStart_ < 0 || keyLength_ == 0 || keyHasGap_)) return kParseMisplaced;
    JsonNode* node = kind == JsonKind::kObject ? NewObjectNode() : NewArrayNode();
    if (!node) return kParseNoMemory;
    bool stored =
        inArray ? ArrayAppendChild(top.node, node) : ObjectSetMember(top.node, PendingKey(), node);
    if (!stored) {
      // The container did not take the new node's reference, so it is released here.
      ReleaseNode(node);
      return kParseNoMemory;
    }
    stack_.push_back({node, state});
    return kParseOk;
  }

  int32_t ScanToken(size_t& position) {
    if (stack_.empty()) return ScanScalarRoot(position);
    if (stack_.back().node->kind == JsonKind::kArray) return ScanItem(position);
    return ScanMember(position);
  }

  int32_t ScanScalarRoot(size_t& position) {
    // With containersOnly, top-level scalar units are ignored one by one, so abc{"k":1} parses as
    // {"k":1}.
    if (containersOnly_) return kParseOk;
    // The whole text is the token, surrounding white space included.
    TokenValue value;
    // Surrounding white space stays in the token. " 12 " still classifies as a number, because
    // IsNumberText skips units up to 32, but " true " and a quoted string with spaces around it
    // are no value.
    if (!ReadTokenValue(std::u16string(text_), decode_, &value)) {
      position = 0;
      return kParseBadToken;
    }
    if (!SetTokenValue(root_, value)) return kParseNoMemory;
    scalarRead_ = true;
    return kParseOk;
  }

  int32_t ScanItem(size_t& position) {
    JsonNode* array = stack_.back().node;
    // After a nested container closes, one comma may follow; it is consumed here, and the array
    // waits for its next value.
    if (stack_.back().state == kChildClosed) {
      stack_.back().state = kExpectValue;
      if (At(position) == u',') return kParseOk;
    }
    const size_t length = text_.size();
    size_t start = position;
    size_t count = 0;
    char16_t quote = 0;
    bool gap = false;       // white space after some of the token's units
    bool innerGap = false;  // ... followed by more units
    size_t at = position;
    for (; at < length; ++at) {
      char16_t unit = text_[at];
      // White space before the first unit moves start; white space after a unit is only a gap
      // until another unit follows.
      if (!quote && IsBlank(unit)) {
        if (count == 0) {
          start = at + 1;
        } else {
          gap = true;
        }
        continue;
      }
      // An escape is taken whole, even outside quotes, so an escaped quote or bracket never ends
      // the token.
      if (unit == u'\\') {
        size_t span = EscapeLength(at);
        count += span;
        at += span - 1;
        innerGap |= gap;
        continue;
      }
      // Inside quotes, brackets and commas are plain units; only the matching quote closes the
      // string.
      if (quote) {
        if (unit == quote) quote = 0;
        ++count;
        continue;
      }
      if (IsQuote(unit)) {
        quote = unit;
        ++count;
        innerGap |= gap;
        continue;
      }
      if (unit == u'{' || unit == u'[') {
        if (count == 0) {
          position = at;
          return Open(unit == u'{' ? JsonKind::kObject : JsonKind::kArray);
        }
        position = start;
        return kParseBadToken;
      }
      if (unit == u']') {
        // The array is popped before its last element is stored; array still points to it.
        stack_.pop_back();
        if (!stack_.empty()) stack_.back().state = kChildClosed;
        if (count == 0) {
          position = at;
          return kParseOk;  // an empty array, or a comma before the bracket
        }
        break;
      }
      if (unit == u',') break;
      ++count;
      innerGap |= gap;
    }
    position = at;  // on the comma or bracket, which the main loop steps past
    if (quote) {
      position = start;
      return kParseOpenString;
    }
    // Commas with nothing between them add no element: [1,,2] parses as [1,2] and [1,] as [1].
    if (count == 0) return kParseOk;  // an empty element is skipped
    TokenValue value;
    // White space between the units of a token makes it no value ([1 2]).
    if (innerGap || !ReadTokenValue(std::u16string(text_.substr(start, count)), decode_, &value)) {
      position = start;
      return kParseBadToken;
    }
    // Example: [1, 2] stores Int64 1 at the comma and Int64 2 at the bracket, each with its token
    // as literal.
    JsonNode* node = NewTokenNode(value);
    if (!node || !ArrayAppendChild(array, node)) {
      ReleaseNode(node);
      position = start;
      return kParseNoMemory;
    }
    return kParseOk;
  }

  int32_t ScanMember(size_t& position) {
    const size_t objectIndex = stack_.size() - 1;
    JsonNode* object = stack_.back().node;
    if (stack_.back().state == kChildClosed) {
      stack_.back().state = kExpectKey;
      if (At(position) == u',') return kParseOk;
    }
    if (stack_.back().state != kExpectKey) return kParseMisplaced;

    const size_t length = text_.size();
    // keyStart_ and keyLength_ are members so that Open can still read the key when the value
    // turns out to be a container.
    keyStart_ = static_cast<int64_t>(position);
    keyLength_ = 0;
    keyHasGap_ = false;
    bool keyClosed = false;
    bool colon = false;
    size_t valueStart = 0;
    size_t valueLength = 0;
    char16_t quote = 0;
    bool gap = false;
    bool valueHasGap = false;
    bool endedWithBrace = false;
    size_t at = position;
    for (; at < length; ++at) {
      char16_t unit = text_[at];
      if (!quote && IsBlank(unit)) {
        // White space before the key's first unit, or before the value's first unit after the
        // colon, only moves the start; anywhere else it is a gap.
        if (!colon && keyLength_ == 0) {
          keyStart_ = static_cast<int64_t>(at + 1);
        } else if (colon && valueLength == 0) {
          valueStart = at + 1;
        } else {
          gap = true;
        }
        continue;
      }
      if (unit == u'\\') {
        // A closed quoted key may be followed only by white space and the colon.
        if (!quote && !colon && keyClosed) {
          position = at;  // text between a quoted key and its colon
          return kParseMisplaced;
        }
        size_t span = EscapeLength(at);
        (colon ? valueLength : keyLength_) += span;
        at += span - 1;
        (colon ? valueHasGap : keyHasGap_) |= gap;
        continue;
      }
      if (quote) {
        if (unit == quote) {
          quote = 0;
          if (!colon) {
            keyClosed = true;  // the closing quote is not part of the key
            continue;
          }
        }
        // The value's closing quote is counted, because ReadTokenValue needs both quotes.
        ++(colon ? valueLength : keyLength_);
        continue;
      }
      if (IsQuote(unit)) {
        quote = unit;
        if (colon) {
          ++valueLength;
          valueHasGap |= gap;
        } else if (keyLength_ > 0) {
          position = at + 1;  // a second key
          return kParseMisplaced;
        } else {
          keyStart_ = static_cast<int64_t>(at + 1);
        }
        continue;
      }
      // Only the first colon splits key from value; later colons count as value units.
      if (unit == u':' && !colon) {
        if (keyLength_ == 0) {
          position = at;
          return kParseMisplaced;
        }
        colon = true;
        gap = false;
        valueStart = at + 1;
        valueLength = 0;
        // The object now waits for a value, which lets Open accept a container opened next.
        stack_[objectIndex].state = kExpectValue;
        continue;
      }
      if (unit == u'{' || unit == u'[') {
        // A bracket after value units, as in {"a":x[1]}, makes a bad token.
        if (valueLength == 0) {
          position = at;
          return Open(unit == u'{' ? JsonKind::kObject : JsonKind::kArray);
        }
        position = valueStart;
        return kParseBadToken;
      }
      if (unit == u'}') {
        // The object is popped before its last member is stored; object still points to it.
        stack_.pop_back();
        if (!stack_.empty()) stack_.back().state = kChildClosed;
        endedWithBrace = true;
        if (keyLength_ == 0) {
          position = at;
          return kParseOk;  // an empty object, or a comma before the brace
        }
        break;
      }
      if (unit == u',') break;
      if (!colon && keyClosed) {
        position = at;  // text between a quoted key and its colon
        return kParseMisplaced;
      }
      ++(colon ? valueLength : keyLength_);
      (colon ? valueHasGap : keyHasGap_) |= gap;
    }
    position = at;
    if (valueLength > 0 && keyLength_ == 0) {
      position = static_cast<size_t>(keyStart_);
      return kParseMisplaced;
    }
    // A key without a value, as in {"a"} or {"a":}, is a bad token; without a colon the reported
    // position is 0.
    if (keyLength_ > 0 && valueLength == 0) {
      position = colon ? valueStart : 0;
      return kParseBadToken;
    }
    if (quote) {
      position = keyLength_ > 0 ? static_cast<size_t>(keyStart_) : valueStart;
      return kParseOpenString;
    }
    // After a brace the object's entry is already popped, and objectIndex may be past the stack's
    // end. Otherwise the member ended at a comma, and the object waits for its next key.
    if (!endedWithBrace) stack_[objectIndex].state = kExpectKey;
    // White space inside an unquoted key, as in {a b:1}, makes the member misplaced.
    if (keyHasGap_) {
      position = static_cast<size_t>(keyStart_);
      return kParseMisplaced;
    }
    TokenValue value;
    // A gap inside the value, as in {"a":1 2}, makes a bad token.
    if (valueHasGap || valueLength == 0 ||
        !ReadTokenValue(std::u16string(text_.substr(valueStart, valueLength)), decode_, &value)) {
      position = colon ? valueStart : static_cast<size_t>(keyStart_);
      return kParseBadToken;
    }
    JsonNode* node = NewTokenNode(value);
    // ObjectSetMember replaces an earlier member with the same key, so {"a":1,"a":2} ends with a
    // single member, a, holding 2.
    if (!node || !ObjectSetMember(object, PendingKey(), node)) {
      ReleaseNode(node);
      position = valueStart;
      return kParseNoMemory;
    }
    // The key is used up; a later Open in this object needs a new one.
    keyStart_ = -1;
    keyLength_ = 0;
    return kParseOk;
  }

  JsonNode* root_;
  std::u16string_view text_;
  bool decode_;
  bool containersOnly_;
  std::vector<Entry> stack_;
  // Shared by ScanMember and Open; each member scan overwrites it.
  int64_t keyStart_ = -1;  // the pending key, -1 when none
  size_t keyLength_ = 0;
  bool keyHasGap_ = false;
  bool scalarRead_ = false;
};

}  // namespace

int32_t ParseText(JsonNode* root, std::u16string_view text, bool decodeUnicodeEscapes,
                  bool containersOnly, int32_t* errorPosition) {
  if (errorPosition) *errorPosition = 0;
  // The text ends at its first NUL. An empty text returns kParseNoText before the root is touched.
  text = text.substr(0, text.find(u'\0'));
  if (!root || text.empty()) return kParseNoText;
  return Parser(root, text, decodeUnicodeEscapes, containersOnly).Run(errorPosition);
}

int32_t ClassifyToken(std::u16string_view token) {
  // Comparison is exact, so "True" or " null" is neither Null nor Bool.
  if (token == u"null") return 0;
  if (token == u"true" || token == u"false") return 3;
  bool isDouble = false;
  if (IsNumberText(token, &isDouble)) return isDouble ? 1 : 2;
  return -1;
}

bool IsNumberText(std::u16string_view token, bool* isDouble) {
  if (token.empty()) return false;
  int points = 0, exponents = 0, signs = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    char16_t unit = token[i];
    // Units up to 32 are skipped wherever they are, the first unit included.
    if (unit <= 32) continue;
    bool digit = unit >= u'0' && unit <= u'9';
    // Only the first unit may be a sign; a leading sign is not counted, so -12 stays an integer,
    // while a leading point counts, so .5 is a Double.
    if (i == 0) {
      if (!digit && unit != u'+' && unit != u'-' && unit != u'.') return false;
      if (unit == u'.') ++points;
      continue;
    }
    if (digit) continue;
    if (unit == u'.') {
      ++points;
    } else if (unit == u'e' || unit == u'E') {
      ++exponents;
    } else if (unit == u'+' || unit == u'-') {
      ++signs;
    } else {
      return false;
    }
  }
  // At most one point, one exponent mark and one inner sign: 1.5e-3 is a Double, while 1.2.3 is no
  // number.
  if (points > 1 || exponents > 1 || signs > 1) return false;
  if (isDouble) *isDouble = points + exponents + signs > 0;
  return true;
}

void UnescapeInPlace(std::u16string& text, bool decodeUnicodeEscapes) {
  const size_t length = text.size();
  size_t read = 0;
  size_t write = 0;
  while (read < length) {
    // A unit that is not a backslash, or a backslash at the very end, is copied as is.
    if (text[read] != u'\\' || read + 1 >= length) {
      text[write++] = text[read++];
      continue;
    }
    char16_t next = text[read + 1];
    // Each escape writes no more units than it reads (a \n reads two and writes up to two), so
    // write never passes read and the work fits in place.
    switch (next) {
      case u'\\':
      case u'/':
      case u'"':
        text[write++] = next;
        read += 2;
        break;
      case u'b':
        text[write++] = u'\b';
        read += 2;
        break;
      case u't':
        text[write++] = u'\t';
        read += 2;
        break;
      case u'r':
        text[write++] = u'\r';
        read += 2;
        break;
      case u'f':
        text[write++] = u'\f';
        read += 2;
        break;
      // Example: a\nb becomes a, CR, LF, b; \r\n gives one CR and one LF; a \n at the very start
      // gets no CR.
      case u'n':
        // Line breaks inside text are CR LF, unless a CR is already there.
        if (write > 0 && text[write - 1] != u'\r') text[write++] = u'\r';
        text[write++] = u'\n';
        read += 2;
        break;
      case u'u': {
        int value = 0;
        bool valid = decodeUnicodeEscapes && read + 6 <= length;
        for (size_t i = 2; valid && i < 6; ++i) {
          int digit = HexValue(text[read + i]);
          valid = digit >= 0;
          value = value * 16 + digit;
        }
        if (!valid) {
          text[write++] = text[read++];  // the escape stays as written
          break;
        }
        read += 6;
        if (value != 0) text[write++] = static_cast<char16_t>(value);
        break;
      }
      default:
        // An unknown escape keeps its backslash, so \' stays two units; the unit after the
        // backslash is copied on the next turn.
        text[write++] = text[read++];
        break;
    }
  }
  text.resize(write);
}

}  // namespace foundation
