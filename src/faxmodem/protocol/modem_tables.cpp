/*
 * Holds the fixed tables behind speed negotiation, the Class 2/2.0 command texts and the DIS/DCS
 * frame bytes, along with the functions that read and build them. Speeds are addressed by index
 * 1..kSpeedCount, and a capability set is a byte of SpeedBit values over those indexes. The
 * helpers pick the highest common index, step down from one, or derive a set from a modem reply or
 * a DIS. Frames are built as address, control and FCF in front of the info, then DLE-stuffed and
 * closed with DLE ETX for sending. DIS and DCS bytes use the same speed and scan-time bits in both
 * directions.
 */
#include "faxmodem/protocol/modem_tables.h"

#include <algorithm>

namespace orv {

namespace {

// Row 0 is the fallback SpeedRow returns for any index outside 1..kSpeedCount.
constexpr TSpeedRow kSpeeds[kSpeedCount + 1] = {
    {0, "3", "", "", 0, 0},
    {2400, "0", "24", "24", 0x00, 0x00},
    {4800, "1", "48", "48", 0x08, 0x08},
    {7200, "2", "72", "72", 0x0C, 0x0C},
    {9600, "3", "96", "96", 0x04, 0x0C},
    {12000, "4", "121", "122", 0x28, 0x1C},
    {14400, "5", "145", "146", 0x20, 0x2C},
};

constexpr TClass2Texts kClass2Table = {"CLASS=2", {"MDL?", "MFR?", "REV?"}, "DIS", "LID", "DCC", "CON",
                                  "DIS", "DCS", "TSI", "CSI", "PTS", "HNG"};
constexpr TClass2Texts kClass20Table = {"CLASS=2.0", {"MI?", "MM?", "MR?"}, "IS", "LI", "CC", "CO",
                                   "IS", "CS", "TI", "CI", "PS", "HS"};

// Scan time in ms by code, normal and fine.
constexpr int kScanMs[8][2] = {{0, 0}, {5, 5}, {10, 5}, {10, 10}, {20, 10}, {20, 20}, {40, 20}, {40, 40}};
// DCS scan-time bits by code, normal and fine.
constexpr uint8_t kScanBits[8][2] = {{0x70, 0x70}, {0x10, 0x10}, {0x20, 0x10}, {0x20, 0x20},
                                     {0x00, 0x20}, {0x00, 0x00}, {0x40, 0x00}, {0x40, 0x40}};
// Scan-time code by the value of bits 4-6 of the third DIS/DCS byte.
constexpr int kScanCodeByBits[8] = {5, 1, 3, 4, 7, 6, 2, 0};

bool Holds(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

// The highest digit 0..maxDigit in the parenthesised group `group` (from 0)
// of a Class 2 capability range reply such as "(0,1),(0-5),(0-2),..."; -1
// when the reply has no such group or the group no such digit.
int HighestDigitInGroup(std::string_view reply, int group, char maxDigit) {
  size_t open = std::string_view::npos;
  // Each pass finds the next '(', so group 1 is the second parenthesised group: in "(0,1),(0-5)"
  // it is "0-5", whose highest digit is 5.
  for (int g = 0; g <= group; ++g) {
    open = reply.find('(', open == std::string_view::npos ? 0 : open + 1);
    if (open == std::string_view::npos) return -1;
  }
  const size_t close = reply.find(')', open);
  if (close == std::string_view::npos) return -1;
  int top = -1;
  for (char c : reply.substr(open + 1, close - open - 1))
    if (c >= '0' && c <= maxDigit) top = std::max(top, c - '0');
  return top;
}

}  // namespace

const TSpeedRow& SpeedRow(int index) {
  return kSpeeds[(index >= 1 && index <= kSpeedCount) ? index : 0];
}

int SpeedIndex(int bps) {
  for (int i = 1; i <= kSpeedCount; ++i)
    if (kSpeeds[i].Bps == bps) return i;
  // 0 means the rate is not in the table.
  return 0;
}

// Scans from the highest index down and returns the first rate both sets hold that does not exceed
// desiredBps, or 0; with desiredBps 9600 and both offering indexes 1..6, the result is 4.
int BestSpeedIndex(uint8_t modemCaps, uint8_t remoteCaps, int desiredBps) {
  for (int i = kSpeedCount; i >= 1; --i)
    if ((modemCaps & remoteCaps & SpeedBit(i)) && kSpeeds[i].Bps <= desiredBps) return i;
  return 0;
}

int TopSpeedIndex(uint8_t modemCaps, int desiredBps) {
  // A remote set of 0xFF ignores the far end; index 1 is returned even when nothing qualifies.
  return std::max(BestSpeedIndex(modemCaps, 0xFF, desiredBps), 1);
}

int LowerSpeedIndex(int index, uint8_t modemCaps, uint8_t remoteCaps) {
  // Starts one below `index`, treating an index above the table as one past its end, and returns
  // the next lower common rate or 0.
  for (int i = std::min(index, kSpeedCount + 1) - 1; i >= 1; --i)
    if (modemCaps & remoteCaps & SpeedBit(i)) return i;
  return 0;
}

uint8_t ModemSpeedsFromFtmReply(std::string_view reply) {
  // kAlwaysSpeeds are always included; the others depend on whether the reply names "72", "96",
  // "121" or "145".
  uint8_t caps = kAlwaysSpeeds;
  if (Holds(reply, "72")) caps |= SpeedBit(3);
  if (Holds(reply, "96")) caps |= SpeedBit(4);
  if (Holds(reply, "121")) caps |= SpeedBit(5);
  if (Holds(reply, "145")) caps |= SpeedBit(6);
  return caps;
}

uint8_t ModemSpeedsFromClass2Caps(std::string_view reply) {
  constexpr uint8_t kEvery = 0x7E;  // indexes 1..6
  const int top = HighestDigitInGroup(reply, 1, '9');
  // Without a readable speed group every rate is assumed (0x7E covers indexes 1..6).
  if (top < 0) return kEvery;
  uint8_t caps = kAlwaysSpeeds;
  // The top speed code in group 1 maps to indexes up to top+1: "(0-3)" gives indexes 1..4, so up
  // to 9600.
  for (int i = 1; i <= std::min(top + 1, kSpeedCount); ++i) caps |= SpeedBit(i);
  return caps;
}

// Group 4 is read with digits up to 3; a missing group gives 0.
int ModemCodingFromClass2Caps(std::string_view reply) { return std::max(0, HighestDigitInGroup(reply, 4, '3')); }

// Format 3 needs two-dimensional coding, ECM and a modem coding of 3; otherwise 1 when the modem
// reports at least 1, else 0.
int Class2DataFormat(bool twoDim, bool ecm, int modemCoding) {
  if (!twoDim) return 0;
  if (ecm && modemCoding >= 3) return 3;
  return modemCoding >= 1 ? 1 : 0;
}

int MinScanTimeMs(int code, bool fine) { return kScanMs[code & 7][fine ? 1 : 0]; }

int MinBytesPerLine(int scanTimeCode, bool fine, int bps) {
  // Example: code 2, normal resolution, 9600 bps: 10 * 9600 / 8000 = 12 bytes per line.
  return MinScanTimeMs(scanTimeCode, fine) * bps / 8000;
}

// Any class other than kClass2_0 gets the Class 2 table.
const TClass2Texts& Class2Texts(uint8_t faxClass) { return faxClass == kClass2_0 ? kClass20Table : kClass2Table; }
std::string Class2Command(const char* suffix) { return std::string("AT+F") + suffix; }
std::string Class2Reply(const char* suffix) { return std::string("+F") + suffix; }

std::vector<uint8_t> BuildFrame(uint8_t fcf, std::span<const uint8_t> info, bool final) {
  std::vector<uint8_t> frame(3 + info.size());
  frame[0] = kFrameAddress;
  frame[1] = final ? kFrameControlFinal : kFrameControlMore;
  frame[2] = fcf;
  for (size_t i = 0; i < info.size(); ++i) frame[3 + i] = info[i];
  return frame;
}

void AppendDleStuffed(std::string& out, std::span<const uint8_t> data) {
  for (uint8_t b : data) {
    out.push_back(static_cast<char>(b));
    // Each DLE data byte is doubled, so only an unpaired DLE followed by ETX ends the frame.
    if (b == static_cast<uint8_t>(kDLE)) out.push_back(kDLE);
  }
}

std::string StuffedFrame(const std::vector<uint8_t>& frame) {
  std::string out;
  AppendDleStuffed(out, frame);
  out.push_back(kDLE);
  out.push_back(kETX);
  return out;
}

std::array<uint8_t, 20> StationIdInfo(std::string_view id) {
  if (id.size() > 20) id = id.substr(0, 20);
  std::array<uint8_t, 20> info;
  info.fill(' ');
  const size_t pad = 20 - id.size();
  // The id goes last character first and right-aligned: "AB" leaves bytes 0..17 as spaces, with
  // byte 18 'B' and byte 19 'A'.
  for (size_t i = 0; i < id.size(); ++i) info[pad + i] = static_cast<uint8_t>(id[id.size() - 1 - i]);
  return info;
}

std::string StationIdFromInfo(std::span<const uint8_t> info) {
  std::string id;
  const size_t n = std::min<size_t>(info.size(), 20);
  // Reading from the end restores the order; unprintable bytes become spaces, which are then
  // trimmed.
  for (size_t i = n; i-- > 0;) {
    const char c = static_cast<char>(info[i]);
    id.push_back(c >= 0x20 && c < 0x7F ? c : ' ');
  }
  const auto first = id.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return id.substr(first, id.find_last_not_of(' ') - first + 1);
}

std::array<uint8_t, 4> DcsInfo(const TDcsValues& dcs) {
  // Bit 0x40 marks fine resolution, as DecodeDcs reads it back.
  const uint8_t speed = static_cast<uint8_t>((dcs.Fine ? 0x42 : 0x02) | SpeedRow(dcs.SpeedIndex).DcsBits |
                                             (dcs.TwoDim ? kTwoDimBit : 0));
  // Bit 0x80 says a fourth byte follows; width bit 0x01 reads back as wide through (third & 3) ==
  // 1.
  uint8_t scan = static_cast<uint8_t>(0x88 | kScanBits[dcs.ScanTimeCode & 7][dcs.Fine ? 1 : 0]);
  if (dcs.Wide) scan |= 0x01;
  uint8_t fourth = 0;
  // Without ECM the fourth byte stays 0, so Frame64 and Mmr are sent only with it.
  if (dcs.Ecm) fourth = static_cast<uint8_t>(kEcmBit | (dcs.Frame64 ? kFrame64Bit : 0) | (dcs.Mmr ? kMmrBit : 0));
  return {0x00, speed, scan, fourth};
}

std::array<uint8_t, 4> DisInfo(int topIndex, bool twoDim, bool ecm) {
  // Traced through DecodeDis, 0xF9 reads as wide, scan-time code 0 (bits value 7) and a fourth
  // byte that follows; offering ECM offers MMR with it.
  return {0x00, static_cast<uint8_t>(0x42 | SpeedRow(topIndex).DisBits | (twoDim ? kTwoDimBit : 0)), 0xF9,
          static_cast<uint8_t>(ecm ? kEcmBit | kMmrBit : 0)};
}

int ScanTimeCodeFromBits(uint8_t third) { return kScanCodeByBits[(third >> 4) & 7]; }

TDisCapabilities DecodeDis(std::span<const uint8_t> info) {
  const uint8_t second = info.size() > 1 ? info[1] : 0;
  const uint8_t third = info.size() > 2 ? info[2] : 0;
  TDisCapabilities caps;
  // Rate bits value 1 adds index 4 and value 3 adds indexes 3 and 4, while 0 and 2 add nothing;
  // bit 0x10 adds index 5 and bit 0x20 adds indexes 5 and 6.
  const int rates = (second >> 2) & 3;
  if (rates == 1) caps.Speeds |= SpeedBit(4);
  if (rates == 3) caps.Speeds |= SpeedBit(3) | SpeedBit(4);
  if (second & 0x10) caps.Speeds |= SpeedBit(5);
  if (second & 0x20) caps.Speeds |= SpeedBit(5) | SpeedBit(6);
  caps.Fine = (second & 0x40) != 0;
  caps.TwoDim = (second & kTwoDimBit) != 0;
  caps.Wide = (third & 0x03) == 0x01;
  caps.ScanTimeCode = ScanTimeCodeFromBits(third);
  // The fourth byte counts only when the third says the field goes on.
  const uint8_t fourth = info.size() > 3 && (third & 0x80) ? info[3] : 0;
  caps.Ecm = (fourth & kEcmBit) != 0;
  caps.Mmr = caps.Ecm && (fourth & kMmrBit) != 0;
  return caps;
}

TDcsValues DecodeDcs(std::span<const uint8_t> info) {
  const uint8_t second = info.size() > 1 ? info[1] : 0;
  const uint8_t third = info.size() > 2 ? info[2] : 0;
  TDcsValues dcs;
  static constexpr int kV29[4] = {1, 4, 2, 3};  // 2400, 9600, 4800, 7200
  static constexpr int kV17[4] = {6, 4, 5, 3};  // 14400, 9600, 12000, 7200
  const int rates = (second >> 2) & 3;
  // Bit 0x20 picks the V.17 table, else 0x10 gives index 5; e.g. second byte 0x24 has rates value
  // 1, giving kV17[1] = 4.
  if (second & 0x20)
    dcs.SpeedIndex = kV17[rates];
  else if (second & 0x10)
    dcs.SpeedIndex = 5;
  else
    dcs.SpeedIndex = kV29[rates];
  dcs.Fine = (second & 0x40) != 0;
  dcs.TwoDim = (second & kTwoDimBit) != 0;
  dcs.Wide = (third & 0x03) == 0x01;
  dcs.ScanTimeCode = ScanTimeCodeFromBits(third);
  const uint8_t fourth = info.size() > 3 && (third & 0x80) ? info[3] : 0;
  dcs.Ecm = (fourth & kEcmBit) != 0;
  dcs.Frame64 = dcs.Ecm && (fourth & kFrame64Bit) != 0;
  dcs.Mmr = dcs.Ecm && (fourth & kMmrBit) != 0;
  return dcs;
}

bool IsOkLine(std::string_view line) { return Holds(line, "OK"); }
bool IsConnectLine(std::string_view line) { return Holds(line, "CONNECT"); }
bool IsErrorLine(std::string_view line) { return Holds(line, "ERROR"); }
bool IsNoCarrierLine(std::string_view line) { return Holds(line, "RRIER"); }

bool StateNameFitsClass(std::string_view name, uint8_t faxClass) {
  // Only names with 'f' as the second character are checked: after that, "1..." needs Class 1,
  // "20...", "2Init1A" or "2Init1B" need 2.0, any other "2..." fits 2 or 2.0, and everything else
  // fits any class.
  if (name.size() < 3 || name[1] != 'f') return true;
  const std::string_view rest = name.substr(2);
  if (rest.starts_with("1")) return faxClass == kClass1;
  if (!rest.starts_with("2")) return true;
  if (rest.starts_with("20") || rest.starts_with("2Init1A") || rest.starts_with("2Init1B"))
    return faxClass == kClass2_0;
  return faxClass == kClass2 || faxClass == kClass2_0;
}

}  // namespace orv
