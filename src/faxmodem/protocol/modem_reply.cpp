/*
 * Turns what the modem and the far end send into typed values. Reply lines become a TReplyKind
 * with their digit, numbers or text, report values become session parameters, and raw Class 1
 * frames become a TReceivedFrame. For Class 2/2.0, reports are matched first by the prefix from
 * that class's text table. Any line that is not one of those falls through to the plain result
 * checks, whose order settles lines that hold more than one keyword. Text from the far end passes
 * through CleanLineText before it is stored.
 */
#include "faxmodem/protocol/modem_reply.h"

#include <algorithm>
#include <cctype>

namespace orv {

namespace {

// Values past the sixteenth are dropped, not stored.
constexpr size_t kMaxValues = 16;

bool Holds(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

// The reply name followed by ':', ' ' or the end of the line.
bool IsReply(std::string_view line, const std::string& name) {
  if (line.substr(0, name.size()) != name) return false;
  // The check on the following character stops a shorter name from matching a longer report, so
  // "+FCS" does not match "+FCSI: ...".
  return line.size() == name.size() || line[name.size()] == ':' || line[name.size()] == ' ';
}

std::string_view AfterColon(std::string_view line) {
  const auto colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

std::vector<int> ParseValues(std::string_view text) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  auto push = [&] {
    // An empty field gives 0, so "1,,3" parses to 1, 0, 3; since non-digits are skipped, "1-2"
    // reads as 12.
    if (values.size() < kMaxValues) values.push_back(any ? value : 0);
    value = 0;
    any = false;
  };
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // Each number is capped at 99999, so a long run of digits cannot overflow int.
      value = std::min(value * 10 + (c - '0'), 99999);
      any = true;
    } else if (c == ',') {
      push();
    }
  }
  // The last field is always pushed, so empty text yields a single value 0.
  push();
  return values;
}

char FirstDigitChar(std::string_view text) {
  const auto at = text.find_first_not_of(' ');
  // Returns the first non-space character, which need not be a digit.
  return at == std::string_view::npos ? '\0' : text[at];
}

std::string QuotedText(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out.push_back(c);
  return CleanLineText(out);
}

}  // namespace

std::string CleanLineText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    // Drops C0 controls, DEL and the C1 bytes 0x80 to 0x9F; bytes from 0xA0 up are kept.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) continue;
    out.push_back(ch);
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Trailing spaces go as well; the cut to kLineTextMax comes after the trim.
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  if (out.size() > kLineTextMax) out.resize(kLineTextMax);
  return out;
}

TModemReply ClassifyModemReply(std::string_view line, uint8_t faxClass, bool sending) {
  TModemReply r;
  // Report is set from the prefix alone, even when the kind stays Other.
  r.Report = line.substr(0, 2) == "+F";
  // Only Class 2 and 2.0 look for reports; Class 1 goes straight to the result checks.
  if (faxClass == kClass2 || faxClass == kClass2_0) {
    const TClass2Texts& t = Class2Texts(faxClass);
    const std::string_view values = AfterColon(line);
    if (IsReply(line, Class2Reply(t.Hangup))) {
      r.Kind = TReplyKind::Hangup;
      r.Values = ParseValues(values);
      return r;
    }
    if (IsReply(line, Class2Reply(t.PageResult))) {
      r.Kind = TReplyKind::PageResult;
      r.Digit = FirstDigitChar(values);
      return r;
    }
    if (IsReply(line, "+FET")) {
      r.Kind = TReplyKind::FileStatus;
      r.Digit = FirstDigitChar(values);
      return r;
    }
    // A sender takes the called station's id, a receiver the caller's.
    if (IsReply(line, Class2Reply(sending ? t.RemoteCsi : t.RemoteTsi))) {
      r.Kind = TReplyKind::RemoteId;
      r.Text = QuotedText(values);
      return r;
    }
    if (IsReply(line, Class2Reply(t.SessionParams))) {
      r.Kind = TReplyKind::SessionParams;
      r.Values = ParseValues(values);
      return r;
    }
    if (IsReply(line, Class2Reply(t.RemoteCaps))) {
      r.Kind = TReplyKind::RemoteCaps;
      r.Values = ParseValues(values);
      return r;
    }
    if (IsReply(line, Class2Reply(t.Connection))) {
      r.Kind = TReplyKind::Connection;
      return r;
    }
  }
  // Order matters: "NO CARRIER" also holds "NO C", so it is tested first; "NO CONNECT" holds
  // "CONNECT" but is caught by "NO C" before the connect check; "NO ANSWER" ends up as Busy.
  if (IsNoCarrierLine(line)) r.Kind = TReplyKind::NoCarrier;
  else if (Holds(line, "NO C")) r.Kind = TReplyKind::NoConnect;
  else if (IsConnectLine(line)) r.Kind = TReplyKind::Connect;
  else if (IsErrorLine(line)) r.Kind = TReplyKind::Error;
  else if (IsOkLine(line)) r.Kind = TReplyKind::Ok;
  else if (Holds(line, "RING")) r.Kind = TReplyKind::Ring;
  else if (Holds(line, "VOICE") || Holds(line, "VCON")) r.Kind = TReplyKind::Voice;
  else if (Holds(line, "BUSY") || Holds(line, "ANSWER")) r.Kind = TReplyKind::Busy;
  else if (Holds(line, "NO DIAL")) r.Kind = TReplyKind::NoDialTone;
  return r;
}

TSessionParams SessionParamsFromValues(const std::vector<int>& v) {
  TSessionParams p;
  // Positions used: 0 resolution, 1 speed code, 2 width, 4 coding, 5 ECM, 7 scan time; a missing
  // value keeps its default.
  p.Fine = !v.empty() && v[0] != 0;
  // The speed code 0..5 becomes table index 1..6: code 3 gives index 4 (9600 bps), and an
  // out-of-range 9 is clamped to index 6.
  p.SpeedIndex = v.size() > 1 ? std::clamp(v[1], 0, kSpeedCount - 1) + 1 : 4;
  p.Width = v.size() > 2 ? std::clamp(v[2], 0, 4) : 0;
  p.Coding = v.size() > 4 ? std::clamp(v[4], 0, 3) : 0;
  p.Ecm = v.size() > 5 && v[5] != 0;
  p.ScanTimeCode = v.size() > 7 ? std::clamp(v[7], 0, 7) : 0;
  return p;
}

TFrameKind PostPageSignal(uint8_t fcf) {
  // The low bit is cleared so both variants map alike, e.g. 0x4F is Mps too; any other code, known
  // or not, counts as Eop.
  switch (fcf & 0xFE) {
    case 0x4E: return TFrameKind::Mps;
    case 0x8E: return TFrameKind::Eom;
    default: return TFrameKind::Eop;
  }
}

namespace {

TFrameKind EcmFrameKind(uint8_t fcf) {
  constexpr std::pair<uint8_t, TFrameKind> kEcmFrames[] = {
      {fcPPS, TFrameKind::Pps}, {fcPPR, TFrameKind::Ppr}, {fcCTC, TFrameKind::Ctc}, {fcCTR, TFrameKind::Ctr},
      {fcEOR, TFrameKind::Eor}, {fcERR, TFrameKind::Err}, {fcRR, TFrameKind::Rr},   {fcRNR, TFrameKind::Rnr}};
  // The first matching entry decides; an unmatched code is Other.
  for (const auto& [code, kind] : kEcmFrames)
    if (FcfIs(fcf, code)) return kind;
  return TFrameKind::Other;
}

}  // namespace

TReceivedFrame DecodeReceivedFrame(std::span<const uint8_t> frame) {
  TReceivedFrame f;
  // A frame shorter than three bytes, or with the wrong address, stays Invalid with its other
  // fields at their defaults.
  if (frame.size() < 3 || frame[0] != kFrameAddress) return f;
  // Any control byte other than the final one reads as not final.
  f.Final = frame[1] == kFrameControlFinal;
  f.Fcf = frame[2];
  const auto info = frame.subspan(3);
  if (FcfIs(f.Fcf, fcTSI) || FcfIs(f.Fcf, fcCSI)) {
    f.Kind = TFrameKind::StationId;
    // The id's characters come last to first; anything the modem left after
    // the 20 bytes (the FCS) is not part of it.
    const auto id = info.subspan(0, std::min<size_t>(info.size(), kLineTextMax));
    f.RemoteId = CleanLineText(std::string(id.rbegin(), id.rend()));
  } else if (FcfIs(f.Fcf, fcDCS)) {
    f.Kind = TFrameKind::Dcs;
    f.Dcs = DecodeDcs(info);
    // Bit 0x20 of the speed byte: the V.17 rates (whose 9600 and 7200 use
    // other carriers than the V.29 ones of the speed table).
    f.DcsV17 = info.size() > 1 && (info[1] & 0x20) != 0;
  } else if (FcfIs(f.Fcf, fcDIS)) {
    f.Kind = TFrameKind::Dis;
    f.Dis = DecodeDis(info);
  } else if (FcfIs(f.Fcf, fcDCN)) {
    f.Kind = TFrameKind::Dcn;
  } else if (FcfIs(f.Fcf, fcCFR)) {
    f.Kind = TFrameKind::Cfr;
  } else if (FcfIs(f.Fcf, fcFTT)) {
    f.Kind = TFrameKind::Ftt;
  } else if (FcfIs(f.Fcf, fcMCF)) {
    f.Kind = TFrameKind::Mcf;
  } else if (FcfIs(f.Fcf, fcRTN)) {
    f.Kind = TFrameKind::Rtn;
  } else if (FcfIs(f.Fcf, fcRTP)) {
    f.Kind = TFrameKind::Rtp;
  } else if (FcfIs(f.Fcf, fcMPS) || FcfIs(f.Fcf, fcEOM) || FcfIs(f.Fcf, fcEOP)) {
    f.Kind = PostPageSignal(f.Fcf);
  } else {
    f.Kind = EcmFrameKind(f.Fcf);
    // Only the error-correction frames keep their raw info bytes; the other kinds decode what they
    // need into fields.
    if (f.Kind != TFrameKind::Other) f.Info.assign(info.begin(), info.end());
  }
  return f;
}

}  // namespace orv
