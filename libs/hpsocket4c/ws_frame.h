// The WebSocket frame codec (RFC 6455 section 5.2): building one frame for sending and
// reading frames piece by piece as bytes arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hpsocket4c {

// What is known of the frame being received.
struct WsFrameState {
  bool final = false;
  uint8_t reserved = 0;  // the three reserved bits, right-aligned
  uint8_t opCode = 0;
  bool masked = false;
  uint8_t mask[4] = {0, 0, 0, 0};
  uint64_t bodyLength = 0;
  uint64_t bodyRemain = 0;
};

// One whole frame: header, then the payload (masked when a mask is given). The header
// announces `bodyLength`, which may exceed the payload when the rest follows later.
std::vector<uint8_t> BuildWsFrame(bool final, uint8_t reserved, uint8_t opCode, const uint8_t* mask,
                                  const uint8_t* data, size_t length, uint64_t bodyLength);

// The frame a send call asks for, or nothing when its arguments are out of range. A
// `bodyLength` of 0 announces just this payload.
std::optional<std::vector<uint8_t>> BuildSendFrame(bool final, uint8_t reserved, uint8_t opCode,
                                                   const uint8_t* mask, const uint8_t* data,
                                                   int length, uint64_t bodyLength);

// Reads frames from a byte stream. Feed() hands each frame's header, body pieces
// (unmasked) and completion to the sink in order; the sink answers false to stop.
class WsFrameReader {
 public:
  struct Sink {
    virtual bool OnFrameHeader(const WsFrameState& state) = 0;
    virtual bool OnFrameBody(const uint8_t* data, size_t length) = 0;
    virtual bool OnFrameComplete() = 0;
    virtual void OnFrameError(const char* reason) = 0;

   protected:
    ~Sink() = default;
  };

  // False when the sink stopped or the stream is not valid WebSocket framing.
  bool Feed(const uint8_t* data, size_t length, Sink& sink);

  // From now on frames must be what RFC 6455 lets a server send to a client:
  // unmasked, no reserved bits unless an extension was agreed, no reserved
  // operation codes, control frames final and at most 125 bytes, fragments in
  // order. Any other frame goes to OnFrameError before its header is handed on.
  void RequireServerFrames(bool extensionAgreed) {
    serverFramesOnly_ = true;
    extensionAgreed_ = extensionAgreed;
  }

  // The frame being received, or the last one completed.
  const WsFrameState& State() const { return state_; }
  bool HasFrame() const { return hasFrame_; }

 private:
  bool ParseHeader(Sink& sink);
  // Why a server may not send this frame; null when it may.
  const char* ServerFrameProblem(const WsFrameState& frame) const;

  WsFrameState state_;
  bool hasFrame_ = false;
  bool inBody_ = false;
  uint64_t maskOffset_ = 0;
  uint8_t header_[14] = {};
  size_t headerHave_ = 0;
  std::vector<uint8_t> unmasked_;
  bool serverFramesOnly_ = false;
  bool extensionAgreed_ = false;
  bool inFragmentedMessage_ = false;  // a data frame without FIN came, its final one not yet
};

}  // namespace hpsocket4c
