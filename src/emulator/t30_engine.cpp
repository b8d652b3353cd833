#include "emulator/t30_engine.h"

#include <algorithm>

namespace orv::emu {
namespace {

constexpr double kT1Ms = 35000;
constexpr double kT2Ms = 6000;
constexpr double kT4Ms = 3000;
constexpr double kGapMs = 75;    // silence between receiving and transmitting
constexpr double kCedMs = 3000;  // answer tone and the pause after it
constexpr double kTcfMs = 1500;

}  // namespace

TT30Engine::TT30Engine(TEmuClock& clock, TPhoneLine& line, int side, TT30Host& host)
    : clock_(clock), line_(line), side_(side), host_(host), tx_(clock, line, side) {}

void TT30Engine::Log(const std::string& text) { host_.T30Log(text); }

void TT30Engine::After(double ms, std::function<void()> action) {
  afterAt_ = clock_.NowMs() + ms;
  afterFn_ = std::move(action);
}

void TT30Engine::Timeout(double ms, std::function<void()> action) {
  timeoutAt_ = ms < 0 ? -1 : clock_.NowMs() + ms;
  timeoutFn_ = std::move(action);
}

void TT30Engine::Transmit(std::initializer_list<TT30Frame> frames, std::function<void()> then) {
  tx_.Start(*FindModulation(kV21));
  for (const TT30Frame& f : frames) tx_.QueueFrame(f);
  tx_.Finish();
  tx_.onCarrierOff = std::move(then);
}

void TT30Engine::Begin(TRole role, const std::string& localId, const TFaxParams& caps) {
  role_ = role;
  localId_ = localId;
  caps_ = caps;
  caps_.df = std::min(caps.df, maxDf_) >= 1 ? 1 : 0;
  pages_ = 0;
  tries_ = 0;
  haveRemote_ = false;
  phaseStart_ = clock_.NowMs();
  afterAt_ = timeoutAt_ = -1;
  if (role == TRole::Sender) {
    state_ = TState::SWaitDis;
    Timeout(kT1Ms, [this] { End(hangup::kNoAnswerT1); });
  } else {
    state_ = TState::RCed;
    After(kCedMs, [this] { SendDis(); });
  }
}

void TT30Engine::End(int code) {
  if (state_ == TState::Done || state_ == TState::Idle) return;
  Log("T.30 ends, code " + std::to_string(code));
  state_ = TState::Done;
  afterAt_ = timeoutAt_ = -1;
  tx_.Abort();
  line_.Hangup(side_);
  host_.T30End(code);
}

void TT30Engine::Disconnect(int code) {
  if (!Active()) return;
  afterAt_ = timeoutAt_ = -1;
  state_ = TState::SendingDcn;
  After(kGapMs, [this, code] { Transmit({MakeFrame(fcf::DCN | X(), true)}, [this, code] { End(code); }); });
}

int TT30Engine::PhaseCode() const {
  switch (state_) {
    case TState::SWaitDis: return hangup::kNoAnswerT1;
    case TState::SHaveDis: case TState::SSendingDcs: case TState::SWaitCfr: return hangup::kTxPhaseB;
    case TState::SReady: case TState::SInPage: return hangup::kTxPhaseC;
    case TState::SPageDone: case TState::SWaitPpr: return hangup::kTxPhaseD;
    case TState::RCed: case TState::RSendingDis: case TState::RWaitDcs: case TState::RTcf: case TState::RSendingCfr:
      return hangup::kRxPhaseB;
    case TState::RWaitPage: case TState::RInPage: return hangup::kRxPhaseC;
    case TState::RWaitPpm: case TState::RPpmPending: return hangup::kRxPhaseD;
    default: return hangup::kNormal;
  }
}

// ---- receiver ----

void TT30Engine::SendDis() {
  state_ = TState::RSendingDis;
  const Bytes dis = EncodeDis(caps_);
  Transmit({MakeFrame(fcf::CSI, false, EncodeStationId(localId_)), MakeFrame(fcf::DIS, true, dis)}, [this] {
    state_ = TState::RWaitDcs;
    Timeout(kT4Ms, [this] {
      if (clock_.NowMs() - phaseStart_ > kT1Ms) return End(hangup::kNoAnswerT1);
      SendDis();
    });
  });
}

void TT30Engine::OnReceiverFrame(const TT30Frame& frame) {
  const uint8_t f = frame.Fcf();
  if (f == fcf::DCN) {
    const bool complete = state_ == TState::RWaitDcn;
    return End(complete ? hangup::kNormal : PhaseCode());
  }
  if (f == fcf::TSI) {
    host_.T30RemoteId(DecodeStationId(frame.Info()));
    return;
  }
  if (f == fcf::DCS && (state_ == TState::RWaitDcs || state_ == TState::RWaitPage || state_ == TState::RWaitPpm)) {
    TFaxParams p;
    bool v17 = false;
    const bool valid = DecodeDcs(frame.Info(), p, v17) && (p.vr == 0 || caps_.vr == 1) && p.df <= caps_.df &&
                       BpsFromCode(p.br) <= BpsFromCode(caps_.br) && (v17 ? caps_.br >= 4 || BpsFromCode(p.br) <= 9600 : true);
    if (!valid) {
      Log("DCS not acceptable: " + HexBytes(frame.Info()));
      if (++tries_ >= 3) return Disconnect(hangup::kInvalidCommand);
      timeoutAt_ = -1;
      After(kGapMs, [this] { SendDis(); });
      return;
    }
    tries_ = 0;
    session_ = p;
    v17_ = v17;
    host_.T30Dcs(session_);
    state_ = TState::RTcf;
    tcf_.clear();
    rxCarrier_ = nullptr;
    Timeout(kT2Ms, [this] { End(hangup::kRxPhaseB); });
    return;
  }
  if ((f == fcf::MPS || f == fcf::EOM || f == fcf::EOP) &&
      (state_ == TState::RWaitPpm || state_ == TState::RWaitPage || state_ == TState::RWaitDcn)) {
    if (lastPpr_ != 0 && state_ != TState::RWaitPpm) {  // our answer was lost: repeat it
      Respond(lastPpr_);
      return;
    }
    lastPpm_ = f;
    state_ = TState::RPpmPending;
    timeoutAt_ = -1;
    host_.T30Ppm(f);
  }
}

void TT30Engine::Respond(uint8_t ppr) {
  if (state_ != TState::RPpmPending && state_ != TState::RWaitPage && state_ != TState::RWaitDcn) return;
  lastPpr_ = ppr;
  const uint8_t ppm = lastPpm_;
  state_ = TState::RSendingCfr;
  After(kGapMs, [this, ppr, ppm] {
    Transmit({MakeFrame(ppr, true)}, [this, ppr, ppm] {
      const bool good = ppr == fcf::MCF || ppr == fcf::RTP;
      if (!good || ppr == fcf::RTP) {
        state_ = TState::RWaitDcs;  // the sender retrains
        Timeout(kT1Ms, [this] { End(hangup::kRxPhaseB); });
      } else if (ppm == fcf::EOP) {
        state_ = TState::RWaitDcn;
        Timeout(kT2Ms, [this] { End(hangup::kNormal); });
      } else if (ppm == fcf::EOM) {
        phaseStart_ = clock_.NowMs();
        After(200, [this] { SendDis(); });
      } else {
        state_ = TState::RWaitPage;
        Timeout(kT2Ms, [this] { End(hangup::kRxT2); });
      }
    });
  });
}

void TT30Engine::EvaluateTcf() {
  const int bps = BpsFromCode(session_.br);
  size_t nonZero = 0;
  for (const uint8_t b : tcf_) nonZero += b != 0;
  const bool longEnough = tcf_.size() * 8 >= static_cast<size_t>(bps);  // at least 1 s of it
  const bool good = rxMatches_ && longEnough && nonZero * 10 < tcf_.size();
  Log("TCF " + std::to_string(tcf_.size()) + " bytes, " + std::to_string(nonZero) + " not zero: " +
      (good ? "CFR" : "FTT"));
  state_ = TState::RSendingCfr;
  After(kGapMs, [this, good] {
    Transmit({MakeFrame(good ? fcf::CFR : fcf::FTT, true)}, [this, good] {
      if (good) {
        state_ = TState::RWaitPage;
        host_.T30Trained(session_);
        Timeout(kT2Ms, [this] { End(hangup::kRxT2); });
      } else {
        state_ = TState::RWaitDcs;
        Timeout(kT1Ms, [this] { End(hangup::kRxPhaseB); });
      }
    });
  });
}

// ---- sender ----

bool TT30Engine::StepDownRate() {
  for (int br = session_.br - 1; br >= 0; --br) {
    if (remote_.SupportsRate(BpsFromCode(br))) {
      session_.br = br;
      return true;
    }
  }
  return false;
}

void TT30Engine::SendDcs(const TFaxParams& wanted) {
  if (state_ != TState::SHaveDis && state_ != TState::SWaitCfr && state_ != TState::SReady) return;
  session_ = wanted;
  const int bps = remote_.BestRate(std::min(BpsFromCode(wanted.br), BpsFromCode(caps_.br)));
  session_.br = CodeFromBps(bps > 0 ? bps : 2400);
  if (!remote_.fine) session_.vr = 0;
  session_.st = std::max(remote_.scanCode == 0 ? 0 : remote_.scanCode, 0);
  session_.ec = session_.bf = 0;
  // MR when both ends have it and the host asks for it; else MH.
  session_.df = wanted.df >= 1 && maxDf_ >= 1 && remote_.twoD ? 1 : 0;
  tries_ = 0;
  SendTcf();
}

void TT30Engine::SendTcf() {
  state_ = TState::SSendingDcs;
  const int bps = BpsFromCode(session_.br);
  v17_ = bps >= 12000 || (remote_.v17 && bps >= 7200);
  After(kGapMs, [this, bps] {
    Transmit({MakeFrame(fcf::TSI | X(), false, EncodeStationId(localId_)),
              MakeFrame(fcf::DCS | X(), true, EncodeDcs(session_, v17_))},
             [this, bps] {
               After(kGapMs, [this, bps] {
                 tx_.Start(*FindModulation(ModulationForRate(bps, v17_, true)));
                 tx_.QueueData(Bytes(static_cast<size_t>(bps * kTcfMs / 8000), 0));
                 tx_.Finish();
                 tx_.onCarrierOff = [this] {
                   state_ = TState::SWaitCfr;
                   Timeout(kT4Ms, [this] {
                     if (++tries_ >= 3) return Disconnect(hangup::kDcsNoResponse);
                     SendTcf();
                   });
                 };
               });
             });
  });
}

void TT30Engine::StartPage() {
  if (state_ != TState::SReady) return;
  state_ = TState::SInPage;
  timeoutAt_ = -1;
  tx_.Start(*FindModulation(ModulationForRate(BpsFromCode(session_.br), v17_, false)));
  tx_.onCarrierOff = [this] {
    state_ = TState::SPageDone;
    host_.T30PageAired();
  };
}

void TT30Engine::PageData(const Bytes& data) {
  if (state_ == TState::SInPage) tx_.QueueData(data);
}

void TT30Engine::EndPage() {
  if (state_ == TState::SInPage) tx_.Finish();
}

void TT30Engine::SendPpm(uint8_t ppm) {
  if (state_ != TState::SPageDone && state_ != TState::SWaitPpr) return;
  lastPpm_ = ppm;
  tries_ = 0;
  state_ = TState::SWaitPpr;
  SendPpmAttempt();
}

void TT30Engine::SendPpmAttempt() {
  const uint8_t ppm = lastPpm_;
  After(kGapMs, [this, ppm] {
    Transmit({MakeFrame(ppm | X(), true)}, [this, ppm] {
      Timeout(kT4Ms, [this, ppm] {
        if (++tries_ >= 3) {
          const int code = ppm == fcf::MPS   ? hangup::kMpsNoResponse
                           : ppm == fcf::EOP ? hangup::kEopNoResponse
                                             : hangup::kEomNoResponse;
          return Disconnect(code);
        }
        SendPpmAttempt();
      });
    });
  });
}

void TT30Engine::OnSenderFrame(const TT30Frame& frame) {
  const uint8_t f = frame.Fcf();
  if (f == fcf::DCN) return End(PhaseCode());
  if (f == fcf::CSI) {
    host_.T30RemoteId(DecodeStationId(frame.Info()));
    return;
  }
  if (f == fcf::DIS) {
    if (state_ == TState::SWaitDis) {
      DecodeDis(frame.Info(), remote_);
      haveRemote_ = true;
      state_ = TState::SHaveDis;
      timeoutAt_ = -1;
      host_.T30Dis(remote_);
    } else if (state_ == TState::SWaitCfr) {
      SendTcf();  // the receiver did not get our DCS
    }
    return;
  }
  if (state_ == TState::SWaitCfr && (f == fcf::CFR || f == fcf::FTT)) {
    timeoutAt_ = -1;
    if (f == fcf::CFR) {
      state_ = TState::SReady;
      host_.T30Trained(session_);
    } else if (StepDownRate()) {
      Log("FTT: retraining at " + std::to_string(BpsFromCode(session_.br)));
      tries_ = 0;
      SendTcf();
    } else {
      Disconnect(hangup::kTrainFailed);
    }
    return;
  }
  if (state_ == TState::SWaitPpr &&
      (f == fcf::MCF || f == fcf::RTP || f == fcf::RTN || f == fcf::PIP || f == fcf::PIN)) {
    timeoutAt_ = -1;
    afterAt_ = -1;
    const bool good = f == fcf::MCF || f == fcf::RTP;
    if (good) ++pages_;
    if (f == fcf::MCF && lastPpm_ == fcf::MPS) state_ = TState::SReady;
    else if (good && lastPpm_ == fcf::EOM) {
      state_ = TState::SWaitDis;
      Timeout(kT1Ms, [this] { End(hangup::kNoAnswerT1); });
    } else if (good && lastPpm_ == fcf::EOP) state_ = TState::SPageDone;
    else state_ = TState::SHaveDis;  // retrain before the next page
    host_.T30Ppr(f);
    if (good && lastPpm_ == fcf::EOP && state_ == TState::SPageDone) Disconnect(hangup::kNormal);
  }
}

// ---- line events ----

void TT30Engine::LineCarrierOn(const TModulation& mod) {
  if (!Active() || tx_.On()) return;
  rxCarrier_ = &mod;
  if (mod.family == TModFamily::V21) return;
  const int bps = BpsFromCode(session_.br);
  rxMatches_ = mod.bps == bps && ((mod.family == TModFamily::V17) == v17_);
  if (state_ == TState::RTcf) {
    tcf_.clear();
  } else if (state_ == TState::RWaitPage && role_ == TRole::Receiver) {
    if (!rxMatches_) {
      Log("page carrier at " + std::to_string(mod.bps) + " not the negotiated " + std::to_string(bps));
      return;
    }
    state_ = TState::RInPage;
    timeoutAt_ = -1;
    lastPpr_ = 0;
    host_.T30PageStart();
  }
}

void TT30Engine::LineData(const Bytes& data) {
  if (state_ == TState::RTcf && rxCarrier_ != nullptr) tcf_.insert(tcf_.end(), data.begin(), data.end());
  else if (state_ == TState::RInPage) host_.T30PageData(data);
}

void TT30Engine::LineCarrierOff() {
  const TModulation* was = rxCarrier_;
  rxCarrier_ = nullptr;
  if (was == nullptr || was->family == TModFamily::V21) return;
  if (state_ == TState::RTcf) {
    timeoutAt_ = -1;
    EvaluateTcf();
  } else if (state_ == TState::RInPage) {
    state_ = TState::RWaitPpm;
    host_.T30PageEnd();
    Timeout(kT2Ms, [this] { End(hangup::kRxPhaseD); });
  }
}

void TT30Engine::LineFrame(const TT30Frame& frame, bool fcsOk) {
  if (!Active() || tx_.On()) return;
  if (!fcsOk) {
    Log("frame with a bad FCS ignored");
    return;
  }
  if (role_ == TRole::Sender) OnSenderFrame(frame);
  else OnReceiverFrame(frame);
}

void TT30Engine::LineHangup() {
  if (!Active()) return;
  const bool complete = state_ == TState::RWaitDcn || (role_ == TRole::Sender && state_ == TState::SPageDone &&
                                                       lastPpm_ == fcf::EOP);
  End(complete ? hangup::kNormal : PhaseCode());
}

void TT30Engine::Tick() {
  tx_.Tick();
  const double now = clock_.NowMs();
  if (afterAt_ >= 0 && now >= afterAt_) {
    afterAt_ = -1;
    auto fn = std::move(afterFn_);
    fn();
  }
  if (timeoutAt_ >= 0 && now >= timeoutAt_ && !tx_.On() && rxCarrier_ == nullptr) {
    timeoutAt_ = -1;
    auto fn = std::move(timeoutFn_);
    fn();
  }
}

}  // namespace orv::emu
