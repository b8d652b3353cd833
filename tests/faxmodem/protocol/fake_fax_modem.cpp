/*
 * A scripted remote fax modem for tests. OnCommand answers AT command lines, OnFrame answers final
 * HDLC frames, and OnPageEnd closes training or a page when its terminator arrives. Script queues
 * are consumed from the front and fall back to defaults when empty. training_ and modulation_
 * carry state from a DCS frame and the next AT+FTM to the page end, where training data is dropped
 * and a CFR, FTT or DIS reply is queued. TRecordingNotifier records the engine's notifications and
 * hands out queued faxes.
 */
#include "fake_fax_modem.h"

#include <algorithm>

#include "faxmodem/protocol/modem_tables.h"

namespace orv::test {

namespace {

// A PPR's 32-byte frame map from "3,200" (the frames wanted again).
std::vector<uint8_t> PprMap(const std::string& frames) {
  // Thirty-two bytes hold 256 bits, one per frame: frame n sets bit n % 8 of byte n / 8, so 200
  // sets bit 0 of byte 25. Numbers outside 0 to 255 are skipped.
  std::vector<uint8_t> map(32, 0);
  size_t pos = 0;
  while (pos < frames.size()) {
    // stoi reads digits from pos and stops at the comma, so "3,200" yields 3, then 200 after the
    // comma is passed.
    const int n = std::stoi(frames.substr(pos));
    if (n >= 0 && n < 256) map[static_cast<size_t>(n / 8)] = static_cast<uint8_t>(map[static_cast<size_t>(n / 8)] | (1u << (n % 8)));
    pos = frames.find(',', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  return map;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

// Class 2.0 gets the second, shorter result names, such as +FCO for +FCON; any other class gets
// the Class 2 form.
std::string TFakeFaxModem::Class2Prefix(const char* c2, const char* c20) const {
  return FaxClass == kClass2_0 ? c20 : c2;
}

std::string TFakeFaxModem::OnCommand(const std::string& line) {
  if (line == "AT+FCLASS=?") return Reply(ClassesReply) + Reply("OK");
  // The class-setting lines do not return here; they fall through to the plain OK at the end.
  if (line == "AT+FCLASS=1") FaxClass = kClass1;
  if (line == "AT+FCLASS=2") FaxClass = kClass2;
  if (line == "AT+FCLASS=2.0") FaxClass = kClass2_0;
  if (line == "AT+FTM=?") return Reply(FtmReply) + Reply("OK");
  if ((line == "AT+FDIS=?" || line == "AT+FIS=?") && !CapsRange2.empty()) return Reply(CapsRange2) + Reply("OK");
  // Each dial records the clock time. A scripted dial reply is sent alone; otherwise the call
  // connects. Class 1 queues CSI (not final) and DIS (final) and hands over the first frame, while
  // Class 2 and 2.0 return connect, remote ID and capabilities in one reply.
  if (StartsWith(line, "ATD")) {
    DialTimes.push_back(NowMs);
    if (!DialReplies.empty()) {
      const std::string r = DialReplies.front();
      DialReplies.pop_front();
      return Reply(r);
    }
    if (FaxClass == kClass1) {
      const auto csi = StationIdInfo(RemoteId);
      ClearQueue();
      QueueFrame(fcCSI, std::vector<uint8_t>(csi.begin(), csi.end()), false);
      QueueFrame(fcDIS, RemoteDis, true);
      return DeliverFrame();
    }
    return Reply(Class2Prefix("+FCON", "+FCO")) + Reply(Class2Prefix("+FCSI:", "+FCI:") + "\"" + RemoteId + "\"") +
           Reply(Class2Prefix("+FDIS:", "+FIS:") + RemoteCaps2) + Reply("OK");
  }
  if (line == "AT+FRH=3") return DeliverFrame();
  if (line == "AT+FTH=3") {
    StartFrames();
    return Reply("CONNECT");
  }
  // The modulation is the text after "AT+FTM="; after a DCS it is recorded and later selects the
  // training result. XON follows CONNECT only for page data, not for training.
  if (StartsWith(line, "AT+FTM=")) {
    modulation_ = line.substr(7);
    if (training_) TrainingModulations.push_back(modulation_);
    StartPageData();
    return Reply("CONNECT") + (SendXon && !training_ ? "\x11" : "");
  }
  if (line == "AT+FDT") {
    StartPageData();
    // The XON after CONNECT is sent only in Class 2, not in Class 2.0.
    return Reply(Class2Prefix("+FDCS:", "+FCS:") + SessionParams2) + Reply("CONNECT") +
           (SendXon && FaxClass == kClass2 ? "\x11" : "");
  }
  if (StartsWith(line, "AT+FET=")) {
    std::string r = "1";
    if (!PageResults.empty()) {
      r = PageResults.front();
      PageResults.pop_front();
    }
    // The page result defaults to "1"; +FHNG:0 is added only for AT+FET=2 with result "1".
    return Reply("+FPTS:" + r) + (line == "AT+FET=2" && r == "1" ? Reply("+FHNG:0") : "") + Reply("OK");
  }
  if (line == "AT+FPS?") return Reply("+FPS:2,0,0,0,0") + Reply("OK");
  return Reply("OK");
}

void TFakeFaxModem::OnFrame(const TScriptFrame& f) {
  // Non-final frames of a group get no answer; a final DCS arms training for the next AT+FTM.
  if (!f.Final) return;
  if (FcfIs(f.Fcf, fcDCS)) training_ = true;
  const bool ecmCommand = FcfIs(f.Fcf, fcPPS) || FcfIs(f.Fcf, fcRR) || FcfIs(f.Fcf, fcCTC) || FcfIs(f.Fcf, fcEOR);
  if (FcfIs(f.Fcf, fcMPS) || FcfIs(f.Fcf, fcEOP) || FcfIs(f.Fcf, fcEOM) || ecmCommand) AnswerPostPage(f);
}

void TFakeFaxModem::AnswerPostPage(const TScriptFrame& f) {
  // The default answer is CTR to CTC, ERR to EOR and MCF to all else; a scripted answer overrides
  // it. An answer that matches no entry, such as "NONE", queues no frame.
  std::string answer = FcfIs(f.Fcf, fcCTC) ? "CTR" : FcfIs(f.Fcf, fcEOR) ? "ERR" : "MCF";
  if (!PostPageAnswers.empty()) {
    answer = PostPageAnswers.front();
    PostPageAnswers.pop_front();
  }
  ClearQueue();
  const std::pair<const char*, uint8_t> kAnswers[] = {{"MCF", fcMCF}, {"RTN", fcRTN}, {"RTP", fcRTP},
                                                      {"RNR", fcRNR}, {"CTR", fcCTR}, {"ERR", fcERR}};
  for (const auto& a : kAnswers)
    if (answer == a.first) QueueFrame(a.second, {}, true);
  if (StartsWith(answer, "PPR:")) QueueFrame(fcPPR, PprMap(answer.substr(4)), true);
  // After PPS-EOM (or EOM) and MCF the remote starts a new negotiation.
  const bool eom = FcfIs(f.Fcf, fcEOM) ||
                   (FcfIs(f.Fcf, fcPPS) && !f.Info.empty() && f.Info[0] != 0 && FcfIs(f.Info[0], fcEOM));
  // The new CSI and DIS are queued behind the MCF, since the queue was cleared before the MCF went
  // in.
  if (answer == "MCF" && eom) {
    const auto csi = StationIdInfo(RemoteId);
    QueueFrame(fcCSI, std::vector<uint8_t>(csi.begin(), csi.end()), false);
    QueueFrame(fcDIS, RemoteDis, true);
  }
}

// DLE ETX ends the training or a page (Class 2.0 also DLE , ; .).
bool TFakeFaxModem::OnPageEnd(char terminator, std::string& reply) {
  const bool page20End = FaxClass == kClass2_0 && (terminator == ',' || terminator == ';' || terminator == '.');
  if (terminator != kETX && !page20End) return false;
  std::vector<uint8_t>& data = PageData();
  // Training data is thrown away. The reply comes from TrainResult for the recorded modulation and
  // defaults to CFR; "DIS" makes the remote send its DIS again.
  if (training_) {
    training_ = false;
    data.clear();
    const auto it = TrainResult.find(modulation_);
    const std::string result = it != TrainResult.end() ? it->second : "CFR";
    ClearQueue();
    if (result == "DIS") QueueFrame(fcDIS, RemoteDis, true);
    else QueueFrame(result == "FTT" ? fcFTT : fcCFR, {}, true);
    reply += Reply("OK");
    return true;
  }
  // Every page is kept with its terminator, so tests can check the Class 2.0 end codes.
  Pages.emplace_back(data.begin(), data.end());
  PageEnds.push_back(terminator);
  data.clear();
  // Class 2.0 page status comes from Page20Ok, or OK once that queue is empty.
  if (FaxClass == kClass2_0 && !Page20Ok.empty()) {
    const bool ok = Page20Ok.front();
    Page20Ok.pop_front();
    reply += Reply(ok ? "OK" : "ERROR");
    return true;
  }
  reply += Reply("OK");
  return true;
}

bool TRecordingNotifier::NextFax(std::string& phone, std::string& faxFile, std::string& coverFile) {
  // An empty queue returns false and leaves the output strings untouched.
  if (Faxes.empty()) return false;
  phone = Faxes.front().Phone;
  faxFile = Faxes.front().File;
  coverFile = Faxes.front().Cover;
  Faxes.pop_front();
  return true;
}

void TRecordingNotifier::Status(bool first, bool last) {
  // A progress code is recorded only when it differs from the last one kept. Each call counts into
  // exactly one of first, last or other, with first taking precedence.
  if (Session && (Progress.empty() || Progress.back() != Session->ProgressCode))
    Progress.push_back(Session->ProgressCode);
  if (first) ++StatusFirst;
  else if (last) ++StatusLast;
  else ++StatusOther;
}

}  // namespace orv::test
