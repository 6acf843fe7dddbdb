/*
 * Turns a JsonNode tree into JSON text in a growable UTF-16 buffer, and can convert that text to
 * the GBK code page. Writer walks the tree without recursion, keeping a stack of frames that pair
 * each open container with the index of its next child. A scalar is written whole, and a container
 * is closed once its children run out. The depth counter is borrowed by reference, so WriteNode
 * calls that share it indent relative to each other. WideTextBuilder is reference-counted,
 * measures its capacity in bytes and keeps room for a terminating unit; key escaping uses the
 * value table and also escapes the slash.
 */
#include "foundation/jsontree/json_writer.h"

#include <algorithm>
#include <new>

#include "platform/codepage.h"

namespace foundation {
namespace {

// The second unit of a value's escape, or 0 when the unit stays as it is.
char16_t ValueEscape(char16_t unit) {
  switch (unit) {
    case u'"':
      return u'"';
    case u'\\':
      return u'\\';
    case u'\b':
      return u'b';
    case u'\t':
      return u't';
    case u'\n':
      return u'n';
    case u'\f':
      return u'f';
    case u'\r':
      return u'r';
    default:
      return 0;
  }
}

class Writer {
 public:
  Writer(WideTextBuilder& builder, bool pretty, int32_t& depth, bool escape)
      : builder_(builder), pretty_(pretty), depth_(depth), escape_(escape) {}

  void Write(const JsonNode* root) {
    if (!root) return;
    WriteValue(root);
    while (!frames_.empty()) {
      size_t top = frames_.size() - 1;
      const JsonNode* container = frames_[top].node;
      int32_t index = frames_[top].next;
      if (index < ChildCount(container)) {
        const JsonNode* child = ChildAt(container, index);
        frames_[top].next = index + 1;
        if (container->kind == JsonKind::kObject) WriteKey(child->key);
        // A scalar is finished at this point, so its comma and line break follow at once. A
        // container opened here gets them only when it closes below.
        if (!WriteValue(child)) AfterChild(frames_[top]);
        continue;
      }
      // When a container has no children left it is closed. Depth drops first, so in pretty mode
      // the closing brace lines up with its parent's members.
      --depth_;
      if (container->kind == JsonKind::kObject) {
        Indent();
        builder_.AppendChar(u'}');
      } else {
        // Arrays stay on one line even in pretty mode, so their closing bracket gets no indent.
        builder_.AppendChar(u']');
      }
      frames_.pop_back();
      // Closing a nested container counts as finishing one child of its parent.
      if (!frames_.empty()) AfterChild(frames_.back());
    }
  }

 private:
  struct Frame {
    const JsonNode* node;
    // Holds the index of the next child to write. It is advanced before that child is written, so
    // AfterChild can tell whether more children follow.
    int32_t next;
  };

  void Indent() {
    // Writes one tab per level; compact output and depth 0 add nothing.
    if (!pretty_ || depth_ <= 0) return;
    for (int32_t i = 0; i < depth_; ++i) builder_.AppendChar(u'\t');
  }

  void WriteKey(const std::u16string& key) {
    Indent();
    builder_.AppendChar(u'"');
    builder_.Append(escape_ ? EscapeKeyText(key) : key);
    builder_.Append(u"\":");
  }

  void AfterChild(const Frame& frame) {
    // The comma goes only between children, never after the last. In pretty mode each object
    // member ends its own line, the last one included, so the closing brace starts a fresh line.
    if (frame.next < ChildCount(frame.node)) builder_.AppendChar(u',');
    if (pretty_ && frame.node->kind == JsonKind::kObject) builder_.Append(u"\r\n");
  }

  // Writes a scalar whole, or opens a container; true when it opened one.
  bool WriteValue(const JsonNode* node) {
    switch (node->kind) {
      case JsonKind::kNull:
        builder_.Append(u"null");
        return false;
      case JsonKind::kDouble:
      case JsonKind::kInt64:
        // A number emptied of its literal still writes a number.
        builder_.Append(node->literal.empty() ? u"0" : std::u16string_view(node->literal));
        return false;
      case JsonKind::kRaw:
        // A raw node writes its literal unchanged, or null when it has no literal.
        builder_.Append(node->literal.empty() ? u"null" : std::u16string_view(node->literal));
        return false;
      case JsonKind::kBool:
        builder_.Append(IsTruthy(node) ? u"true" : u"false");
        return false;
      case JsonKind::kString:
        WriteString(node->text);
        return false;
      case JsonKind::kArray:
        builder_.AppendChar(u'[');
        break;
      case JsonKind::kObject:
        builder_.AppendChar(u'{');
        if (pretty_) builder_.Append(u"\r\n");
        break;
      default:
        return false;
    }
    ++depth_;
    frames_.push_back({node, 0});
    return true;
  }

  void WriteString(std::u16string_view text) {
    builder_.AppendChar(u'"');
    if (!escape_) {
      builder_.Append(text);
    } else if (!text.empty()) {
      // Escaped straight into the builder: at most two units per unit.
      if (char16_t* room = builder_.Reserve(text.size() * 2)) {
        builder_.Commit(EscapeValueText(text, room));
      }
    }
    builder_.AppendChar(u'"');
  }

  WideTextBuilder& builder_;
  bool pretty_;
  int32_t& depth_;
  bool escape_;
  std::vector<Frame> frames_;
};

}  // namespace

CountedRef<WideTextBuilder> WideTextBuilder::New(int32_t capacityBytes) {
  // A non-positive capacity falls back to kDefaultCapacity. The nothrow new turns an allocation
  // failure into an empty reference instead of an exception.
  return CountedRef<WideTextBuilder>::Adopt(
      new (std::nothrow) WideTextBuilder(capacityBytes > 0 ? capacityBytes : kDefaultCapacity));
}

WideTextBuilder::WideTextBuilder(int32_t capacityBytes)
    : buffer_(static_cast<size_t>(capacityBytes) / 2, u'\0'), capacityBytes_(capacityBytes) {}

int32_t WideTextBuilder::Release() {
  int32_t count = DropReference();
  // The builder deletes itself when its last reference goes, so it must not be used after a
  // Release that returns 0.
  if (count == 0) delete this;
  return count;
}

void WideTextBuilder::Clear() {
  // Swapping with an empty vector gives back the storage itself, not just the length.
  std::vector<char16_t>().swap(buffer_);
  capacityBytes_ = 0;
  length_ = 0;
}

bool WideTextBuilder::Grow(size_t units) {
  // The new size doubles the current capacity and adds the requested units plus a terminator. At
  // 64 bytes with 40 more units needed, this gives 128 + 80 + 2 = 210 bytes, or 105 units.
  size_t bytes =
      buffer_.empty() ? 2 * units + 2 : 2 * static_cast<size_t>(capacityBytes_) + 2 * units + 2;
  // Sizes above 0x7FFFFFFF are refused so the capacity still fits in int32_t.
  if (bytes > 0x7FFFFFFF) return false;
  buffer_.resize(bytes / 2, u'\0');
  capacityBytes_ = static_cast<int32_t>(bytes);
  return true;
}

bool WideTextBuilder::EnsureRoom(size_t units) {
  // Room for the units and the terminator.
  if (static_cast<size_t>(capacityBytes_) >= 2 * (length_ + units) + 2) return true;
  return Grow(units);
}

bool WideTextBuilder::Append(std::u16string_view text) {
  if (!EnsureRoom(text.size())) return false;
  std::copy(text.begin(), text.end(), buffer_.begin() + static_cast<ptrdiff_t>(length_));
  length_ += text.size();
  return true;
}

bool WideTextBuilder::AppendChar(char16_t unit) {
  if (!EnsureRoom(2)) return false;
  buffer_[length_++] = unit;
  return true;
}

char16_t* WideTextBuilder::Reserve(size_t units) {
  // Returns a pointer to the free space after the text so the caller can write into it directly.
  // Nothing counts as written until Commit adds the number of units.
  if (!EnsureRoom(units)) return nullptr;
  return buffer_.data() + length_;
}

void WideTextBuilder::Commit(size_t units) {
  length_ += units;
}

std::u16string WideTextBuilder::Text() const {
  // The text is copied out without the terminator, and the builder keeps its buffer.
  return std::u16string(buffer_.data(), length_);
}

void WriteNode(const JsonNode* node, WideTextBuilder& builder, bool pretty, int32_t& depth,
               bool escape) {
  Writer(builder, pretty, depth, escape).Write(node);
}

std::u16string WriteToWide(const JsonNode* node, bool pretty, bool escape, int32_t capacity) {
  // A null node gives empty text, as does a builder that could not be allocated.
  if (!node) return {};
  CountedRef<WideTextBuilder> builder = WideTextBuilder::New(capacity);
  if (!builder) return {};
  int32_t depth = 0;
  WriteNode(node, *builder, pretty, depth, escape);
  return builder->Text();
}

std::string WriteToAnsi(const JsonNode* node, bool pretty, bool escape, int32_t capacity) {
  if (!node) return {};
  // The UTF-16 text is converted with the GBK code page by platform::FromWide.
  return platform::FromWide(WriteToWide(node, pretty, escape, capacity), platform::kCodePageGbk);
}

// destination must hold up to twice as many units as text. The return value is the number of units
// written, ready to pass to Commit.
size_t EscapeValueText(std::u16string_view text, char16_t* destination) {
  char16_t* out = destination;
  for (char16_t unit : text) {
    if (char16_t second = ValueEscape(unit)) {
      *out++ = u'\\';
      *out++ = second;
    } else {
      *out++ = unit;
    }
  }
  return static_cast<size_t>(out - destination);
}

std::u16string EscapeKeyText(std::u16string_view key) {
  std::u16string escaped;
  escaped.reserve(key.size() * 3);
  for (char16_t unit : key) {
    // Keys also escape the slash, so a/b is written as a\/b. All other units follow the value
    // table.
    char16_t second = unit == u'/' ? u'/' : ValueEscape(unit);
    if (second) {
      escaped.push_back(u'\\');
      escaped.push_back(second);
    } else {
      escaped.push_back(unit);
    }
  }
  return escaped;
}

}  // namespace foundation
