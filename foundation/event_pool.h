// Reply events of one page's command senders: handed out without a lock,
// created on first use, with a one-off event when every pooled one is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/event.h"

namespace foundation {

// Events are shared-owned: a sender keeps the event it waits on alive even
// when the pool closes its events under it (a page closing while a command
// waits); that wait then ends by its time-out.
using EventHandle = std::shared_ptr<platform::Event>;

inline constexpr int kWaitFailed = -1;  // a wait on no event

class EventPool {
 public:
  EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  // Starts over with `count` free slots, their events made on first use. The
  // former slots are dropped; events still held by callers stay valid.
  void Init(int count);

  // A manual-reset event, not signalled: a pooled one when a slot is free,
  // else a new unpooled one; null when no event could be made. Never blocks.
  EventHandle Acquire();

  // Gives an event back: a pooled one is reset, begins its next generation
  // (see SetIfGeneration) and its slot is freed; an unpooled one is dropped. Null is
  // ignored.
  void Release(const EventHandle& event);

  // Drops every pooled event and marks every slot taken for good: until the
  // next Init, Acquire hands out unpooled events only.
  void CloseAll();

  int Count() const;

  static bool Set(const EventHandle& event);
  // The current generation (use) of an event; SetIfGeneration sets it only
  // while that use lasts, so a set that comes after the event went back to its
  // pool is lost instead of waking its next holder.
  static uint64_t Generation(const EventHandle& event);
  static bool SetIfGeneration(const EventHandle& event, uint64_t generation);
  static bool Reset(const EventHandle& event);
  // platform::kWaitSignalled, platform::kWaitTimeout, or kWaitFailed for null.
  static int Wait(const EventHandle& event, int64_t ms);

 private:
  struct Slot {
    std::atomic<int32_t> busy{0};  // 0 free, 1 taken, higher after CloseAll
    std::atomic<EventHandle> event;
    // The event's identity, for Release to compare without touching counts.
    std::atomic<platform::Event*> id{nullptr};
  };
  struct Slots {
    explicit Slots(int count) : slots(count > 0 ? count : 0) {}
    std::vector<Slot> slots;
  };

  // Replaced as a whole by Init, so a late Release of a former slot's event
  // never scans freed slots.
  std::atomic<std::shared_ptr<Slots>> slots_;
};

}  // namespace foundation
