// File: faxmodem/protocol/ecm_block.h
//
// Error correction mode pages (Class 1): a page's coded data goes out as
// numbered frames of 256 (or 64) bytes, at most 256 frames to a block (a
// "partial page"). After each block the sender sends the partial page
// signal (PPS, naming the block and its frame count); the receiver answers
// MCF when it has every frame, or PPR with a map of the frames it still
// wants, and only those are sent again.
//
//   frame on the line:  FF 03 06 <frame number> <data>     (FCD, numbered from 0)
//   end of the block:   FF 03 86                           (RCP, three times)
//   PPS information:    <post-page code> <page> <block> <frames - 1>
//   PPR information:    32 bytes, bit n (low bit first) = frame n wanted again
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv {

inline constexpr int kEcmMaxFramesPerBlock = 256;
// Frame sizes: 256 bytes, or 64 when the DCS asks for small frames.
inline constexpr int kEcmFrameBytes = 256, kEcmSmallFrameBytes = 64;
// Frame numbers wanted (again): bit n%8 of byte n/8 for frame n.
using TEcmFrameMap = std::array<uint8_t, 32>;

TEcmFrameMap EcmAllFrames(int count);
bool EcmFrameWanted(const TEcmFrameMap& map, int n);
int EcmFramesWanted(const TEcmFrameMap& map, int count);

// The contents of a received PPS frame.
struct TEcmPpsInfo {
  uint8_t PostPage = 0;  // 0 within a page; MPS, EOM or EOP after its last block
  uint8_t Page = 0, Block = 0;
  int Frames = 0;        // 1..256
};
std::array<uint8_t, 4> EcmPpsInfo(const TEcmPpsInfo& pps);
// False when the information is too short.
bool DecodeEcmPps(std::span<const uint8_t> info, TEcmPpsInfo& pps);
// The frame map of a PPR's information; false when it is too short.
bool DecodeEcmPpr(std::span<const uint8_t> info, TEcmFrameMap& map);

// Sending: a page's coded data cut into blocks of frames.
class TEcmPageFrames {
 public:
  TEcmPageFrames() = default;
  TEcmPageFrames(std::string page, int frameSize);

  int BlockCount() const;
  // The page's bytes in the blocks before `block`.
  size_t BytesBefore(int block) const;
  int FramesInBlock(int block) const;
  // The frame's data (the page's last frame may be shorter).
  std::span<const uint8_t> FrameData(int block, int n) const;
  // The block's bit stream for a Class 1 data carrier (HDLC flags, the
  // wanted frames, three RCP frames), not yet DLE-stuffed.
  std::string BlockBits(int block, const TEcmFrameMap& wanted) const;
  size_t PageBytes() const { return page_.size(); }

 private:
  std::string page_;
  int frameSize_ = kEcmFrameBytes;
};

// Receiving: the frames of one block as they arrive; a frame received again
// replaces the earlier copy.
class TEcmBlockReceiver {
 public:
  explicit TEcmBlockReceiver(int frameSize = kEcmFrameBytes) : frameSize_(frameSize) {}

  void Reset(int frameSize);
  // Every good HDLC frame of the carrier: FCD frames are kept, an RCP noted,
  // anything else ignored.
  void TakeFrame(std::span<const uint8_t> frame);
  bool RcpSeen() const { return rcpSeen_; }
  void ClearRcp() { rcpSeen_ = false; }
  // Frames 0..count-1 still missing.
  TEcmFrameMap Missing(int count) const;
  // Frames 0..count-1 in order (call when none is missing).
  std::string BlockData(int count) const;
  int FramesHeld() const;

 private:
  int frameSize_;
  std::vector<std::string> frames_ = std::vector<std::string>(kEcmMaxFramesPerBlock);
  std::vector<bool> have_ = std::vector<bool>(kEcmMaxFramesPerBlock);
  bool rcpSeen_ = false;
};

}  // namespace orv
