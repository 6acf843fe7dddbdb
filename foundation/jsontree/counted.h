// The four-entry interface that the tree's nodes and the writer's text builder
// share (query, add-ref, release, clear), and a smart reference over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace foundation {

// A reference-counted object of the tree. A new object has count 1, the
// reference of whoever created it; Release frees it when the count reaches 0.
class CountedObject {
 public:
  CountedObject(const CountedObject&) = delete;
  CountedObject& operator=(const CountedObject&) = delete;

  // Answers 1 to every question; kept for callers that hold the object as a
  // COM-style reference. Nothing in the system asks it.
  virtual int32_t Query(uint32_t, uint32_t) { return 1; }
  virtual int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Drops one reference; answers the new count (0 when the object was freed).
  virtual int32_t Release() = 0;
  // Drops what the object holds, keeping the object itself.
  virtual void Clear() = 0;

  int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

 protected:
  CountedObject() = default;
  virtual ~CountedObject() = default;

  // Decrements and answers the new count; the caller frees at 0.
  int32_t DropReference() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<int32_t> count_{1};
};

// Holds one counted reference. Adopt takes over the caller's reference; Share
// takes a new one.
template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  static CountedRef Adopt(T* object) { return CountedRef(object); }
  static CountedRef Share(T* object) {
    if (object) object->AddRef();
    return CountedRef(object);
  }
  CountedRef(const CountedRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  CountedRef(CountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~CountedRef() { Reset(); }

  void Reset() {
    if (T* old = std::exchange(object_, nullptr)) old->Release();
  }
  // Gives the reference up to the caller.
  T* Detach() { return std::exchange(object_, nullptr); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit CountedRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace foundation
