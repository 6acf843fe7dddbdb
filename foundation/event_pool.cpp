#include "foundation/event_pool.h"

#include <new>

#include "foundation/atomics.h"

namespace foundation {
namespace {

EventHandle NewEvent() {
  try {
    return std::make_shared<platform::Event>(/*manualReset=*/true, /*initiallySet=*/false);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void EventPool::Init(int count) {
  std::shared_ptr<Slots> fresh;
  try {
    fresh = std::make_shared<Slots>(count);
  } catch (const std::bad_alloc&) {
    fresh = nullptr;  // no slots: every Acquire then makes an unpooled event
  }
  slots_.store(std::move(fresh));
}

int EventPool::Count() const {
  auto slots = slots_.load();
  return slots ? static_cast<int>(slots->slots.size()) : 0;
}

EventHandle EventPool::Acquire() {
  if (auto slots = slots_.load()) {
    for (Slot& slot : slots->slots) {
      if (AtomicCompareExchange(slot.busy, 1, 0) != 0) continue;
      // The slot is ours alone now, and only its owner makes its event.
      EventHandle event = slot.event.load();
      if (!event) {
        event = NewEvent();
        if (!event) {
          AtomicDecrement(slot.busy);
          continue;
        }
        slot.event.store(event);
        slot.id.store(event.get());
      }
      return event;
    }
  }
  return NewEvent();
}

void EventPool::Release(const EventHandle& event) {
  if (!event) return;
  if (auto slots = slots_.load()) {
    for (Slot& slot : slots->slots) {
      if (slot.id.load() != event.get()) continue;
      // Reset before the slot is free, so its next owner gets it unsignalled
      // and no late set of this use reaches it.
      event->ResetForNextUse();
      AtomicDecrement(slot.busy);
      return;
    }
  }
  // An unpooled event: the caller's reference was the last one that matters.
}

void EventPool::CloseAll() {
  auto slots = slots_.load();
  if (!slots) return;
  for (Slot& slot : slots->slots) {
    AtomicIncrement(slot.busy);
    slot.id.store(nullptr);
    slot.event.store(nullptr);
  }
}

bool EventPool::Set(const EventHandle& event) {
  if (!event) return false;
  event->Set();
  return true;
}

uint64_t EventPool::Generation(const EventHandle& event) {
  return event ? event->Generation() : 0;
}

bool EventPool::SetIfGeneration(const EventHandle& event, uint64_t generation) {
  return event && event->SetIfGeneration(generation);
}

bool EventPool::Reset(const EventHandle& event) {
  if (!event) return false;
  event->Reset();
  return true;
}

int EventPool::Wait(const EventHandle& event, int64_t ms) {
  return event ? event->Wait(ms) : kWaitFailed;
}

}  // namespace foundation
