/*
 * Unit tests for the HDLC helpers, the T.30 frame field encoders and decoders, the Class 2
 * parameter text and the fault script parser. Each function is called directly, with no line or
 * clock. Encoders are checked against fixed byte values and then read back through their decoders.
 * Parsers are also fed malformed input that they must refuse.
 */
#include "emulator/t30_frames.h"

#include <gtest/gtest.h>

#include "emulator/fault_script.h"
#include "emulator/hdlc.h"

namespace orv::emu {
namespace {

TEST(Hdlc, FcsIsTheIso3309Crc) {
  const std::string check = "123456789";
  // The CRC-16/X-25 check value.
  EXPECT_EQ(Fcs16(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0x906E);
  // A frame with its FCS appended leaves the magic residue 0xF0B8 before complementing.
  const Bytes dis = WithFcs(MakeFrame(fcf::DIS, true, EncodeDis(TFaxParams{})).bytes);
  // The expected value is ~0xF0B8 truncated to 16 bits, which is 0x0F47, because Fcs16 returns the
  // complemented CRC, as the 0x906E check value shows.
  EXPECT_EQ(Fcs16(dis), static_cast<uint16_t>(~0xF0B8));
}

TEST(Hdlc, DleStuffingAndDecoding) {
  const Bytes data = {0x01, kDle, 0x02, kDle, kDle};
  const Bytes stuffed = DleStuff(data);
  // Each DLE is doubled: five bytes containing three DLEs become eight.
  EXPECT_EQ(stuffed, (Bytes{0x01, kDle, kDle, 0x02, kDle, kDle, kDle, kDle}));
  // Fed a byte at a time, with the DLE ETX that ends it.
  Bytes wire = stuffed;
  wire.push_back(kDle);
  wire.push_back(kEtx);
  wire.push_back(0x55);
  TDleDecoder decoder;
  Bytes out;
  uint8_t command = 0;
  size_t i = 0;
  // Stops after the first byte that yields a command, so i ends just past the ETX, at the index of
  // 0x55.
  for (; i < wire.size() && command == 0; ++i) {
    size_t used = 0;
    command = decoder.Decode(std::span<const uint8_t>(&wire[i], 1), out, used);
  }
  EXPECT_EQ(command, kEtx);
  EXPECT_EQ(out, data);
  EXPECT_EQ(i, wire.size() - 1);  // the byte after DLE ETX is not taken
  // DLE SUB is two DLE bytes.
  out.clear();
  size_t used = 0;
  decoder.Reset();
  const Bytes sub = {kDle, kSub};
  // DLE SUB expands to two DLE bytes and returns 0, meaning no command.
  EXPECT_EQ(decoder.Decode(sub, out, used), 0);
  EXPECT_EQ(out, (Bytes{kDle, kDle}));
}

TEST(T30Frames, StationIdIsSentLastCharacterFirst) {
  const Bytes field = EncodeStationId("12345");
  ASSERT_EQ(field.size(), 20u);
  // The id is reversed and padded with spaces at the front to 20 bytes: "12345" becomes 15 spaces
  // followed by "54321".
  EXPECT_EQ(std::string(field.begin(), field.end()), std::string(15, ' ') + "54321");
  EXPECT_EQ(DecodeStationId(field), "12345");
  EXPECT_EQ(DecodeStationId(EncodeStationId("+1 555 0100")), "+1 555 0100");
  // Ids longer than 20 characters are cut to the field size.
  EXPECT_EQ(EncodeStationId(std::string(30, 'x')).size(), 20u);
}

struct TDcsCase {
  int bps;
  bool v17;
  uint8_t rateBits;  // T.30 bits 11-14 as the second octet holds them
};

TEST(T30Frames, DcsRatesFollowTheT30Table) {
  // Rates that exist with and without V.17 differ only in 0x20 under the 0x3C mask: 9600 is 0x04
  // plain and 0x24 with V.17.
  const TDcsCase cases[] = {{2400, false, 0x00},  {4800, false, 0x08},  {7200, false, 0x0C}, {9600, false, 0x04},
                            {7200, true, 0x2C},   {9600, true, 0x24},   {12000, true, 0x28}, {14400, true, 0x20}};
  for (const TDcsCase& c : cases) {
    TFaxParams p;
    p.br = CodeFromBps(c.bps);
    p.vr = 1;
    const Bytes dcs = EncodeDcs(p, c.v17);
    EXPECT_EQ(dcs[1] & 0x3C, c.rateBits) << c.bps;
    // vr = 1 (fine resolution) sets 0x40 in the second octet.
    EXPECT_EQ(dcs[1] & 0x40, 0x40) << "fine";
    TFaxParams back;
    bool v17 = false;
    ASSERT_TRUE(DecodeDcs(dcs, back, v17)) << c.bps;
    EXPECT_EQ(BpsFromCode(back.br), c.bps);
    EXPECT_EQ(v17, c.v17);
    EXPECT_EQ(back.vr, 1);
  }
  // Rate codes the table does not define are refused.
  TFaxParams p;
  bool v17 = false;
  for (const uint8_t bad : {0x10, 0x14, 0x18, 0x1C, 0x30, 0x34, 0x38, 0x3C})
    EXPECT_FALSE(DecodeDcs(Bytes{0x00, static_cast<uint8_t>(0x02 | bad), 0x00}, p, v17)) << int(bad);
  // A DCS shorter than three octets is refused.
  EXPECT_FALSE(DecodeDcs(Bytes{0x00, 0x02}, p, v17));
}

TEST(T30Frames, DisCapabilities) {
  TFaxParams caps;
  caps.vr = 1;
  caps.br = 5;
  caps.st = 0;
  caps.ln = 2;
  TDisCaps dis;
  ASSERT_TRUE(DecodeDis(EncodeDis(caps), dis));
  EXPECT_TRUE(dis.v27 && dis.v29 && dis.v17 && dis.fine);
  // BestRate gives the fastest rate offered that is not above its limit: a limit of 10000 with
  // V.17 offered gives 9600.
  EXPECT_EQ(dis.BestRate(14400), 14400);
  EXPECT_EQ(dis.BestRate(10000), 9600);
  EXPECT_EQ(dis.scanCode, 0);
  EXPECT_EQ(dis.length, 2);
  caps.br = 3;
  caps.vr = 0;
  ASSERT_TRUE(DecodeDis(EncodeDis(caps), dis));
  EXPECT_FALSE(dis.v17);
  EXPECT_FALSE(dis.fine);
  // br = 3 offers no V.17, so a 14400 limit falls back to 9600.
  EXPECT_EQ(dis.BestRate(14400), 9600);
  caps.br = 0;
  ASSERT_TRUE(DecodeDis(EncodeDis(caps), dis));
  // br = 0 offers only 2400.
  EXPECT_EQ(dis.BestRate(14400), 2400);
  // A DIS of one octet is refused.
  EXPECT_FALSE(DecodeDis(Bytes{0x00}, dis));
}

// The coding and error correction bits: a DIS or DCS grows a 4th octet
// (announced by 0x80 of the 3rd) only for error correction or T.6, and each
// reads back as it was written.
TEST(T30Frames, CodingAndErrorCorrectionOctets) {
  struct TCodingCase {
    int df, ec;
    size_t octets;
    bool twoD, ecm, t6;  // what the DIS offers
  };
  const TCodingCase cases[] = {
      {0, 0, 3, false, false, false},
      {1, 0, 3, true, false, false},
      {0, 1, 4, false, true, false},
      {1, 1, 4, true, true, false},
      {3, 1, 4, true, true, true},
  };
  for (const TCodingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.df) + "," + std::to_string(c.ec));
    TFaxParams p;
    p.df = c.df;
    p.ec = c.ec;
    const Bytes dis = EncodeDis(p);
    EXPECT_EQ(dis.size(), c.octets);
    TDisCaps caps;
    ASSERT_TRUE(DecodeDis(dis, caps));
    EXPECT_EQ(caps.twoD, c.twoD);
    EXPECT_EQ(caps.ecm, c.ecm);
    EXPECT_EQ(caps.t6, c.t6);
    const Bytes dcs = EncodeDcs(p, true);
    EXPECT_EQ(dcs.size(), c.octets);
    TFaxParams back;
    bool v17 = false;
    ASSERT_TRUE(DecodeDcs(dcs, back, v17));
    EXPECT_EQ(back.df, c.df);
    EXPECT_EQ(back.ec, c.ec);
  }
  // A 4th octet without the 3rd's announcing bit, or cut off, says nothing.
  TDisCaps caps;
  // The 4th octet is ignored without 0x80 in the 3rd, and 0x80 with no 4th octet sets nothing.
  ASSERT_TRUE(DecodeDis(Bytes{0x00, 0x02, 0x00, 0x44}, caps));
  EXPECT_FALSE(caps.ecm);
  ASSERT_TRUE(DecodeDis(Bytes{0x00, 0x02, 0x80}, caps));
  EXPECT_FALSE(caps.ecm);
}

TEST(T30Frames, ClassTwoParameterText) {
  TFaxParams p;
  EXPECT_TRUE(p.Parse("0,3"));
  // Fields missing from the text keep their defaults: "0,3" formats as "0,3,0,2,0,0,0,0".
  EXPECT_EQ(p.Format(), "0,3,0,2,0,0,0,0");
  // Empty fields are skipped; the eighth field sets st.
  EXPECT_TRUE(p.Parse(",,,,,,,7"));
  EXPECT_EQ(p.st, 7);
  for (const char* bad : {"2", "0,6", "a", "1,5,0,2,0,0,0,0,0", "0,-1"}) {
    TFaxParams q;
    EXPECT_FALSE(q.Parse(bad)) << bad;
    // A failed parse leaves every field at its default.
    EXPECT_EQ(q.Format(), TFaxParams{}.Format()) << bad;
  }
}

TEST(FaultScript, ParsesEachFault) {
  TFaults f;
  std::string error;
  // Faults are comma-separated name=value items; hangup takes a code@page pair, here code 52 on
  // page 2.
  ASSERT_TRUE(ParseFaults("busy,ftt=9600,rtn=2,rtp=3,badpage=1,hangup=52@2,carrierlost=1,corrupt=0.5,vanish=2,seed=7",
                          f, error))
      << error;
  EXPECT_EQ(f.dial, TDialFault::Busy);
  EXPECT_EQ(f.fttAtBps, 9600);
  EXPECT_EQ(f.rtnPage, 2);
  EXPECT_EQ(f.rtpPage, 3);
  EXPECT_EQ(f.badPage, 1);
  EXPECT_EQ(f.hangupCode, 52);
  EXPECT_EQ(f.hangupPage, 2);
  EXPECT_EQ(f.carrierLostPage, 1);
  EXPECT_DOUBLE_EQ(f.corruptRate, 0.5);
  EXPECT_EQ(f.vanishPage, 2);
  EXPECT_EQ(f.seed, 7u);
  EXPECT_TRUE(f.ecmBadFrames.empty());
  // ecmbad takes colon-separated frame numbers from 0 to 255.
  ASSERT_TRUE(ParseFaults("ecmbad=3:17:255", f, error)) << error;
  EXPECT_EQ(f.ecmBadFrames, (std::vector<int>{3, 17, 255}));
  EXPECT_TRUE(f.EcmFrameBad(17));
  EXPECT_FALSE(f.EcmFrameBad(4));
  EXPECT_NE(f.Describe().find("ecmbad=3:17:255"), std::string::npos);
  ASSERT_TRUE(ParseFaults("ecmdead=4", f, error)) << error;
  EXPECT_TRUE(f.EcmFrameDead(4));
  EXPECT_FALSE(f.EcmFrameDead(3));
  EXPECT_NE(f.Describe().find("ecmdead=4"), std::string::npos);
  // Refused inputs include an unknown name, an empty value, a corrupt rate above 1, page 0, a
  // frame of 256 or more, and a negative frame.
  for (const char* bad : {"bogus", "ftt=", "corrupt=2", "rtn=0", "hangup=x", "hangup=1@0", "ecmbad=", "ecmbad=256",
                          "ecmbad=1:x", "ecmbad=-1", "ecmdead=", "ecmdead=300"}) {
    TFaults g;
    EXPECT_FALSE(ParseFaults(bad, g, error)) << bad;
    // Every refusal's error text contains "fault".
    EXPECT_NE(error.find("fault"), std::string::npos);
  }
}

}  // namespace
}  // namespace orv::emu
