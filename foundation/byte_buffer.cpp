/*
 * Manages a block from the C allocator through a ByteBufferHeader whose address may be shared.
 * Create makes a header or empties the existing one. Allocate and ResizeKeeping both go through
 * Resize, which sizes the block with CapacityFor. Append grows the block with ResizeKeeping and
 * then copies the new bytes in. Free and ResetHeader empty the header but keep it; only Destroy
 * deletes it.
 */
#include "foundation/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace foundation {

bool ByteBuffer::Create() {
  // The existing header is emptied in place rather than replaced, so other holders of its address
  // see the empty state.
  if (header_) {
    Free();
    return true;
  }
  header_ = new (std::nothrow) ByteBufferHeader{};
  return header_ != nullptr;
}

uint8_t* ByteBuffer::Allocate(int32_t length, bool zeroFill) {
  Free();
  return Resize(length, zeroFill, false);
}

uint8_t* ByteBuffer::ResizeKeeping(int32_t length, bool zeroFill) {
  return Resize(length, zeroFill, true);
}

void ByteBuffer::Free() {
  if (!header_) return;
  std::free(header_->data);
  *header_ = {};
}

void ByteBuffer::Destroy() {
  Free();
  delete header_;
  header_ = nullptr;
}

void ByteBuffer::AppendBytes(std::string_view bytes) {
  Append(bytes.data(), bytes.size());
}

void ByteBuffer::Append(const void* data, size_t count) {
  if (!header_ || count == 0) return;
  const int32_t old = header_->length;
  // A count that would push the length past INT32_MAX is refused, and the buffer stays unchanged.
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max() - old)) return;
  uint8_t* block = ResizeKeeping(old + static_cast<int32_t>(count));
  // A failed resize has already emptied the buffer, so nothing is copied.
  if (block) std::memcpy(block + old, data, count);
}

uint8_t* ByteBuffer::PointerAt(int32_t offset) const {
  if (!HasData() || offset < 0 || offset > header_->length) return nullptr;
  return header_->data + offset;
}

Bytes ByteBuffer::ToBytes() const {
  if (!HasData() || header_->length <= 0) return {};
  return Bytes(reinterpret_cast<const char*>(header_->data), header_->length);
}

uint32_t ByteBuffer::CapacityFor(uint32_t newLength, uint32_t currentLength) {
  // Example: shrinking from 100 to 30 gives max(30, min(60, 100)) = 60, which is below 100, so
  // Resize takes a 60-byte block. Shrinking from 100 to 60 gives 100, so only the length changes.
  return std::max(newLength, std::min(2 * newLength, currentLength));
}

uint8_t* ByteBuffer::Resize(int32_t length, bool zeroFill, bool keep) {
  if (!header_) return nullptr;
  ByteBufferHeader& h = *header_;
  if (length >= 0 && length != h.length) {
    const uint32_t size =
        CapacityFor(static_cast<uint32_t>(length), static_cast<uint32_t>(h.length));
    if (length > h.capacity || size < static_cast<uint32_t>(h.length)) {
      uint8_t* block = nullptr;
      // A length of zero frees the block and leaves data null, with length and capacity 0.
      if (size == 0) {
        std::free(h.data);
      } else if (keep && h.data) {
        block = static_cast<uint8_t*>(std::realloc(h.data, size));
        // When realloc fails, the old block is freed here because the header is cleared just
        // below.
        if (!block) std::free(h.data);
      } else {
        std::free(h.data);
        block = static_cast<uint8_t*>(std::malloc(size));
      }
      if (!block && size != 0) {
        h = {};
        return nullptr;
      }
      h = {block, length, static_cast<int32_t>(size)};
    } else {
      h.length = length;
    }
  }
  if (zeroFill && h.data) std::memset(h.data, 0, h.length);
  return h.data;
}

void ByteBuffer::ResetHeader() {
  if (header_) *header_ = {};
}

}  // namespace foundation
