/*
 * Converts between the Class 2 parameter codes of TFaxParams and the information octets of T.30
 * DIS and DCS frames, and builds and names control frames. Octets hold bits in line order, so bit
 * masks here are mirror images of the T.30 bit numbers. Senders build DIS or DCS info with
 * EncodeDis or EncodeDcs and wrap it with MakeFrame. Receivers read it back with DecodeDis or
 * DecodeDcs. Station ids and the comma-separated parameter text have their own encoders.
 */
#include "emulator/t30_frames.h"

#include <charconv>
#include <cstdio>

namespace orv::emu {
namespace {

// The index is the br code, in ascending order; BpsFromCode, CodeFromBps and BestRate all rely on
// that.
constexpr int kRates[] = {2400, 4800, 7200, 9600, 12000, 14400};

// Scan-time bits (T.30 bits 21-23) of a DIS for each Class 2 st code.
constexpr uint8_t kDisScanBits[8] = {0x70, 0x10, 0x60, 0x20, 0x30, 0x00, 0x50, 0x40};

// A DCS names a single time, taken from ScanTimeMs; any time other than 0, 5, 10 or 40 ms is sent
// as 20 ms.
uint8_t DcsScanBits(int ms) {
  switch (ms) {
    case 0: return 0x70;
    case 5: return 0x10;
    case 10: return 0x20;
    case 40: return 0x40;
    default: return 0x00;  // 20 ms
  }
}

// Picks an st code whose time is the same at both resolutions, e.g. 10 ms gives st 3, and
// ScanTimeMs(3, false) and ScanTimeMs(3, true) both give 10.
int StFromMs(int ms) {
  switch (ms) {
    case 0: return 0;
    case 5: return 1;
    case 10: return 3;
    case 40: return 7;
    default: return 5;
  }
}

// T.30 bits 17-18: 255 mm (bit 17), 303 mm (bit 18); bits 19-20: B4 (bit 19),
// unlimited (bit 20).
uint8_t WidthBits(int wd) { return wd == 1 ? 0x01 : wd == 2 ? 0x02 : 0x00; }
// Both bits set reads as width 0, like neither.
int WidthFromBits(uint8_t bits) { return (bits & 0x03) == 0x01 ? 1 : (bits & 0x03) == 0x02 ? 2 : 0; }
uint8_t LengthBits(int ln) { return ln == 1 ? 0x04 : ln == 2 ? 0x08 : 0x00; }
int LengthFromBits(uint8_t bits) { return (bits & 0x0C) == 0x04 ? 1 : (bits & 0x0C) == 0x08 ? 2 : 0; }

}  // namespace

// No FCS is added, and fcfValue goes in unchanged, so the caller sets the X bit.
TT30Frame MakeFrame(uint8_t fcfValue, bool final, std::span<const uint8_t> info) {
  TT30Frame frame;
  frame.bytes.reserve(3 + info.size());
  frame.bytes.push_back(kHdlcAddress);
  frame.bytes.push_back(final ? kControlFinal : kControlNotFinal);
  frame.bytes.push_back(fcfValue);
  for (const uint8_t b : info) frame.bytes.push_back(b);
  return frame;
}

std::string FcfName(uint8_t value) {
  // The X bit is masked so both directions get one name; unknown values print in hex with the X
  // bit kept.
  switch (value & ~fcf::kXBit) {
    case fcf::DIS: return "DIS";
    case fcf::CSI: return "CSI";
    case fcf::NSF: return "NSF";
    case fcf::DCS: return "DCS";
    case fcf::TSI: return "TSI";
    case fcf::CFR: return "CFR";
    case fcf::FTT: return "FTT";
    case fcf::MPS: return "MPS";
    case fcf::EOM: return "EOM";
    case fcf::EOP: return "EOP";
    case fcf::MCF: return "MCF";
    case fcf::RTP: return "RTP";
    case fcf::RTN: return "RTN";
    case fcf::PIP: return "PIP";
    case fcf::PIN: return "PIN";
    case fcf::DCN: return "DCN";
    case fcf::CRP: return "CRP";
    case fcf::PPS: return "PPS";
    case fcf::PPR: return "PPR";
    case fcf::CTC: return "CTC";
    case fcf::CTR: return "CTR";
    case fcf::EOR: return "EOR";
    case fcf::ERR: return "ERR";
    case fcf::RR: return "RR";
    case fcf::RNR: return "RNR";
    default: break;
  }
  // Eight bytes fit "FCF", two hex digits and the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "FCF%02X", value);
  return buf;
}

Bytes EncodeStationId(std::string_view id) {
  if (id.size() > 20) id = id.substr(0, 20);
  Bytes field(20, ' ');
  // The id is reversed into the field's tail: "AB" gives 18 spaces, then 'B', then 'A'.
  for (size_t i = 0; i < id.size(); ++i) field[19 - i] = static_cast<uint8_t>(id[i]);
  return field;
}

std::string DecodeStationId(std::span<const uint8_t> info) {
  std::string id;
  // Reading backwards restores the id's order. Unprintable octets become '?', and outer spaces are
  // trimmed, so an all-space field yields an empty id.
  for (size_t i = info.size(); i-- > 0;) {
    const uint8_t c = info[i];
    id += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  const size_t first = id.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = id.find_last_not_of(' ');
  return id.substr(first, last - first + 1);
}

std::string TFaxParams::Format() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d,%d", vr, br, wd, ln, df, ec, bf, st);
  return buf;
}

bool TFaxParams::Parse(std::string_view text) {
  int* fields[8] = {&vr, &br, &wd, &ln, &df, &ec, &bf, &st};
  constexpr int kMax[8] = {1, 5, 2, 2, 3, 2, 1, 7};
  // Fields are written into a copy, so a failed parse leaves *this unchanged.
  TFaxParams parsed = *this;
  int* target[8] = {&parsed.vr, &parsed.br, &parsed.wd, &parsed.ln,
                    &parsed.df, &parsed.ec, &parsed.bf, &parsed.st};
  (void)fields;
  size_t index = 0, pos = 0;
  // The `<=` visits the empty field after a trailing comma: "1,5," has three fields, and the third
  // keeps its value. Empty text is one empty field and succeeds.
  while (pos <= text.size()) {
    if (index >= 8) return false;
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view field = text.substr(pos, comma - pos);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (!field.empty()) {
      int value = 0;
      const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
      // The whole field must be digits within that field's kMax; "-1" parses but fails the range
      // check.
      if (ec != std::errc() || end != field.data() + field.size() || value < 0 || value > kMax[index])
        return false;
      *target[index] = value;
    }
    ++index;
    pos = comma + 1;
  }
  *this = parsed;
  return true;
}

int BpsFromCode(int br) { return br >= 0 && br <= 5 ? kRates[br] : 0; }

int CodeFromBps(int bps) {
  for (int i = 0; i < 6; ++i)
    if (kRates[i] == bps) return i;
  return -1;
}

bool TDisCaps::SupportsRate(int bps) const {
  switch (bps) {
    case 2400: return true;
    case 4800: return v27 || v29 || v17;
    case 7200:
    case 9600: return v29 || v17;
    case 12000:
    case 14400: return v17;
    default: return false;
  }
}

// Scans down from 14400, e.g. maxBps 12000 with V.29 only gives 9600.
int TDisCaps::BestRate(int maxBps) const {
  for (int i = 5; i >= 0; --i)
    if (kRates[i] <= maxBps && SupportsRate(kRates[i])) return kRates[i];
  return 0;
}

TFaxParams TDisCaps::AsParams() const {
  TFaxParams p;
  p.vr = fine ? 1 : 0;
  // Reports the best rate the DIS offers, up to 14400.
  p.br = CodeFromBps(BestRate(14400));
  p.wd = maxWidth;
  p.ln = length;
  p.df = twoD ? 1 : 0;
  p.ec = 0;
  p.bf = 0;
  p.st = scanCode;
  return p;
}

Bytes EncodeDis(const TFaxParams& caps) {
  uint8_t rate = 0x00;
  // Codes 4-5 offer V.17, V.29 and V.27; codes 2-3 offer V.29 and V.27; code 1 offers V.27; code 0
  // offers 2400 alone.
  if (caps.br >= 4) rate = 0x2C;
  else if (caps.br >= 2) rate = 0x0C;
  else if (caps.br == 1) rate = 0x08;
  uint8_t second = static_cast<uint8_t>(0x02 | rate | (caps.vr ? 0x40 : 0) | (caps.df ? 0x80 : 0));
  uint8_t third = static_cast<uint8_t>(WidthBits(caps.wd) | LengthBits(caps.ln) | kDisScanBits[caps.st & 7]);
  // Three octets unless ec or df 3 is asked for; bit 0x80 of the third octet then announces the
  // fourth.
  if (caps.ec == 0 && caps.df != 3) return {0x00, second, third};
  // The 4th octet: error correction (0x04), T.6 coding (0x40).
  third |= 0x80;
  const uint8_t fourth = static_cast<uint8_t>((caps.ec ? 0x04 : 0) | (caps.df == 3 ? 0x40 : 0));
  return {0x00, second, third, fourth};
}

bool DecodeDis(std::span<const uint8_t> info, TDisCaps& caps) {
  if (info.size() < 3) return false;
  const uint8_t second = info[1], third = info[2];
  caps = {};
  caps.v29 = second & 0x04;
  // A DIS offering V.29 is also taken to allow 4800.
  caps.v27 = (second & 0x08) || caps.v29;
  caps.v17 = second & 0x20;
  caps.fine = second & 0x40;
  caps.twoD = second & 0x80;
  // The fourth octet is read only when announced and present, and T.6 counts only alongside error
  // correction.
  if ((third & 0x80) && info.size() >= 4) {
    caps.ecm = info[3] & 0x04;
    caps.t6 = caps.ecm && (info[3] & 0x40);
  }
  caps.maxWidth = WidthFromBits(third);
  caps.length = LengthFromBits(third);
  caps.scanCode = 5;
  for (int st = 0; st < 8; ++st)
    if (kDisScanBits[st] == (third & 0x70)) caps.scanCode = st;
  return true;
}

Bytes EncodeDcs(const TFaxParams& p, bool v17) {
  uint8_t rate = 0x00;
  // 2400 and out-of-range codes leave the rate bits at zero; 7200 and 9600 have separate V.29 and
  // V.17 codings.
  switch (BpsFromCode(p.br)) {
    case 4800: rate = 0x08; break;
    case 7200: rate = v17 ? 0x2C : 0x0C; break;
    case 9600: rate = v17 ? 0x24 : 0x04; break;
    case 12000: rate = 0x28; break;
    case 14400: rate = 0x20; break;
    default: break;
  }
  // T.6 is named in the 4th octet alone; the 2-D bit means MR.
  const uint8_t second = static_cast<uint8_t>(0x02 | rate | (p.vr ? 0x40 : 0) | (p.df == 1 ? 0x80 : 0));
  // The time depends on resolution: st 2 with fine gives 5 ms, hence 0x10.
  const uint8_t third = static_cast<uint8_t>(WidthBits(p.wd) | LengthBits(p.ln) | DcsScanBits(ScanTimeMs(p.st, p.vr)));
  if (p.ec == 0) return {0x00, second, third};
  return {0x00, second, static_cast<uint8_t>(third | 0x80), static_cast<uint8_t>(0x04 | (p.df == 3 ? 0x40 : 0))};
}

bool DecodeDcs(std::span<const uint8_t> info, TFaxParams& p, bool& v17) {
  if (info.size() < 3) return false;
  const uint8_t second = info[1], third = info[2];
  int bps = 0;
  v17 = false;
  // An unknown rate pattern returns false before any field of p is written, though v17 is already
  // false.
  switch (second & 0x3C) {
    case 0x00: bps = 2400; break;
    case 0x08: bps = 4800; break;
    case 0x0C: bps = 7200; break;
    case 0x04: bps = 9600; break;
    case 0x2C: bps = 7200; v17 = true; break;
    case 0x24: bps = 9600; v17 = true; break;
    case 0x28: bps = 12000; v17 = true; break;
    case 0x20: bps = 14400; v17 = true; break;
    default: return false;
  }
  p.br = CodeFromBps(bps);
  p.vr = (second & 0x40) ? 1 : 0;
  p.df = (second & 0x80) ? 1 : 0;
  p.wd = WidthFromBits(third);
  p.ln = LengthFromBits(third);
  int ms = 20;
  // Patterns 0x00, 0x30, 0x50 and 0x60 all read as 20 ms, giving st 5.
  switch (third & 0x70) {
    case 0x70: ms = 0; break;
    case 0x10: ms = 5; break;
    case 0x20: ms = 10; break;
    case 0x40: ms = 40; break;
    default: break;
  }
  p.st = StFromMs(ms);
  p.ec = 0;
  if ((third & 0x80) && info.size() >= 4 && (info[3] & 0x04)) {
    p.ec = 1;
    // T.6 is recognised only with error correction, where it overrides the MR bit.
    if (info[3] & 0x40) p.df = 3;
  }
  p.bf = 0;
  return true;
}

int ScanTimeMs(int st, bool fine) {
  // Each table gives the minimum line time per st code, indexed after masking to 0..7.
  constexpr int kNormal[8] = {0, 5, 10, 10, 20, 20, 40, 40};
  constexpr int kFine[8] = {0, 5, 5, 10, 10, 20, 20, 40};
  return fine ? kFine[st & 7] : kNormal[st & 7];
}

}  // namespace orv::emu
