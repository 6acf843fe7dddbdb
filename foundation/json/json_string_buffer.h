// A growing buffer of UTF-8 bytes over RapidJSON.so, written by a JsonWriter.
// The object owns its buffer. An empty object gives neutral results.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/json/json_value.h"

namespace foundation {

class JsonStringBuffer {
 public:
  JsonStringBuffer() = default;
  ~JsonStringBuffer();
  JsonStringBuffer(const JsonStringBuffer&) = delete;
  JsonStringBuffer& operator=(const JsonStringBuffer&) = delete;

  // A new empty buffer (a buffer held before is destroyed first); 0 takes the
  // default initial capacity of 256 bytes.
  bool Create(std::size_t initialCapacity = 0);
  void Destroy();
  JsonHandle GetHandle() const { return handle_; }

  void Put(char byte);
  void PutUnsafe(char byte);  // only into room already reserved; otherwise nothing
  void Flush();
  void Clear();
  void ShrinkToFit();
  void Reserve(std::size_t count);
  // Room for `count` more bytes at the end, for the caller to fill.
  char* Push(std::size_t count);
  char* PushUnsafe(std::size_t count);  // null unless the room was reserved
  void Pop(std::size_t count);          // nothing when fewer bytes are held

  // The bytes written so far: code page 936, or the UTF-8 bytes when raw.
  std::string GetString(bool raw = false) const;
  std::size_t GetSize() const;
  std::size_t GetLength() const;

 private:
  JsonHandle handle_ = nullptr;
};

}  // namespace foundation
