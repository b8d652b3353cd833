// A fax machine at the far end of the line, with no DTE: it answers calls
// and stores each fax it receives as an OFA file (and every page as a PBM
// file) in a folder, or it calls and sends the pages of an OFA file.
#pragma once

#include <string>
#include <vector>

#include "emulator/phone_line.h"
#include "emulator/t30_engine.h"
#include "faximage/ofa_file.h"

namespace orv::emu {

struct TRemoteConfig {
  std::string stationId = "+1 555 0100";
  int maxBps = 14400;
  bool fine = true;
  int answerOnRing = 2;
  bool refuse = false;      // answers, then ends the call with DCN after the sender's DCS
  std::string storeDir;     // where received faxes go
  std::string sendFile;     // an OFA file to send when calling
  bool writePbm = true;
  // Two-dimensional coding (MR): offered in the DIS when answering, decoded
  // when a sender's DCS chooses it (pages are stored as MH all the same),
  // and used for the pages sent when the receiver's DIS offers it. Off by
  // default: MH only.
  bool twoDim = false;
  // Error correction mode (Class 1 only, off by default): offered in the DIS
  // (with T.6 when twoDim is on) and used when sending to a receiver that
  // offers it; pages then go in blocks of numbered frames and damaged ones
  // are asked for again (the fault script's ecmbad= damages some).
  bool ecm = false;
};

struct TRemoteCall {
  int code = -1;  // hang-up code of the T.30 session (0 = completed)
  int pages = 0;
  std::string remoteId;
  std::string file;  // the stored OFA file (receive)
  int bps = 0;
  bool fine = false;
  int df = 0;  // the coding of the last DCS (Class 2 df: 0 MH, 1 MR, 3 T.6)
  bool ecm = false;  // the last DCS chose error correction
  int pprs = 0;      // PPRs sent (receiving) or answered (sending)
};

class TRemoteFax : public TLineListener, public TT30Host {
 public:
  TRemoteFax(TEmuClock& clock, TPhoneLine& line, int side, TRemoteConfig config);

  // Rings the other end and sends config.sendFile when it answers.
  std::string Call();
  std::string CallWith(const std::string& ofaFile) {
    config_.sendFile = ofaFile;
    return Call();
  }
  void Tick() { engine_.Tick(); }
  const std::vector<TRemoteCall>& Calls() const { return calls_; }
  bool Busy() const { return engine_.Active() || calling_; }
  std::function<void(const std::string&)> log;

  void LineRing() override;
  void LineDialResult(TCallResult result) override;
  void LineHangup() override { engine_.LineHangup(); }
  void LineCarrierOn(const TModulation& mod) override { engine_.LineCarrierOn(mod); }
  void LineFrame(const TT30Frame& frame, bool ok) override { engine_.LineFrame(frame, ok); }
  void LineData(const Bytes& data) override { engine_.LineData(data); }
  void LineCarrierOff() override { engine_.LineCarrierOff(); }

  void T30RemoteId(const std::string& id) override { current_.remoteId = id; }
  void T30Dis(const TDisCaps& remote) override;
  void T30Trained(const TFaxParams& session) override;
  void T30PageAired() override;
  void T30Ppr(uint8_t fcf) override;
  void T30Dcs(const TFaxParams& session) override;
  void T30PageStart() override;
  void T30PageData(const Bytes& data) override;
  void T30PageEnd() override;
  void T30Ppm(uint8_t fcf) override;
  void T30End(int code) override;
  void T30Log(const std::string& text) override;

 private:
  std::string NextFileName() const;
  void SendPage();
  uint8_t NextPpm() const;

  TEmuClock& clock_;
  TPhoneLine& line_;
  int side_;
  TRemoteConfig config_;
  TT30Engine engine_;
  std::vector<TRemoteCall> calls_;
  TRemoteCall current_;
  int rings_ = 0;
  bool calling_ = false;
  // Receiving.
  TOfaWriter writer_;
  bool fileOpen_ = false;
  Bytes page_;
  TFaxParams session_;
  int rxPages_ = 0;
  bool rtnDone_ = false, rtpDone_ = false;
  // Sending.
  TOfaReader reader_;
  int sendPage_ = 0;
  int resends_ = 0;
};

}  // namespace orv::emu
