/*
 * Scripted fax DTEs drive the emulated modem over a TPtyDte as straight sequences of AT commands
 * and data writes. Each reply is checked with Expect, which throws TFail on a mismatch; SendFax
 * and ReceiveFax catch it and turn it into result.failure. The Class 1 routines build, send and
 * parse T.30 frames themselves through SendFrame, ReadFrame and Receive. The Class 2 and 2.0
 * routines leave negotiation to the modem and only check its reports.
 */
#include "dte_scripts.h"

#include "emu_pages.h"
#include "emulator/modulation.h"
#include "emulator/t30_frames.h"

namespace orv::emu::test {
namespace {

constexpr double kWait = 60;  // seconds of wall time for one step

// Throwing lets each step stay one line; SendFax, ReceiveFax and the final DCN wait in
// Class1Receive are the only catchers.
struct TFail {
  std::string text;
};

void Expect(const std::string& reply, const std::string& want, const std::string& step) {
  // This is a substring match, so "OK" is also found inside a longer reply that carries reports.
  if (reply.find(want) == std::string::npos) throw TFail{step + ": expected " + want + ", got [" + reply + "]"};
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }


void SendFrame(TPtyDte& dte, const TT30Frame& frame) {
  // The frame is DLE-stuffed and closed with DLE ETX. A final frame makes the modem end the
  // transmission with OK, while a non-final one gets CONNECT for the next frame.
  dte.Write(Str(DleStuff(frame.bytes)) + "\x10\x03");
  Expect(dte.ReadResult(kWait), frame.Final() ? "OK" : "CONNECT", "frame " + FcfName(frame.Fcf()));
}

// After CONNECT of +FRH=3: the frame (FCS stripped) and whether it was good.
TT30Frame ReadFrame(TPtyDte& dte, bool& good) {
  Bytes data;
  if (!dte.ReadData(data, kWait)) throw TFail{"no frame"};
  const std::string result = dte.ReadResult(kWait);
  // Any result without OK leaves good false, and the caller decides what to do with such a frame.
  good = result.find("OK") != std::string::npos;
  if (data.size() < 5) throw TFail{"short frame"};
  // Dropping the 2 FCS bytes leaves at least 3 bytes, because shorter data was rejected above.
  data.resize(data.size() - 2);
  return TT30Frame{data};
}

// +FRH=3 until a good frame with one of the wanted FCFs (others are noted).
TT30Frame Receive(TPtyDte& dte, std::initializer_list<uint8_t> wanted, TScriptResult& result) {
  // At most 20 listens of up to kWait each happen before the script gives up.
  for (int tries = 0; tries < 20; ++tries) {
    const std::string r = dte.Command("AT+FRH=3", kWait);
    if (r.find("CONNECT") == std::string::npos) continue;  // NO CARRIER, +FCERROR: listen again
    bool good = false;
    const TT30Frame frame = ReadFrame(dte, good);
    if (!good) continue;
    // The identification frame is recorded even when it is not wanted, so remoteId comes from the
    // TSI or CSI that precedes DCS or DIS.
    if (frame.Fcf() == fcf::TSI || frame.Fcf() == fcf::CSI) result.remoteId = DecodeStationId(frame.Info());
    for (const uint8_t w : wanted)
      if (frame.Fcf() == w) return frame;
    // An unwanted DCN ends the script, but a caller that lists DCN gets it back from the loop
    // above.
    if (frame.Fcf() == fcf::DCN) throw TFail{"DCN"};
  }
  throw TFail{"no wanted frame"};
}

int RateCode(int bps, bool v17, bool longTrain) { return ModulationForRate(bps, v17, longTrain); }

// This reads the first frame directly after the dial's CONNECT and ignores its good flag.
void Class1Send(TPtyDte& dte, const std::vector<TRasterBitmap>& pages, const std::string& id, TScriptResult& result) {
  Expect(dte.Command("ATE0"), "OK", "ATE0");
  Expect(dte.Command("AT+FCLASS=1"), "OK", "class");
  dte.Write("ATD5550100\r");
  Expect(dte.ReadResult(kWait), "CONNECT", "dial");
  bool good = false;
  TT30Frame frame = ReadFrame(dte, good);
  if (frame.Fcf() == fcf::CSI) result.remoteId = DecodeStationId(frame.Info());
  // When the first frame is a CSI or anything else, the script listens until a DIS arrives.
  if (frame.Fcf() != fcf::DIS) frame = Receive(dte, {fcf::DIS}, result);
  TDisCaps caps;
  DecodeDis(frame.Info(), caps);
  int bps = caps.BestRate(14400);
  for (;;) {
    // 12000 and 14400 always use V.17, while 7200 and 9600 use it only when the DIS offers V.17.
    const bool v17 = bps >= 12000 || (caps.v17 && bps >= 7200);
    TFaxParams p;
    p.vr = 1;
    p.br = CodeFromBps(bps);
    p.st = 0;
    Expect(dte.Command("AT+FTH=3", kWait), "CONNECT", "FTH");
    // TSI is not final and expects CONNECT; DCS is final and expects OK.
    SendFrame(dte, MakeFrame(fcf::TSI | 1, false, EncodeStationId(id)));
    SendFrame(dte, MakeFrame(fcf::DCS | 1, true, EncodeDcs(p, v17)));
    // +FTS=8 silences the line for 80 ms, in the 10 ms units of +FTS, before the training check.
    Expect(dte.Command("AT+FTS=8", kWait), "OK", "FTS");
    Expect(dte.Command("AT+FTM=" + std::to_string(RateCode(bps, v17, true)), kWait), "CONNECT", "TCF");
    // TCF is 1.5 s of zero bytes at the chosen rate, so 9600 bps gives 9600*1.5/8 = 1800 bytes.
    dte.Write(std::string(static_cast<size_t>(bps * 1.5 / 8), '\0') + "\x10\x03");
    Expect(dte.ReadResult(kWait), "OK", "TCF end");
    const TT30Frame answer = Receive(dte, {fcf::CFR, fcf::FTT}, result);
    if (answer.Fcf() == fcf::CFR) break;
    if (bps == 2400) throw TFail{"FTT at 2400"};
    // Each FTT steps the rate down one level: 14400, 12000, 9600, 7200, 4800 and then 2400.
    bps = bps == 14400 ? 12000 : bps == 12000 ? 9600 : bps == 9600 ? 7200 : bps == 7200 ? 4800 : 2400;
  }
  // This is recomputed because the v17 inside the loop is out of scope here.
  const bool v17 = bps >= 12000 || (caps.v17 && bps >= 7200);
  for (size_t i = 0; i < pages.size(); ++i) {
    Expect(dte.Command("AT+FTM=" + std::to_string(RateCode(bps, v17, false)), kWait), "CONNECT", "page");
    dte.Write(Str(DleStuff(CodePage(pages[i]))) + "\x10\x03");
    Expect(dte.ReadResult(kWait), "OK", "page end");
    const bool last = i + 1 == pages.size();
    Expect(dte.Command("AT+FTH=3", kWait), "CONNECT", "FTH ppm");
    SendFrame(dte, MakeFrame((last ? fcf::EOP : fcf::MPS) | 1, true));
    // Both RTN and RTP fail the page, because only MCF lets the call go on.
    const TT30Frame answer = Receive(dte, {fcf::MCF, fcf::RTN, fcf::RTP}, result);
    if (answer.Fcf() != fcf::MCF) throw TFail{"page " + std::to_string(i + 1) + ": " + FcfName(answer.Fcf())};
  }
  Expect(dte.Command("AT+FTH=3", kWait), "CONNECT", "FTH dcn");
  SendFrame(dte, MakeFrame(fcf::DCN | 1, true));
  Expect(dte.Command("ATH0", kWait), "OK", "ATH");
}

void Class1Receive(TPtyDte& dte, const std::string& id, TScriptResult& result) {
  Expect(dte.Command("ATE0"), "OK", "ATE0");
  Expect(dte.Command("AT+FCLASS=1"), "OK", "class");
  Expect(dte.ReadUntil("RING", kWait), "RING", "ring");
  dte.Write("ATA\r");
  Expect(dte.ReadResult(kWait), "CONNECT", "ATA");
  TFaxParams caps;
  SendFrame(dte, MakeFrame(fcf::CSI, false, EncodeStationId(id)));
  // CSI is non-final and DIS is final, and DIS advertises a default TFaxParams.
  SendFrame(dte, MakeFrame(fcf::DIS, true, EncodeDis(caps)));
  TFaxParams session;
  bool v17 = false;
  for (;;) {
    const TT30Frame dcs = Receive(dte, {fcf::DCS}, result);
    if (!DecodeDcs(dcs.Info(), session, v17)) throw TFail{"bad DCS"};
    const int bps = BpsFromCode(session.br);
    Expect(dte.Command("AT+FRM=" + std::to_string(RateCode(bps, v17, true)), kWait), "CONNECT", "TCF");
    Bytes tcf;
    if (!dte.ReadData(tcf, kWait)) throw TFail{"TCF data"};
    dte.ReadResult(kWait);
    size_t nonZero = 0;
    for (const uint8_t b : tcf) nonZero += b != 0;
    // At 9600 bps, 1800 bytes pass the check (14400 >= 9600) only if at most 179 of them are
    // nonzero.
    const bool ok = tcf.size() * 8 >= static_cast<size_t>(bps) && nonZero * 10 < tcf.size();
    Expect(dte.Command("AT+FTH=3", kWait), "CONNECT", "FTH");
    SendFrame(dte, MakeFrame(ok ? fcf::CFR : fcf::FTT, true));
    // After an FTT, the script waits for a fresh DCS, which may carry a lower rate.
    if (ok) break;
  }
  const int bps = BpsFromCode(session.br);
  for (;;) {
    Expect(dte.Command("AT+FRM=" + std::to_string(RateCode(bps, v17, false)), kWait), "CONNECT", "page");
    Bytes data;
    if (!dte.ReadData(data, kWait)) throw TFail{"page data"};
    Expect(dte.ReadResult(kWait), "NO CARRIER", "page end");
    result.pages.push_back(DecodePage(data));
    // MPS and EOM both lead to another page at the same rate, and only EOP ends the loop.
    const TT30Frame ppm = Receive(dte, {fcf::MPS, fcf::EOP, fcf::EOM}, result);
    Expect(dte.Command("AT+FTH=3", kWait), "CONNECT", "FTH mcf");
    SendFrame(dte, MakeFrame(fcf::MCF, true));
    if (ppm.Fcf() == fcf::EOP) break;
  }
  // A missing DCN does not fail the call, and the reply to ATH0 is not checked.
  try {
    Receive(dte, {fcf::DCN}, result);
  } catch (const TFail&) {
  }
  dte.Command("ATH0", kWait);
}

void Class2Send(TPtyDte& dte, bool c20, const std::vector<TRasterBitmap>& pages, const std::string& id) {
  Expect(dte.Command("ATE0"), "OK", "ATE0");
  // Class 2.0 sets its ID with +FLI, while Class 2 uses +FLID together with +FDIS capabilities.
  // The dial expects OK because the modem runs the negotiation itself.
  if (c20) Expect(dte.Command("AT+FCLASS=2.0;+FLI=\"" + id + "\";+FNR=1,1,1,0;+FLO=1"), "OK", "setup");
  else Expect(dte.Command("AT+FCLASS=2;+FLID=\"" + id + "\";+FDIS=1,5,0,2,0,0,0,0"), "OK", "setup");
  Expect(dte.Command("ATD5550100", kWait), "OK", "dial");
  for (size_t i = 0; i < pages.size(); ++i) {
    Expect(dte.Command("AT+FDT", kWait), "CONNECT", "FDT");
    const bool last = i + 1 == pages.size();
    // Class 2.0 closes a page with DLE '.' (last page) or DLE ',' (more pages), and the page
    // result follows at once. Class 2 closes with DLE ETX and then sends +FET=2 or +FET=0 to get
    // it.
    dte.Write(Str(DleStuff(CodePage(pages[i]))) + (c20 ? (last ? "\x10." : "\x10,") : "\x10\x03"));
    std::string r = dte.ReadResult(kWait);
    if (!c20) {
      Expect(r, "OK", "page end");
      r = dte.Command(last ? "AT+FET=2" : "AT+FET=0", kWait);
    }
    Expect(r, c20 ? "+FPS:1" : "+FPTS:1", "page result");
    Expect(r, "OK", "page result");
    // After the last page, the same reply must also carry a zero hang-up status.
    if (last) Expect(r, c20 ? "+FHS:00" : "+FHNG:0", "hang-up report");
  }
}

void Class2Receive(TPtyDte& dte, bool c20, const std::string& id, TScriptResult& result) {
  Expect(dte.Command("ATE0"), "OK", "ATE0");
  if (c20) Expect(dte.Command("AT+FCLASS=2.0;+FLI=\"" + id + "\";+FNR=1,1,1,0;+FCR=1"), "OK", "setup");
  else Expect(dte.Command("AT+FCLASS=2;+FLID=\"" + id + "\";+FCR=1"), "OK", "setup");
  Expect(dte.ReadUntil("RING", kWait), "RING", "ring");
  const std::string answer = dte.Command("ATA", kWait);
  Expect(answer, "OK", "ATA");
  const std::string tag = c20 ? "+FTI:" : "+FTSI:";
  const size_t at = answer.find(tag);
  if (at != std::string::npos) {
    // The ID runs from the tag to the next CR, so a reply of +FTI:"+1 555 0199" yields "+1 555
    // 0199" once the quotes are stripped below.
    std::string rid = answer.substr(at + tag.size(), answer.find('\r', at) - at - tag.size());
    if (rid.size() >= 2 && rid.front() == '"') rid = rid.substr(1, rid.size() - 2);
    result.remoteId = rid;
  }
  for (;;) {
    const std::string r = dte.Command("AT+FDR", kWait);
    // An +FDR without CONNECT means the call is over, and the hang-up code must then be zero.
    if (r.find("CONNECT") == std::string::npos) {
      Expect(r, c20 ? "+FHS:00" : "+FHNG:0", "end of call");
      break;
    }
    // DC2 tells the modem that the DTE is ready for the page data, as Class 2 reception expects
    // after CONNECT.
    dte.Write("\x12");
    Bytes data;
    if (!dte.ReadData(data, kWait)) throw TFail{"page data"};
    const std::string reports = dte.ReadResult(kWait);
    Expect(reports, "+FET:", "post-page");
    result.pages.push_back(DecodePage(data));
  }
}

}  // namespace

const char* ClassName(TDteClass c) {
  // Any value other than Class1 or Class2 yields "2.0".
  return c == TDteClass::Class1 ? "1" : c == TDteClass::Class2 ? "2" : "2.0";
}

TScriptResult SendFax(TPtyDte& dte, TDteClass c, const std::vector<TRasterBitmap>& pages, const std::string& id) {
  TScriptResult result;
  try {
    if (c == TDteClass::Class1) Class1Send(dte, pages, id, result);
    else Class2Send(dte, c == TDteClass::Class20, pages, id);
    result.ok = true;
  } catch (const TFail& f) {
    result.failure = "sender: " + f.text;
  }
  return result;
}

TScriptResult ReceiveFax(TPtyDte& dte, TDteClass c, const std::string& id) {
  TScriptResult result;
  try {
    if (c == TDteClass::Class1) Class1Receive(dte, id, result);
    else Class2Receive(dte, c == TDteClass::Class20, id, result);
    result.ok = true;
  } catch (const TFail& f) {
    result.failure = "receiver: " + f.text;
  }
  return result;
}

}  // namespace orv::emu::test
