#include "fake_fax_modem.h"

#include <algorithm>

#include "faxmodem/protocol/modem_tables.h"

namespace orv::test {

namespace {

// A PPR's 32-byte frame map from "3,200" (the frames wanted again).
std::vector<uint8_t> PprMap(const std::string& frames) {
  std::vector<uint8_t> map(32, 0);
  size_t pos = 0;
  while (pos < frames.size()) {
    const int n = std::stoi(frames.substr(pos));
    if (n >= 0 && n < 256) map[static_cast<size_t>(n / 8)] = static_cast<uint8_t>(map[static_cast<size_t>(n / 8)] | (1u << (n % 8)));
    pos = frames.find(',', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  return map;
}

std::string Reply(const std::string& text) { return "\r\n" + text + "\r\n"; }

std::string CleanCommand(const std::string& raw) {
  std::string line = raw;
  line.erase(0, line.find_first_not_of(" +"));
  const auto last = line.find_last_not_of(' ');
  line.erase(last == std::string::npos ? 0 : last + 1);
  return line;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

int TFakeFaxModem::Count(const std::string& prefix) const {
  return static_cast<int>(std::count_if(Commands.begin(), Commands.end(),
                                        [&](const std::string& c) { return StartsWith(c, prefix); }));
}

std::string TFakeFaxModem::Class2Prefix(const char* c2, const char* c20) const {
  return FaxClass == kClass2_0 ? c20 : c2;
}

std::string TFakeFaxModem::FrameReply(const TFakeFrame& f) {
  return Reply("CONNECT") + StuffedFrame(BuildFrame(f.Fcf, f.Info, f.Final)) + Reply("OK");
}

std::string TFakeFaxModem::Process(const std::string& bytes) {
  std::string reply;
  for (char ch : bytes) {
    RawFromDte.push_back(ch);
    switch (stream_.Put(ch)) {
      case TDteStream::TEvent::Line: {
        const std::string line = CleanCommand(stream_.Line);
        if (!line.empty()) reply += OnCommand(line);
        break;
      }
      case TDteStream::TEvent::DataEnd: {
        const char t = stream_.Terminator;
        if (t == kETX) reply += mode_ == TMode::HdlcTx ? OnFrameEnd() : OnDataEnd(kETX);
        else if (mode_ == TMode::DataTx && FaxClass == kClass2_0 && (t == ',' || t == ';' || t == '.'))
          reply += OnDataEnd(t);
        break;
      }
      case TDteStream::TEvent::None:
        break;
    }
  }
  return reply;
}

std::string TFakeFaxModem::OnCommand(const std::string& line) {
  Commands.push_back(line);
  if (line == "AT+FCLASS=?") return Reply(ClassesReply) + Reply("OK");
  if (line == "AT+FCLASS=1") FaxClass = kClass1;
  if (line == "AT+FCLASS=2") FaxClass = kClass2;
  if (line == "AT+FCLASS=2.0") FaxClass = kClass2_0;
  if (line == "AT+FTM=?") return Reply(FtmReply) + Reply("OK");
  if ((line == "AT+FDIS=?" || line == "AT+FIS=?") && !CapsRange2.empty()) return Reply(CapsRange2) + Reply("OK");
  if (StartsWith(line, "ATD")) {
    DialTimes.push_back(NowMs);
    if (!DialReplies.empty()) {
      const std::string r = DialReplies.front();
      DialReplies.pop_front();
      return Reply(r);
    }
    if (FaxClass == kClass1) {
      const auto csi = StationIdInfo(RemoteId);
      pendingRx_ = {{fcDIS, RemoteDis, true}};
      return FrameReply({fcCSI, std::vector<uint8_t>(csi.begin(), csi.end()), false});
    }
    return Reply(Class2Prefix("+FCON", "+FCO")) + Reply(Class2Prefix("+FCSI:", "+FCI:") + "\"" + RemoteId + "\"") +
           Reply(Class2Prefix("+FDIS:", "+FIS:") + RemoteCaps2) + Reply("OK");
  }
  if (line == "AT+FRH=3") {
    if (pendingRx_.empty()) return {};
    const TFakeFrame f = pendingRx_.front();
    pendingRx_.pop_front();
    return FrameReply(f);
  }
  if (line == "AT+FTH=3") {
    mode_ = TMode::HdlcTx;
    stream_.StartData();
    return Reply("CONNECT");
  }
  if (StartsWith(line, "AT+FTM=")) {
    modulation_ = line.substr(7);
    if (training_) TrainingModulations.push_back(modulation_);
    mode_ = TMode::DataTx;
    stream_.StartData();
    return Reply("CONNECT") + (SendXon && !training_ ? "\x11" : "");
  }
  if (line == "AT+FDT") {
    mode_ = TMode::DataTx;
    stream_.StartData();
    return Reply(Class2Prefix("+FDCS:", "+FCS:") + SessionParams2) + Reply("CONNECT") +
           (SendXon && FaxClass == kClass2 ? "\x11" : "");
  }
  if (StartsWith(line, "AT+FET=")) {
    std::string r = "1";
    if (!PageResults.empty()) {
      r = PageResults.front();
      PageResults.pop_front();
    }
    return Reply("+FPTS:" + r) + (line == "AT+FET=2" && r == "1" ? Reply("+FHNG:0") : "") + Reply("OK");
  }
  if (line == "AT+FPS?") return Reply("+FPS:2,0,0,0,0") + Reply("OK");
  return Reply("OK");
}

std::string TFakeFaxModem::OnFrameEnd() {
  TFakeFrame f;
  const std::vector<uint8_t>& data = stream_.Data;
  if (data.size() >= 3) {
    f.Final = data[1] == kFrameControlFinal;
    f.Fcf = data[2];
    f.Info.assign(data.begin() + 3, data.end());
  }
  stream_.Data.clear();
  FramesFromDte.push_back(f);
  if (!f.Final) return Reply("CONNECT");
  mode_ = TMode::Command;
  stream_.DataMode = false;
  if (FcfIs(f.Fcf, fcDCS)) training_ = true;
  const bool ecmCommand = FcfIs(f.Fcf, fcPPS) || FcfIs(f.Fcf, fcRR) || FcfIs(f.Fcf, fcCTC) || FcfIs(f.Fcf, fcEOR);
  if (FcfIs(f.Fcf, fcMPS) || FcfIs(f.Fcf, fcEOP) || FcfIs(f.Fcf, fcEOM) || ecmCommand) {
    std::string answer = FcfIs(f.Fcf, fcCTC) ? "CTR" : FcfIs(f.Fcf, fcEOR) ? "ERR" : "MCF";
    if (!PostPageAnswers.empty()) {
      answer = PostPageAnswers.front();
      PostPageAnswers.pop_front();
    }
    if (answer == "MCF") pendingRx_ = {{fcMCF, {}, true}};
    if (answer == "RTN") pendingRx_ = {{fcRTN, {}, true}};
    if (answer == "RTP") pendingRx_ = {{fcRTP, {}, true}};
    if (answer == "RNR") pendingRx_ = {{fcRNR, {}, true}};
    if (answer == "CTR") pendingRx_ = {{fcCTR, {}, true}};
    if (answer == "ERR") pendingRx_ = {{fcERR, {}, true}};
    if (StartsWith(answer, "PPR:")) pendingRx_ = {{fcPPR, PprMap(answer.substr(4)), true}};
    // After PPS-EOM (or EOM) and MCF the remote starts a new negotiation.
    const bool eom = FcfIs(f.Fcf, fcEOM) || (FcfIs(f.Fcf, fcPPS) && !f.Info.empty() && f.Info[0] != 0 &&
                                               FcfIs(f.Info[0], fcEOM));
    if (answer == "MCF" && eom) {
      const auto csi = StationIdInfo(RemoteId);
      pendingRx_.push_back({fcCSI, std::vector<uint8_t>(csi.begin(), csi.end()), false});
      pendingRx_.push_back({fcDIS, RemoteDis, true});
    }
  }
  return Reply("OK");
}

std::string TFakeFaxModem::OnDataEnd(char terminator) {
  mode_ = TMode::Command;
  stream_.DataMode = false;
  if (training_) {
    training_ = false;
    stream_.Data.clear();
    const auto it = TrainResult.find(modulation_);
    const std::string result = it != TrainResult.end() ? it->second : "CFR";
    if (result == "DIS") pendingRx_ = {{fcDIS, RemoteDis, true}};
    else pendingRx_ = {{result == "FTT" ? fcFTT : fcCFR, {}, true}};
    return Reply("OK");
  }
  Pages.emplace_back(stream_.Data.begin(), stream_.Data.end());
  PageEnds.push_back(terminator);
  stream_.Data.clear();
  if (FaxClass == kClass2_0 && !Page20Ok.empty()) {
    const bool ok = Page20Ok.front();
    Page20Ok.pop_front();
    return Reply(ok ? "OK" : "ERROR");
  }
  return Reply("OK");
}

TSendRig::TSendRig() {
  auto device = std::make_unique<TMemoryDevice>();
  Device = device.get();
  Dispatcher = std::make_unique<TDispatcher>(std::move(device), 8192, Clock);
}

void TSendRig::Step() {
  Dispatcher->Pump();
  const std::string out = Device->TakeOutput();
  if (!out.empty()) {
    Modem.NowMs = Clock.Milliseconds();
    const std::string reply = Modem.Process(out);
    if (!reply.empty()) Device->Feed(reply);
  }
  Clock.AdvanceMs(10);
}

bool TRecordingNotifier::NextFax(std::string& phone, std::string& faxFile, std::string& coverFile) {
  if (Faxes.empty()) return false;
  phone = Faxes.front().Phone;
  faxFile = Faxes.front().File;
  coverFile = Faxes.front().Cover;
  Faxes.pop_front();
  return true;
}

void TRecordingNotifier::Status(bool first, bool last) {
  if (Session && (Progress.empty() || Progress.back() != Session->ProgressCode))
    Progress.push_back(Session->ProgressCode);
  if (first) ++StatusFirst;
  else if (last) ++StatusLast;
  else ++StatusOther;
}

}  // namespace orv::test
