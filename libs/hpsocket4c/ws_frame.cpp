/*
 * Encodes single WebSocket frames for sending and decodes an incoming byte stream of frames.
 * BuildSendFrame range-checks a send call's arguments, then BuildWsFrame writes the header, the
 * optional masking key and the payload into one vector. WsFrameReader::Feed is a push parser: it
 * gathers bytes in header_ until ParseHeader can decode them, then hands unmasked body slices and
 * a completion call to the sink. Its state persists between Feed calls, so a frame may be split at
 * any byte. With RequireServerFrames, ParseHeader also tracks across frames whether a fragmented
 * message is open.
 */
#include "libs/hpsocket4c/ws_frame.h"

#include <algorithm>

namespace hpsocket4c {

std::vector<uint8_t> BuildWsFrame(bool final, uint8_t reserved, uint8_t opCode, const uint8_t* mask,
                                  const uint8_t* data, size_t length, uint64_t bodyLength) {
  std::vector<uint8_t> frame;
  // 14 is the largest possible header: two fixed bytes, eight length bytes and a four-byte mask.
  frame.reserve(14 + length);
  // Bit 7 is FIN, bits 4 to 6 are the reserved bits and bits 0 to 3 the operation code; for
  // example, a final text frame (op 1) gives 0x81.
  frame.push_back(
      static_cast<uint8_t>((final ? 0x80 : 0) | ((reserved & 0x7) << 4) | (opCode & 0x0F)));
  const uint8_t maskBit = mask ? 0x80 : 0;
  // Lengths up to 125 fit in the second byte. Lengths 126 to 65535 use the marker 126 plus two
  // big-endian bytes, so 300 becomes 0x7E 0x01 0x2C. Anything larger uses 127 plus eight bytes.
  if (bodyLength < 126) {
    frame.push_back(static_cast<uint8_t>(maskBit | bodyLength));
  } else if (bodyLength <= 0xFFFF) {
    frame.push_back(maskBit | 126);
    frame.push_back(static_cast<uint8_t>(bodyLength >> 8));
    frame.push_back(static_cast<uint8_t>(bodyLength));
  } else {
    frame.push_back(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<uint8_t>(bodyLength >> shift));
    }
  }
  if (mask) frame.insert(frame.end(), mask, mask + 4);
  size_t start = frame.size();
  if (length) frame.insert(frame.end(), data, data + length);
  if (mask) {
    // The four-byte key repeats, so payload byte i is XORed with key byte i mod 4.
    for (size_t i = 0; i < length; ++i) frame[start + i] ^= mask[i & 3];
  }
  return frame;
}

std::optional<std::vector<uint8_t>> BuildSendFrame(bool final, uint8_t reserved, uint8_t opCode,
                                                   const uint8_t* mask, const uint8_t* data,
                                                   int length, uint64_t bodyLength) {
  // Refuses a negative length, payload bytes without a pointer, and reserved or operation values
  // too wide for their 3-bit and 4-bit fields.
  if (length < 0 || (length > 0 && !data) || reserved > 7 || opCode > 15) return std::nullopt;
  if (bodyLength == 0) bodyLength = static_cast<uint64_t>(length);
  // The announced length may exceed this payload but not fall short of it, and its top bit must be
  // clear. For example, length 10 with bodyLength 0 announces 10, while bodyLength 4 is refused.
  if (bodyLength < static_cast<uint64_t>(length) || (bodyLength >> 63) != 0) return std::nullopt;
  return BuildWsFrame(final, reserved, opCode, mask, data, static_cast<size_t>(length), bodyLength);
}

const char* WsFrameReader::ServerFrameProblem(const WsFrameState& frame) const {
  if (frame.masked) return "masked frame from a server";
  if (frame.reserved != 0 && !extensionAgreed_) return "reserved bits without an extension";
  const uint8_t op = frame.opCode;
  // Codes 3 to 7 and 11 to 15 are reserved; 8 to 10 are the control frames.
  if ((op > 2 && op < 8) || op > 10) return "reserved operation code";
  if (op >= 8 && (!frame.final || frame.bodyLength > 125)) {
    return "control frame fragmented or over 125 bytes";
  }
  // A continuation (op 0) needs an open fragmented message, and a new text or binary frame may not
  // start while one is open.
  if (op == 0 && !inFragmentedMessage_) return "continuation without a message";
  if ((op == 1 || op == 2) && inFragmentedMessage_) return "new message inside a fragmented one";
  return nullptr;
}

bool WsFrameReader::ParseHeader(Sink& sink) {
  const uint8_t b0 = header_[0];
  const uint8_t b1 = header_[1];
  // The 7-bit field is the length itself up to 125, or signals that 2 (126) or 8 (127) extended
  // bytes follow. For example, a second byte of 0xFE means masked with a 2-byte length, so the
  // header needs 8 bytes.
  const size_t lengthBytes = (b1 & 0x7F) == 126 ? 2 : (b1 & 0x7F) == 127 ? 8 : 0;
  const bool masked = (b1 & 0x80) != 0;
  const size_t needed = 2 + lengthBytes + (masked ? 4 : 0);
  // True here means no error yet. Feed adds one byte and calls again, so headerHave_ never exceeds
  // needed, which is at most 14.
  if (headerHave_ < needed) return true;  // wait for the rest of the header

  uint64_t length = b1 & 0x7F;
  if (lengthBytes) {
    length = 0;
    for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | header_[2 + i];
    if (lengthBytes == 8 && (length >> 63) != 0) {
      sink.OnFrameError("WebSocket frame length has its most significant bit set");
      return false;
    }
  }
  WsFrameState next;
  next.final = (b0 & 0x80) != 0;
  next.reserved = (b0 >> 4) & 0x7;
  next.opCode = b0 & 0x0F;
  next.masked = masked;
  if (masked) std::copy_n(header_ + 2 + lengthBytes, 4, next.mask);
  next.bodyLength = length;
  next.bodyRemain = length;
  if (serverFramesOnly_) {
    if (const char* problem = ServerFrameProblem(next)) {
      sink.OnFrameError(problem);
      return false;
    }
    // Only data frames change the fragmentation state; control frames may arrive between fragments
    // without affecting it.
    if (next.opCode < 8) inFragmentedMessage_ = !next.final;
  }
  state_ = next;
  hasFrame_ = true;
  headerHave_ = 0;
  maskOffset_ = 0;
  if (!sink.OnFrameHeader(state_)) return false;
  // An empty body completes at once and inBody_ stays false, so the next byte starts a new header.
  if (length == 0) return sink.OnFrameComplete();
  inBody_ = true;
  return true;
}

bool WsFrameReader::Feed(const uint8_t* data, size_t length, Sink& sink) {
  while (length > 0) {
    if (!inBody_) {
      // Take header bytes one at a time until the header is whole: its size is known
      // only after its second byte.
      header_[headerHave_++] = *data++;
      --length;
      if (headerHave_ >= 2 && !ParseHeader(sink)) return false;
      continue;
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(state_.bodyRemain, length));
    const uint8_t* piece = data;
    if (state_.masked) {
      // The input is const, so masked bytes are unmasked into the scratch buffer unmasked_, which
      // the sink may read only during OnFrameBody.
      unmasked_.assign(data, data + take);
      // maskOffset_ carries across Feed calls, keeping a body split mid-key aligned: after 5 body
      // bytes, the next one uses mask[1].
      for (size_t i = 0; i < take; ++i) unmasked_[i] ^= state_.mask[(maskOffset_ + i) & 3];
      piece = unmasked_.data();
    }
    maskOffset_ += take;
    state_.bodyRemain -= take;
    data += take;
    length -= take;
    // A sink answering false makes Feed return at once and leaves the rest of this call's bytes
    // unread.
    if (!sink.OnFrameBody(piece, take)) return false;
    if (state_.bodyRemain == 0) {
      inBody_ = false;
      if (!sink.OnFrameComplete()) return false;
    }
  }
  return true;
}

}  // namespace hpsocket4c
