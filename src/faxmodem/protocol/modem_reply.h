// File: faxmodem/protocol/modem_reply.h
//
// What the send and receive engines read from the modem and the line, taken
// apart without trusting it: the kind of a reply line (with the digit or
// values a Class 2/2.0 report carries), the meaning of a received Class 1
// HDLC frame, and the cleaning every text from the far end gets before it is
// stored or shown (control characters removed, at most 20 characters).
// Both engines act on these kinds only, never on the raw text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "faxmodem/protocol/modem_tables.h"

namespace orv {

inline constexpr size_t kLineTextMax = 20;

// `text` without control characters (C0, DEL and C1), trimmed of spaces,
// cut to 20 characters.
std::string CleanLineText(std::string_view text);

enum class TReplyKind : uint8_t {
  Other,
  Ok,
  Connect,
  Error,
  NoCarrier,      // "NO CARRIER" (holds "RRIER")
  NoConnect,      // any other line holding "NO C"
  Ring,
  Voice,          // "VOICE" or "VCON"
  Busy,           // "BUSY", or "NO ANSWER" (any line holding "ANSWER")
  NoDialTone,     // "NO DIALTONE" (holds "NO DIAL")
  Connection,     // +FCON / +FCO
  RemoteId,       // the far end's id: Text (a receiver reads +FTSI / +FTI, a sender +FCSI / +FCI)
  RemoteCaps,     // +FDIS / +FIS: Values
  SessionParams,  // +FDCS / +FCS: Values
  PageResult,     // +FPTS / +FPS: Digit
  FileStatus,     // +FET: Digit
  Hangup,         // +FHNG / +FHS: Values[0]
};

struct TModemReply {
  TReplyKind Kind = TReplyKind::Other;
  char Digit = 0;            // first character after the colon ('\0' when none)
  std::vector<int> Values;   // comma-separated numbers after the colon (at most 16)
  std::string Text;          // cleaned quoted text
  bool Report = false;       // the line starts "+F": a report, whatever its kind
};

// Classifies one trimmed reply line of a Class 1 (kClass1) or Class 2/2.0
// session of a receiver, or of a sender when `sending` (which reads the
// far end's id from the called station's report instead of the caller's).
TModemReply ClassifyModemReply(std::string_view line, uint8_t faxClass, bool sending = false);

// The session parameters of a +FDCS/+FCS report's values: resolution, speed
// code (0..5), width, length, coding, ECM, file transfer, scan time code.
struct TSessionParams {
  bool Fine = false;
  int SpeedIndex = 4;
  int Width = 0;
  bool Ecm = false;
  int ScanTimeCode = 0;
  int Coding = 0;  // data format: 0 MH, 1 MR, 2 uncompressed, 3 MMR
};
TSessionParams SessionParamsFromValues(const std::vector<int>& values);

enum class TFrameKind : uint8_t {
  Invalid, StationId, Dis, Dcs, Mps, Eom, Eop, Dcn, Cfr, Ftt, Mcf, Rtn, Rtp,
  // error correction mode
  Pps, Ppr, Ctc, Ctr, Eor, Err, Rr, Rnr,
  Other
};

// A received Class 1 frame: address 0xFF, control 0x03/0x13, control byte,
// information (the FCS the modem may leave at the end is ignored).
struct TReceivedFrame {
  TFrameKind Kind = TFrameKind::Invalid;
  bool Final = false;
  uint8_t Fcf = 0;
  std::string RemoteId;  // TSI/CSI, cleaned
  TDcsValues Dcs;        // DCS
  bool DcsV17 = false;   // DCS: the speed bits name V.17 (see DecodeReceivedFrame)
  TDisCapabilities Dis;  // DIS
  std::vector<uint8_t> Info;  // the information field as received (PPS, PPR, CTC, EOR)
};
TReceivedFrame DecodeReceivedFrame(std::span<const uint8_t> frame);

// The post-page signal of a final frame's control byte, low bit cleared:
// 0x4E more pages, 0x8E new negotiation, anything else the last page.
TFrameKind PostPageSignal(uint8_t fcf);

}  // namespace orv
