// The bytes a connection has yet to write and how far its closing has gone, shared by
// the agent's and the server's connections. Not locked itself: the owning connection
// guards it with its own mutex. At most one write is in flight at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace hpsocket4c {

class SendQueue {
 public:
  // Disconnect or Close queued: no more sends.
  bool Closing() const { return closing_; }

  // Nothing queued and no write in flight: bytes may go straight to the socket.
  bool Idle() const { return !writing_ && queue_.empty(); }

  // Adds bytes; true when no write was in flight, so the caller must start one.
  bool Push(std::vector<uint8_t> bytes) {
    pendingBytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
    if (writing_) return false;
    writing_ = true;
    return true;
  }

  // The piece to write next, or null when the connection is closed or nothing is left:
  // then writing stops. The piece stays put while others are added (a deque).
  std::vector<uint8_t>* Next(bool closed) {
    if (closed || queue_.empty()) {
      writing_ = false;
      queue_.clear();
      return nullptr;
    }
    return &queue_.front();
  }

  // The first `count` bytes of the piece being written went out; the rest is
  // still to write.
  void WrotePart(size_t count) {
    auto& front = queue_.front();
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
    pendingBytes_ -= count;
  }

  // A write completed after the connection closed: nothing more goes out.
  void Drop() {
    queue_.clear();
    pendingBytes_ = 0;
    writing_ = false;
  }

  struct Written {
    std::vector<uint8_t> bytes;
    bool more = false;      // write the next piece
    bool closeNow = false;  // the last piece of a graceful disconnect went out
  };

  // Takes the piece just written off the queue.
  Written Pop() {
    Written written;
    written.bytes = std::move(queue_.front());
    queue_.pop_front();
    pendingBytes_ -= written.bytes.size();
    written.more = !queue_.empty();
    if (!written.more) {
      writing_ = false;
      written.closeNow = closeAfterFlush_;
    }
    return written;
  }

  // A disconnect asked for; true when the caller must close now. A graceful one with a
  // write in flight leaves the close to the last write completion.
  bool BeginClose(bool force) {
    if (closing_) return false;
    closing_ = true;
    if (!force && writing_) {
      closeAfterFlush_ = true;
      return false;
    }
    return true;
  }

  // The connection closed; a write in flight drops the rest on its completion.
  void Closed() {
    closing_ = true;
    if (!writing_) {
      queue_.clear();
      pendingBytes_ = 0;
    }
  }

  int PendingBytes() const { return static_cast<int>(std::min<size_t>(pendingBytes_, INT32_MAX)); }

 private:
  std::deque<std::vector<uint8_t>> queue_;
  size_t pendingBytes_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool closeAfterFlush_ = false;
};

}  // namespace hpsocket4c
