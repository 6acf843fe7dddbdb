// A growable byte block behind a header that can be handed around by
// address (a connection's extra value): one page's incoming WebSocket message
// is collected in it, and the local server's request bodies too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/text.h"

namespace foundation {

// Data is taken, resized and freed with the C allocator; `capacity` is the
// block's size and `length` the bytes in use.
struct ByteBufferHeader {
  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
};

// Owns nothing by itself: the owner frees the storage with Destroy, and the
// object's destruction leaves the header alone (other holders of its address
// may still use it). Used by one thread at a time.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Gives the buffer an empty header; a header it already has is emptied and
  // kept, so no earlier data or header is lost. False when none could be had.
  bool Create();
  // Free, then Resize without keeping; the data address.
  uint8_t* Allocate(int32_t length, bool zeroFill = false);
  // Resize keeping the first bytes; the data address.
  uint8_t* ResizeKeeping(int32_t length, bool zeroFill = false);
  // Frees the block and zeroes the header; the header stays.
  void Free();
  // Free, then drops the header itself.
  void Destroy();
  void Attach(ByteBufferHeader* header) { header_ = header; }

  void AppendBytes(std::string_view bytes);
  // Appends `count` bytes; a total that would not fit a 32-bit length is refused.
  void Append(const void* data, size_t count);

  // Data address plus offset, within the bytes in use (the end included);
  // null without data or outside them.
  uint8_t* PointerAt(int32_t offset) const;
  // A copy of the bytes in use; empty without a header or data.
  Bytes ToBytes() const;
  ByteBufferHeader* Header() const { return header_; }
  int32_t Length() const { return header_ ? header_->length : 0; }
  bool HasData() const { return header_ && header_->data; }

  // The block size for a new length: exactly the new length when growing
  // (no headroom), twice it when shrinking to less than half.
  static uint32_t CapacityFor(uint32_t newLength, uint32_t currentLength);
  // Sets the length to `length` (a negative one changes nothing), taking a
  // new block when the old one is too small or more than twice too large; with
  // `keep` the first bytes survive a new block. With `zeroFill` every byte in
  // use is zeroed. The data address, or null without a header or when the
  // block could not be had (the buffer is then empty).
  uint8_t* Resize(int32_t length, bool zeroFill, bool keep);
  // Forgets the block without freeing it.
  void ResetHeader();

 private:
  ByteBufferHeader* header_ = nullptr;
};

}  // namespace foundation
