// Holds the receive thread of a page's socket in a console routine, as a slow
// routine of the program's would, from when `provoke` made the page log until
// the object goes. Everything the agent does on that socket, closing it
// included, waits behind the routine meanwhile.
//
//   testsupport::HeldReceiveThread held(controller, [&] { return peer.Emit(...); });
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace testsupport {

class HeldReceiveThread {
 public:
  // `provoke` gets a console event to the page and says whether it could.
  template <typename Session, typename Provoke>
  HeldReceiveThread(Session& session, Provoke provoke) {
    // Shared with the routine, which the core keeps until it purges the page.
    EXPECT_TRUE(session.RegisterConsoleHandler([state = state_](auto&&...) {
      std::unique_lock lock(state->mutex);
      if (state->released) return;
      state->inside = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released; });
      state->inside = false;
      state->changed.notify_all();
    }));
    EXPECT_TRUE(provoke());
    std::unique_lock lock(state_->mutex);
    EXPECT_TRUE(state_->changed.wait_for(lock, std::chrono::seconds(30), [&] {
      return state_->inside;
    })) << "no console event reached the page's routine";
  }
  ~HeldReceiveThread() {
    std::unique_lock lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return !state_->inside; });
  }
  HeldReceiveThread(const HeldReceiveThread&) = delete;
  HeldReceiveThread& operator=(const HeldReceiveThread&) = delete;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
