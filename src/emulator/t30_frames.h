// T.30 control frames as a Class 1 modem passes them to the DTE: the
// address 0xFF, the control byte (0x13 for the final frame of a block, else
// 0x03), the facsimile control field and its information. Each octet holds
// the bits in the order the line sends them (first bit in the least
// significant place), so the X bit of an FCF is 0x01 and DIS reads 0x80.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/hdlc.h"

namespace orv::emu {

namespace fcf {
inline constexpr uint8_t DIS = 0x80, CSI = 0x40, NSF = 0x20, DTC = 0x81, CIG = 0x41;
inline constexpr uint8_t DCS = 0x82, TSI = 0x42, NSS = 0x22;
inline constexpr uint8_t CFR = 0x84, FTT = 0x44;
inline constexpr uint8_t MPS = 0x4E, EOM = 0x8E, EOP = 0x2E;
inline constexpr uint8_t MCF = 0x8C, RTP = 0xCC, RTN = 0x4C, PIP = 0xAC, PIN = 0x2C;
inline constexpr uint8_t DCN = 0xFA, CRP = 0x1A;
// Error correction mode: the partial page signal and the answers to it.
inline constexpr uint8_t PPS = 0xBE, PPR = 0xBC, CTC = 0x12, CTR = 0xC4, EOR = 0xCE, ERR = 0x1C;
inline constexpr uint8_t RR = 0x6E, RNR = 0xEC;
// The control field of the frames on an error correction page carrier:
// FCD (a numbered piece of page data) and RCP (the end of a block).
inline constexpr uint8_t FCD = 0x06, RCP = 0x86;
inline constexpr uint8_t kXBit = 0x01;
}  // namespace fcf

inline constexpr uint8_t kHdlcAddress = 0xFF;
inline constexpr uint8_t kControlFinal = 0x13;
inline constexpr uint8_t kControlNotFinal = 0x03;

// A frame as carried on the line, without the FCS.
struct TT30Frame {
  Bytes bytes;
  uint8_t Fcf() const { return bytes.size() > 2 ? static_cast<uint8_t>(bytes[2] & ~fcf::kXBit) : 0; }
  bool Final() const { return bytes.size() > 1 && (bytes[1] & 0x10); }
  std::span<const uint8_t> Info() const {
    return bytes.size() > 3 ? std::span<const uint8_t>(bytes).subspan(3) : std::span<const uint8_t>();
  }
};

TT30Frame MakeFrame(uint8_t fcfValue, bool final, std::span<const uint8_t> info = {});
std::string FcfName(uint8_t fcfValue);

// The 20-octet station id field of TSI/CSI: the id's last character is sent
// first, the field padded with spaces.
Bytes EncodeStationId(std::string_view id);
std::string DecodeStationId(std::span<const uint8_t> info);

// Session parameters in the terms of the Class 2 commands (+FDIS/+FDCS):
// vr resolution (0 normal, 1 fine), br rate code (0 = 2400 .. 5 = 14400),
// wd width (0 1728, 1 2048, 2 2432), ln length (0 A4, 1 B4, 2 unlimited),
// df coding (0 MH, 1 MR, 3 T.6 / MMR), ec error correction (1 with frames of
// 256 bytes), bf file transfer, st scan time code 0..7.
struct TFaxParams {
  int vr = 1, br = 5, wd = 0, ln = 2, df = 0, ec = 0, bf = 0, st = 0;
  std::string Format() const;  // "1,5,0,2,0,0,0,0"
  // Reads up to eight comma-separated values; empty fields keep the old
  // value. False for a value out of range or text that is not a number.
  bool Parse(std::string_view text);
};

int BpsFromCode(int br);   // 2400 for 0 .. 14400 for 5, 0 when out of range
int CodeFromBps(int bps);  // -1 for a rate that has no code

// What a DIS says the station can receive.
struct TDisCaps {
  bool v27 = false, v29 = false, v17 = false;
  bool fine = false;
  int maxWidth = 0;    // wd code
  int length = 0;      // ln code
  int scanCode = 0;    // Class 2 st code
  bool twoD = false;
  bool ecm = false;  // error correction mode
  bool t6 = false;   // T.6 coding (with error correction)
  // The highest rate (bps) both this and `maxBps` allow; 0 when none.
  int BestRate(int maxBps) const;
  bool SupportsRate(int bps) const;
  TFaxParams AsParams() const;  // for +FDIS: reports
};

// DIS information from the receive capabilities: 3 octets, or 4 when the
// caps offer error correction (ec) or T.6 (df 3).
Bytes EncodeDis(const TFaxParams& caps);
bool DecodeDis(std::span<const uint8_t> info, TDisCaps& caps);

// DCS information for the chosen parameters (3 octets, 4 with error
// correction); v17 picks the V.17
// coding where a rate exists in both V.29 and V.17.
Bytes EncodeDcs(const TFaxParams& params, bool v17);
// False for a DCS that names no valid rate or is too short.
bool DecodeDcs(std::span<const uint8_t> info, TFaxParams& params, bool& v17);

// Minimum scan-line time in ms for a Class 2 st code and resolution.
int ScanTimeMs(int st, bool fine);

}  // namespace orv::emu
