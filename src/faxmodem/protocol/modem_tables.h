// File: faxmodem/protocol/modem_tables.h
//
// The tables both fax engines (sender and receiver) share: the speed table,
// the Class 2 / Class 2.0 command and reply texts, the Class 1 HDLC control
// bytes, DIS/DCS coding, the TSI/CSI station id layout and the minimum scan
// line length.
//
// Control bytes are held bit-reversed against the order in which T.30 draws
// them (the order a Class 1 modem delivers them): DIS 0x80, DCS 0x83 ... A
// received control byte is matched with or without its low (final-frame "X")
// bit.
//
// Where real devices depart from the tables: a remote offering V.17 (14400)
// can always run 12000 too, so DIS decoding adds 12000 with 14400; and a DCS
// at 12000 names V.17 12000 (bits 12 and 14, 0x28), the modulation the page
// modem uses ("122").
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// TFaxClass ordinals as the session record keeps them.
inline constexpr uint8_t kClassUnknown = 0, kClassDetect = 1, kClass1 = 2, kClass2 = 3,
                         kClass2_0 = 4;

// ---- speeds (index 1..6) ----
inline constexpr int kSpeedCount = 6;
struct TSpeedRow {
  int Bps;
  const char* Class2Code;
  const char* TrainModulation;
  const char* PageModulation;
  uint8_t DcsBits;  // speed bits of a DCS's second information byte
  uint8_t DisBits;  // speed bits of a receiver's DIS for this top speed
};
// Row for index 1..6 (index 0 is unused).
const TSpeedRow& SpeedRow(int index);
// Speed index of `bps`, 0 when not in the table.
int SpeedIndex(int bps);
// Capability bit of speed index i: 1 << i.
constexpr uint8_t SpeedBit(int index) { return static_cast<uint8_t>(1u << index); }
inline constexpr uint8_t kAlwaysSpeeds = (1u << 1) | (1u << 2);  // 2400, 4800

// The highest index in both capability sets whose bps is at most `desiredBps`
// (0 when none).
int BestSpeedIndex(uint8_t modemCaps, uint8_t remoteCaps, int desiredBps);
// The fastest index the modem offers at most `desiredBps` (at least 1): what
// a receiver offers and a Class 2 sender asks its modem for.
int TopSpeedIndex(uint8_t modemCaps, int desiredBps);
// The next lower index below `index` in both sets (0 when none).
int LowerSpeedIndex(int index, uint8_t modemCaps, uint8_t remoteCaps);
// Speed capabilities from an "AT+FTM=?" reply: 2400 and 4800 always; 7200,
// 9600, 12000, 14400 when "72", "96", "121", "145" appear.
uint8_t ModemSpeedsFromFtmReply(std::string_view reply);
// Speed capabilities from a Class 2 "AT+FDCC=?" / Class 2.0 "AT+FCC=?"
// reply, e.g. "(0,1),(0-3),(0-2),...": every speed up to the highest bit
// rate code of the second group (code 0 is 2400 ... 5 is 14400). A reply
// without that group says nothing: every speed.
uint8_t ModemSpeedsFromClass2Caps(std::string_view reply);
// The best page coding a Class 2 / 2.0 modem takes from the same reply: the
// highest data-format code of the fifth group (0 MH, 1 MR, 2 uncompressed,
// 3 MMR); 0 when the reply has no such group.
int ModemCodingFromClass2Caps(std::string_view reply);
// The data format to put into the Class 2/2.0 capabilities command: MMR (3)
// with error correction, else MR (1), when 2-D coding is wanted and the
// modem's best format allows it; MH (0) otherwise.
int Class2DataFormat(bool twoDim, bool ecm, int modemCoding);

// ---- scan time ----
// Minimum scan time in ms for a scan-time code 0..7.
int MinScanTimeMs(int code, bool fine);
// Minimum bytes per scan line: ms x bps / 8000.
int MinBytesPerLine(int scanTimeCode, bool fine, int bps);

// ---- Class 2 / 2.0 texts ----
struct TClass2Texts {
  const char* ClassCommand;
  const char* ModelQueries[3];
  const char* SendCaps;      // command
  const char* StationId;     // command
  const char* ReceiveCaps;   // command
  const char* Connection;    // reply
  const char* RemoteCaps;    // reply
  const char* SessionParams; // reply
  const char* RemoteTsi;     // reply
  const char* RemoteCsi;     // reply
  const char* PageResult;    // reply
  const char* Hangup;        // report
};
const TClass2Texts& Class2Texts(uint8_t faxClass);
// "AT+F" + suffix.
std::string Class2Command(const char* suffix);
// "+F" + suffix.
std::string Class2Reply(const char* suffix);

// ---- Class 1 frames ----
inline constexpr uint8_t fcCSI = 0x40, fcTSI = 0x43, fcDIS = 0x80, fcDCS = 0x83, fcCFR = 0x84,
                         fcFTT = 0x44, fcMPS = 0x4F, fcEOM = 0x8F, fcEOP = 0x2F, fcMCF = 0x8C,
                         fcRTN = 0x4C, fcRTP = 0xCC, fcDCN = 0xFB;
// Error correction mode: the sender's partial page signal, continue to
// correct, end of retransmission and receiver ready; the receiver's partial
// page request, answers to CTC and EOR and receiver not ready; the data
// frames and the end-of-block frame carried at the page speed.
inline constexpr uint8_t fcPPS = 0xBF, fcCTC = 0x13, fcEOR = 0xCF, fcRR = 0x6F, fcPPR = 0xBC, fcCTR = 0xC4,
                         fcERR = 0x1C, fcRNR = 0xEC, fcFCD = 0x06, fcRCP = 0x86;
inline constexpr uint8_t kFrameAddress = 0xFF, kFrameControlMore = 0x03, kFrameControlFinal = 0x13;
inline constexpr char kDLE = 0x10, kETX = 0x03, kXON = 0x11;

// True when received control byte `fcf` is `code` (with or without the low bit).
constexpr bool FcfIs(uint8_t fcf, uint8_t code) { return (fcf | 1) == (code | 1); }

// A frame as sent: address, control (final or not), control byte, info.
std::vector<uint8_t> BuildFrame(uint8_t fcf, std::span<const uint8_t> info, bool final);
// DLE-stuffed frame bytes followed by DLE ETX, as written to the modem.
std::string StuffedFrame(const std::vector<uint8_t>& frame);
// Each 0x10 doubled.
void AppendDleStuffed(std::string& out, std::span<const uint8_t> data);

// TSI/CSI information: spaces for what the id lacks of 20, then the id's
// characters last to first.
std::array<uint8_t, 20> StationIdInfo(std::string_view id);
// The station id from a received TSI/CSI information field (reversed back,
// trimmed).
std::string StationIdFromInfo(std::span<const uint8_t> info);

struct TDcsValues {
  int SpeedIndex = 4;
  bool Fine = false;
  bool Wide = false;
  int ScanTimeCode = 0;
  bool TwoDim = false;  // two-dimensional (MR) coding, bit 16
  bool Ecm = false;     // error correction mode, bit 27
  bool Frame64 = false; // ECM frames of 64 bytes instead of 256, bit 28
  bool Mmr = false;     // T.6 (MMR) coding, bit 31 (with ECM only)
};
// The two-dimensional coding bit (T.30 bit 16) of the second DIS/DCS byte.
inline constexpr uint8_t kTwoDimBit = 0x80;
// Bits of the fourth DIS/DCS byte: error correction mode (27), 64-byte
// frames (28, DCS only) and T.6 coding (31).
inline constexpr uint8_t kEcmBit = 0x04, kFrame64Bit = 0x08, kMmrBit = 0x40;
// DCS information: 0x00, speed/resolution/coding, scan time, ECM/MMR.
std::array<uint8_t, 4> DcsInfo(const TDcsValues& dcs);
// DIS information of a receiver whose top speed is `topIndex`, offering
// two-dimensional coding when `twoDim`, and error correction mode with T.6
// coding when `ecm`.
std::array<uint8_t, 4> DisInfo(int topIndex, bool twoDim = false, bool ecm = false);

struct TDisCapabilities {
  uint8_t Speeds = kAlwaysSpeeds;
  bool Fine = false;
  bool Wide = false;
  int ScanTimeCode = 0;
  bool TwoDim = false;  // the remote can receive two-dimensional (MR) coding
  bool Ecm = false;     // ... error correction mode
  bool Mmr = false;     // ... T.6 (MMR) coding (meaningful with Ecm)
};
// Decodes a received DIS information field (shorter fields count as zeros).
TDisCapabilities DecodeDis(std::span<const uint8_t> info);
// Decodes a received DCS information field.
TDcsValues DecodeDcs(std::span<const uint8_t> info);
// Scan-time code from bits 4-6 of the third byte.
int ScanTimeCodeFromBits(uint8_t third);

// ---- reply lines ----
// Debug check of the engines' states: a state named "?f1..." runs only in
// Class 1, "?f2..." only in Class 2 or 2.0, and "?f20..." or the +FLO/+FNR
// steps "?f2Init1A"/"?f2Init1B" only in Class 2.0 (? is t or r).
bool StateNameFitsClass(std::string_view stateName, uint8_t faxClass);

bool IsOkLine(std::string_view line);
bool IsConnectLine(std::string_view line);
bool IsErrorLine(std::string_view line);
bool IsNoCarrierLine(std::string_view line);

}  // namespace orv
