/*
 * Cuts a page's coded data into ECM blocks of numbered frames for sending, and gathers received
 * frames back into a block. Frame maps are 32-byte bitsets used by both sides: the sender encodes
 * only the frames its map marks (all on the first pass, the PPR map on repeats), and the
 * receiver's Missing gives the map to send back. PPS information is packed and unpacked with the
 * frame count stored less one.
 */
#include "faxmodem/protocol/ecm_block.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/hdlc_bits.h"
#include "faxmodem/protocol/modem_tables.h"

namespace orv {

namespace {

// Flags before the first frame give the receiver's HDLC decoder time to
// lock on after the training; flags after the last RCP let it end before
// the carrier drops.
constexpr int kLeadingFlags = 20, kTrailingFlags = 10;

}  // namespace

TEcmFrameMap EcmAllFrames(int count) {
  TEcmFrameMap map{};
  // Counts above 256 are capped. Count 10, for example, sets byte 0 to 0xFF and byte 1 to 0x03.
  for (int n = 0; n < std::min(count, kEcmMaxFramesPerBlock); ++n)
    map[static_cast<size_t>(n / 8)] = static_cast<uint8_t>(map[static_cast<size_t>(n / 8)] | (1u << (n % 8)));
  return map;
}

bool EcmFrameWanted(const TEcmFrameMap& map, int n) {
  return n >= 0 && n < kEcmMaxFramesPerBlock && (map[static_cast<size_t>(n / 8)] >> (n % 8)) & 1;
}

int EcmFramesWanted(const TEcmFrameMap& map, int count) {
  int wanted = 0;
  for (int n = 0; n < count; ++n) wanted += EcmFrameWanted(map, n) ? 1 : 0;
  return wanted;
}

std::array<uint8_t, 4> EcmPpsInfo(const TEcmPpsInfo& pps) {
  // Frames is clamped to 1..256 before one is subtracted, so it fits a byte: 256 goes out as 255,
  // and 0 as 0.
  return {pps.PostPage, pps.Page, pps.Block, static_cast<uint8_t>(std::clamp(pps.Frames, 1, 256) - 1)};
}

bool DecodeEcmPps(std::span<const uint8_t> info, TEcmPpsInfo& pps) {
  if (info.size() < 4) return false;
  pps.PostPage = info[0];
  pps.Page = info[1];
  pps.Block = info[2];
  pps.Frames = info[3] + 1;
  return true;
}

bool DecodeEcmPpr(std::span<const uint8_t> info, TEcmFrameMap& map) {
  if (info.size() < map.size()) return false;
  std::copy_n(info.begin(), map.size(), map.begin());
  return true;
}

// ---- sending ----

TEcmPageFrames::TEcmPageFrames(std::string page, int frameSize)
    : page_(std::move(page)), frameSize_(frameSize == kEcmSmallFrameBytes ? kEcmSmallFrameBytes : kEcmFrameBytes) {}

size_t TEcmPageFrames::BytesBefore(int block) const {
  // A block holds frameSize_ * 256 bytes, e.g. 65536 with 256-byte frames, so block 2 starts at
  // 131072. The result is clamped to the page size.
  return std::min(page_.size(), static_cast<size_t>(block) * static_cast<size_t>(frameSize_) * kEcmMaxFramesPerBlock);
}

int TEcmPageFrames::BlockCount() const {
  const size_t blockBytes = static_cast<size_t>(frameSize_) * kEcmMaxFramesPerBlock;
  // Rounds up, and an empty page still counts as one block. For example, 70000 bytes at 65536 per
  // block gives 2.
  return std::max<int>(1, static_cast<int>((page_.size() + blockBytes - 1) / blockBytes));
}

int TEcmPageFrames::FramesInBlock(int block) const {
  const size_t blockBytes = static_cast<size_t>(frameSize_) * kEcmMaxFramesPerBlock;
  const size_t start = static_cast<size_t>(block) * blockBytes;
  if (start >= page_.size()) return block == 0 ? 1 : 0;  // an empty page still has one frame
  const size_t bytes = std::min(blockBytes, page_.size() - start);
  // Rounds up so a short last frame still counts. In the example above, block 1 has 4464 bytes
  // left, which at 256 per frame gives 18 frames.
  return static_cast<int>((bytes + static_cast<size_t>(frameSize_) - 1) / static_cast<size_t>(frameSize_));
}

std::span<const uint8_t> TEcmPageFrames::FrameData(int block, int n) const {
  const size_t start = (static_cast<size_t>(block) * kEcmMaxFramesPerBlock + static_cast<size_t>(n)) *
                       static_cast<size_t>(frameSize_);
  if (start >= page_.size()) return {};
  const size_t bytes = std::min(static_cast<size_t>(frameSize_), page_.size() - start);
  return AsBytes(page_).subspan(start, bytes);
}

std::string TEcmPageFrames::BlockBits(int block, const TEcmFrameMap& wanted) const {
  THdlcBitWriter writer;
  writer.PutFlags(kLeadingFlags);
  std::vector<uint8_t> frame;
  const int frames = FramesInBlock(block);
  for (int n = 0; n < frames; ++n) {
    if (!EcmFrameWanted(wanted, n)) continue;
    const auto data = FrameData(block, n);
    // Each frame carries its number within the block, so a repeat pass can skip frames and the
    // receiver still files each one in its slot.
    frame.assign({kFrameAddress, kFrameControlMore, fcFCD, static_cast<uint8_t>(n)});
    frame.insert(frame.end(), data.begin(), data.end());
    writer.PutFrame(frame);
  }
  const uint8_t rcp[3] = {kFrameAddress, kFrameControlMore, fcRCP};
  for (int i = 0; i < 3; ++i) writer.PutFrame(rcp);
  writer.PutFlags(kTrailingFlags);
  writer.PadToByte();
  return writer.TakeBytes();
}

// ---- receiving ----

void TEcmBlockReceiver::Reset(int frameSize) {
  frameSize_ = frameSize;
  for (auto& f : frames_) f.clear();
  std::fill(have_.begin(), have_.end(), false);
  rcpSeen_ = false;
}

void TEcmBlockReceiver::TakeFrame(std::span<const uint8_t> frame) {
  if (frame.size() < 3 || frame[0] != kFrameAddress) return;
  if (FcfIs(frame[2], fcRCP)) {
    rcpSeen_ = true;
    return;
  }
  if (!FcfIs(frame[2], fcFCD) || frame.size() < 5) return;
  const auto data = frame.subspan(4);
  // Data too long for the current frame size is dropped whole, not cut. frame[3] is a byte, so it
  // always indexes one of the 256 slots.
  if (data.size() > static_cast<size_t>(frameSize_)) return;
  const size_t n = frame[3];
  frames_[n].assign(reinterpret_cast<const char*>(data.data()), data.size());
  have_[n] = true;
}

TEcmFrameMap TEcmBlockReceiver::Missing(int count) const {
  TEcmFrameMap map{};
  for (int n = 0; n < std::min(count, kEcmMaxFramesPerBlock); ++n)
    if (!have_[static_cast<size_t>(n)])
      map[static_cast<size_t>(n / 8)] = static_cast<uint8_t>(map[static_cast<size_t>(n / 8)] | (1u << (n % 8)));
  return map;
}

std::string TEcmBlockReceiver::BlockData(int count) const {
  std::string out;
  // Slots are joined without padding, and a slot never filled adds nothing.
  for (int n = 0; n < std::min(count, kEcmMaxFramesPerBlock); ++n) out += frames_[static_cast<size_t>(n)];
  return out;
}

int TEcmBlockReceiver::FramesHeld() const {
  return static_cast<int>(std::count(have_.begin(), have_.end(), true));
}

}  // namespace orv
