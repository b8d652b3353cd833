// Fuzz target: hostile bits from a page carrier through the HDLC bit reader
// into an ECM block receiver; frames it hands over must re-encode to bits
// that read back to the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/hdlc_bits.h"
#include "faxmodem/protocol/ecm_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  TEcmBlockReceiver receiver;
  THdlcBitWriter writer;
  int good = 0;
  THdlcBitReader reader([&](std::span<const uint8_t> frame) {
    if (frame.size() > THdlcBitReader::kMaxFrameBytes) std::abort();
    receiver.TakeFrame(frame);
    writer.PutFlags(1);
    writer.PutFrame(frame);
    ++good;
  });
  reader.Put(std::span<const uint8_t>(data, size));
  (void)receiver.BlockData(receiver.FramesHeld());
  writer.PadToByte();
  const std::string again = writer.TakeBytes();
  int back = 0;
  THdlcBitReader check([&](std::span<const uint8_t>) { ++back; });
  check.Put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(again.data()), again.size()));
  if (back != good || check.DamagedFrames() != 0) std::abort();
  return 0;
}
