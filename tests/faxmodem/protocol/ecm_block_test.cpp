// Error correction mode pieces: HDLC bit framing, the block frames a sender
// makes and a receiver collects, the PPS/PPR fields and the ECM bits of
// DIS/DCS.
#include <gtest/gtest.h>

#include <random>

#include "base/hdlc_bits.h"
#include "faxmodem/protocol/ecm_block.h"
#include "faxmodem/protocol/modem_reply.h"
#include "faxmodem/protocol/modem_tables.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> ReadFrames(const std::string& bits, int* damaged = nullptr) {
  std::vector<Bytes> frames;
  THdlcBitReader reader([&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
  reader.Put(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bits.data()), bits.size()));
  if (damaged) *damaged = reader.DamagedFrames();
  return frames;
}

std::string RandomPage(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string page(bytes, '\0');
  for (auto& c : page) c = static_cast<char>(random() & 0xFF);
  return page;
}

TEST(HdlcBits, CheckSequenceOfTheStandardTestString) {
  const std::string check = "123456789";
  EXPECT_EQ(Fcs16(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0x906E);
}

TEST(HdlcBits, FlagsAndZeroInsertionOnTheLine) {
  THdlcBitWriter writer;
  writer.PutFlags(1);
  writer.PutFrame(Bytes{0xFF});  // eight ones: a zero after the fifth
  writer.PadToByte();
  const std::string bits = writer.TakeBytes();
  ASSERT_GE(bits.size(), 4u);
  EXPECT_EQ(static_cast<uint8_t>(bits[0]), 0x7E);
  // After the flag: 1 1 1 1 1 (0) 1 1 1, low bit first.
  EXPECT_EQ(static_cast<uint8_t>(bits[1]), 0b11011111);
  EXPECT_EQ(static_cast<uint8_t>(bits[2]) & 0x01, 0x01);
}

// Every byte value, runs of ones across byte edges, frames of every length
// up to an ECM frame and beyond the limit.
TEST(HdlcBits, FramesComeBackWhateverTheirBytes) {
  THdlcBitWriter writer;
  std::vector<Bytes> sent;
  std::mt19937 random(7);
  for (size_t length : {4u, 5u, 31u, 64u + 4u, 256u + 4u}) {
    Bytes frame(length);
    for (auto& b : frame) b = static_cast<uint8_t>(random() & 0xFF);
    sent.push_back(frame);
  }
  sent.push_back(Bytes(300, 0xFF));
  sent.push_back(Bytes(260, 0x7E));
  writer.PutFlags(3);
  for (const auto& f : sent) writer.PutFrame(f);
  writer.PutFrame(Bytes(THdlcBitReader::kMaxFrameBytes + 1, 0x55));  // too long
  writer.PutFlags(2);
  writer.PadToByte();
  int damaged = 0;
  const auto got = ReadFrames(writer.TakeBytes(), &damaged);
  sent.erase(sent.begin() + 5);  // 300 bytes is over the limit too
  EXPECT_EQ(got, sent);
  EXPECT_EQ(damaged, 2);
}

TEST(HdlcBits, ADamagedFrameIsCountedAndTheNextOneStillRead) {
  THdlcBitWriter writer;
  writer.PutFlags(2);
  writer.PutFrame(Bytes{0xFF, 0x03, 0x06, 0x00, 1, 2, 3, 4});
  writer.PutFrame(Bytes{0xFF, 0x03, 0x06, 0x01, 5, 6, 7, 8});
  writer.PadToByte();
  std::string bits = writer.TakeBytes();
  bits[4] = static_cast<char>(bits[4] ^ 0x10);  // inside the first frame
  int damaged = 0;
  const auto got = ReadFrames(bits, &damaged);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][3], 0x01);
  EXPECT_EQ(damaged, 1);
}

TEST(EcmBlock, APageIsCutIntoBlocksOfAtMost256Frames) {
  const struct {
    size_t Bytes;
    int FrameSize, Blocks, LastBlockFrames;
  } cases[] = {{0, 256, 1, 1},        {1, 256, 1, 1},         {256, 256, 1, 1},
               {257, 256, 1, 2},      {65536, 256, 1, 256},   {65537, 256, 2, 1},
               {100000, 64, 7, 27},   {16384, 64, 1, 256}};
  for (const auto& c : cases) {
    const TEcmPageFrames page(RandomPage(c.Bytes, 1), c.FrameSize);
    EXPECT_EQ(page.BlockCount(), c.Blocks) << c.Bytes;
    EXPECT_EQ(page.FramesInBlock(c.Blocks - 1), c.LastBlockFrames) << c.Bytes;
  }
}

// A sender's blocks through the bit reader into a receiver give the page
// back; frames lost on the way are exactly the ones the receiver's map
// asks for, and sending those again completes the block.
TEST(EcmBlock, LostFramesAreAskedForAndSentAgain) {
  const std::string page = RandomPage(150000, 3);
  const TEcmPageFrames frames(page, 256);
  ASSERT_EQ(frames.BlockCount(), 3);
  std::string received;
  TEcmBlockReceiver receiver;
  for (int block = 0; block < frames.BlockCount(); ++block) {
    const int count = frames.FramesInBlock(block);
    receiver.Reset(256);
    // First pass: frames 3, 100 and the block's last one are damaged.
    std::string bits = frames.BlockBits(block, EcmAllFrames(count));
    for (const auto& frame : ReadFrames(bits)) {
      const bool lose = frame.size() > 3 && frame[2] == fcFCD && (frame[3] == 3 || frame[3] == 100 || frame[3] == count - 1);
      if (!lose) receiver.TakeFrame(frame);
    }
    EXPECT_TRUE(receiver.RcpSeen());
    const TEcmFrameMap missing = receiver.Missing(count);
    EXPECT_EQ(EcmFramesWanted(missing, count), count > 100 ? 3 : 2) << block;
    EXPECT_TRUE(EcmFrameWanted(missing, 3));
    EXPECT_TRUE(EcmFrameWanted(missing, count - 1));
    // The second pass carries the wanted frames only.
    receiver.ClearRcp();
    const auto again = ReadFrames(frames.BlockBits(block, missing));
    EXPECT_EQ(again.size(), static_cast<size_t>(EcmFramesWanted(missing, count)) + 3);
    for (const auto& frame : again) receiver.TakeFrame(frame);
    EXPECT_EQ(EcmFramesWanted(receiver.Missing(count), count), 0);
    received += receiver.BlockData(count);
  }
  EXPECT_EQ(received, page);
}

TEST(EcmBlock, ReceiverIgnoresFramesItCannotPlace) {
  TEcmBlockReceiver receiver(64);
  receiver.TakeFrame(Bytes{0xFF, 0x03, fcFCD});                       // no frame number
  receiver.TakeFrame(Bytes{0x00, 0x03, fcFCD, 0x01, 0x01});           // not the fax address
  receiver.TakeFrame(Bytes{0xFF, 0x03, fcDCS, 0x02, 0x00, 0x00});     // not a data frame
  Bytes tooLong{0xFF, 0x03, fcFCD, 0x04};
  tooLong.resize(4 + 65, 0xAA);
  receiver.TakeFrame(tooLong);                                        // longer than the frame size
  EXPECT_EQ(receiver.FramesHeld(), 0);
  EXPECT_FALSE(receiver.RcpSeen());
}

TEST(EcmBlock, PartialPageSignalAndRequestFields) {
  const TEcmPpsInfo pps{fcEOP, 2, 1, 256};
  const auto info = EcmPpsInfo(pps);
  EXPECT_EQ(info, (std::array<uint8_t, 4>{fcEOP, 2, 1, 255}));
  TEcmPpsInfo back;
  ASSERT_TRUE(DecodeEcmPps(info, back));
  EXPECT_EQ(back.Frames, 256);
  EXPECT_EQ(back.Block, 1);
  EXPECT_FALSE(DecodeEcmPps(std::span(info).first(3), back));

  Bytes ppr{0xFF, 0x13, fcPPR};
  ppr.resize(3 + 32, 0);
  ppr[3 + 12] = 0x81;  // frames 96 and 103
  const TReceivedFrame f = DecodeReceivedFrame(ppr);
  ASSERT_EQ(f.Kind, TFrameKind::Ppr);
  TEcmFrameMap map;
  ASSERT_TRUE(DecodeEcmPpr(f.Info, map));
  EXPECT_TRUE(EcmFrameWanted(map, 96));
  EXPECT_TRUE(EcmFrameWanted(map, 103));
  EXPECT_EQ(EcmFramesWanted(map, 256), 2);
  EXPECT_FALSE(DecodeEcmPpr(std::span(f.Info).first(31), map));
}

TEST(EcmBlock, FrameKindsOfTheCorrectionExchange) {
  const struct {
    uint8_t Fcf;
    TFrameKind Kind;
  } cases[] = {{fcPPS, TFrameKind::Pps}, {0xBE, TFrameKind::Pps}, {fcPPR, TFrameKind::Ppr},
               {fcCTC, TFrameKind::Ctc}, {fcCTR, TFrameKind::Ctr}, {fcEOR, TFrameKind::Eor},
               {fcERR, TFrameKind::Err}, {fcRR, TFrameKind::Rr},   {fcRNR, TFrameKind::Rnr},
               {fcMPS, TFrameKind::Mps}, {fcMCF, TFrameKind::Mcf}};
  for (const auto& c : cases)
    EXPECT_EQ(DecodeReceivedFrame(Bytes{0xFF, 0x13, c.Fcf}).Kind, c.Kind) << int(c.Fcf);
}

TEST(EcmBlock, DisAndDcsCarryErrorCorrectionAndT6Coding) {
  const auto dis = DisInfo(6, true, true);
  EXPECT_EQ(dis[3], kEcmBit | kMmrBit);
  EXPECT_TRUE(DecodeDis(dis).Ecm);
  EXPECT_TRUE(DecodeDis(dis).Mmr);
  EXPECT_FALSE(DecodeDis(DisInfo(6, true)).Ecm);
  // Without the extend bit in the third byte the fourth says nothing.
  EXPECT_FALSE(DecodeDis(std::array<uint8_t, 4>{0x00, 0x6E, 0x79, kEcmBit}).Ecm);
  // T.6 without ECM is not a capability.
  EXPECT_FALSE(DecodeDis(std::array<uint8_t, 4>{0x00, 0x6E, 0xF9, kMmrBit}).Mmr);

  TDcsValues dcs{6, true, false, 0, false};
  dcs.Ecm = true;
  dcs.Mmr = true;
  dcs.Frame64 = true;
  const auto info = DcsInfo(dcs);
  EXPECT_EQ(info[3], kEcmBit | kFrame64Bit | kMmrBit);
  const TDcsValues back = DecodeDcs(info);
  EXPECT_TRUE(back.Ecm && back.Mmr && back.Frame64);
  EXPECT_EQ(DcsInfo(TDcsValues{6, true, false, 0, true})[3], 0);
}

}  // namespace
}  // namespace orv
