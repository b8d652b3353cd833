/*
 * Runs one T.30 session at a time for either end of an emulated line: a state machine driven by
 * line events (frames, carriers, data) and by Tick. Begin sets the role and capabilities. The
 * receiver sends CSI and DIS, checks DCS and TCF, takes pages and answers post-page commands
 * through Respond. The sender waits for DIS, sends DCS and TCF, airs pages given through
 * StartPage, PageData and EndPage, and sends post-page commands with SendPpm. The host is called
 * back at every step. Under error correction, pages travel as numbered frames in blocks, and the
 * receiver asks for missing frames with PPR.
 */
#include "emulator/t30_engine.h"

#include <algorithm>
#include <array>

namespace orv::emu {
namespace {

// As used below, T1 limits the whole search for the other end, T2 the wait for a page or command,
// and T4 the wait for an answer before repeating.
constexpr double kT1Ms = 35000;
constexpr double kT2Ms = 6000;
constexpr double kT4Ms = 3000;
constexpr double kGapMs = 75;    // silence between receiving and transmitting
constexpr double kCedMs = 3000;  // answer tone and the pause after it
constexpr double kTcfMs = 1500;
// A block holds up to 256 frames of 256 bytes (64 KiB), e.g. a 100000-byte page is 391 frames in
// two blocks of 256 and 135.
constexpr size_t kEcmFrameBytes = 256;
constexpr int kEcmBlockFrames = 256;
constexpr int kEcmPprsBeforeEor = 4;  // PPRs for one block before the sender gives it up

}  // namespace

TT30Engine::TT30Engine(TEmuClock& clock, TPhoneLine& line, int side, TT30Host& host)
    : clock_(clock),
      line_(line),
      side_(side),
      host_(host),
      tx_(clock, line, side),
      ecmReader_([this](std::span<const uint8_t> frame) { EcmFrameIn(frame); }) {}

void TT30Engine::Log(const std::string& text) { host_.T30Log(text); }

// Only one delayed action is pending at a time; a later After replaces an earlier one that has not
// run.
void TT30Engine::After(double ms, std::function<void()> action) {
  afterAt_ = clock_.NowMs() + ms;
  afterFn_ = std::move(action);
}

void TT30Engine::Timeout(double ms, std::function<void()> action) {
  // Likewise a single timeout; a negative time clears it.
  timeoutAt_ = ms < 0 ? -1 : clock_.NowMs() + ms;
  timeoutFn_ = std::move(action);
}

// The frames go as one V.21 burst, and then runs once the carrier has gone off.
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
  // Capabilities are cut down to the engine's settings: ECM only if SetEcm allowed it, coding at
  // most maxDf_, and df 2 or T.6 without ECM become MR, e.g. df 3 with ECM off becomes 1.
  caps_.ec = caps.ec && ecm_ ? 1 : 0;
  caps_.df = std::min(caps.df, maxDf_);
  if (caps_.df == 2 || (caps_.df == 3 && caps_.ec == 0)) caps_.df = 1;
  pages_ = 0;
  ecmPprs_ = 0;
  ecmPageNo_ = 0;
  ecmPageOpen_ = false;
  ecmLastPage_ = ecmLastBlock_ = -1;
  ecmEor_ = false;
  tries_ = 0;
  haveRemote_ = false;
  phaseStart_ = clock_.NowMs();
  afterAt_ = timeoutAt_ = -1;
  if (role == TRole::Sender) {
    state_ = TState::SWaitDis;
    // The sender waits up to T1 for the first DIS.
    Timeout(kT1Ms, [this] { End(hangup::kNoAnswerT1); });
  } else {
    state_ = TState::RCed;
    // The receiver stays silent for kCedMs, the answer tone and pause, before its first DIS.
    After(kCedMs, [this] { SendDis(); });
  }
}

void TT30Engine::End(int code) {
  // End runs once per session: it hangs up the line and tells the host last.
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
  // Pending actions are cleared so no old timeout fires while the DCN is being sent; End follows
  // once the DCN is out.
  afterAt_ = timeoutAt_ = -1;
  state_ = TState::SendingDcn;
  After(kGapMs, [this, code] { Transmit({MakeFrame(fcf::DCN | X(), true)}, [this, code] { End(code); }); });
}

int TT30Engine::PhaseCode() const {
  // The hang-up code for a session cut short in each state; Done, Idle and any other state give
  // kNormal.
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
      // DIS is repeated every T4 until T1 has passed since phaseStart_.
      if (clock_.NowMs() - phaseStart_ > kT1Ms) return End(hangup::kNoAnswerT1);
      SendDis();
    });
  });
}

void TT30Engine::OnReceiverFrame(const TT30Frame& frame) {
  const uint8_t f = frame.Fcf();
  if (f == fcf::DCN) {
    // DCN after an EOP has been answered completes the call; at any other point it ends with the
    // phase's code.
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
    // A DCS is valid only inside what was offered: fine only if offered, coding no higher, ECM
    // only if offered, T.6 only with ECM, a rate no higher, and V.17 only if our rate code is at
    // least 4 or the rate is at most 9600.
    const bool valid = DecodeDcs(frame.Info(), p, v17) && (p.vr == 0 || caps_.vr == 1) && p.df <= caps_.df &&
                       p.ec <= caps_.ec && (p.df != 3 || p.ec == 1) &&
                       BpsFromCode(p.br) <= BpsFromCode(caps_.br) && (v17 ? caps_.br >= 4 || BpsFromCode(p.br) <= 9600 : true);
    if (!valid) {
      Log("DCS not acceptable: " + HexBytes(frame.Info()));
      // The third bad DCS in a row gets DCN; earlier ones get a fresh DIS.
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
    // Cleared so TCF bytes are collected only after the next carrier comes on.
    rxCarrier_ = nullptr;
    Timeout(kT2Ms, [this] { End(hangup::kRxPhaseB); });
    return;
  }
  if (session_.ec && (f == fcf::PPS || f == fcf::EOR || f == fcf::CTC || f == fcf::RR) &&
      (state_ == TState::RWaitPpm || state_ == TState::RWaitPage || state_ == TState::RWaitDcn)) {
    return OnEcmCommand(frame);
  }
  if ((f == fcf::MPS || f == fcf::EOM || f == fcf::EOP) &&
      (state_ == TState::RWaitPpm || state_ == TState::RWaitPage || state_ == TState::RWaitDcn)) {
    // A post-page command that arrives after the answer means that answer was lost; it is repeated
    // without asking the host again.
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
  // Respond does nothing unless a post-page command is pending or a repeat is being answered.
  if (state_ != TState::RPpmPending && state_ != TState::RWaitPage && state_ != TState::RWaitDcn) return;
  lastPpr_ = ppr;
  const uint8_t ppm = lastPpm_;
  // A page given up with EOR is answered ERR whatever the host thought of it.
  const uint8_t sent = ecmEor_ ? fcf::ERR : ppr;
  ecmEor_ = false;
  // Kept so RR or a repeated PPS can get the same answer again.
  if (session_.ec) ecmLastAnswer_ = MakeFrame(sent, true);
  state_ = TState::RSendingCfr;
  After(kGapMs, [this, ppr, ppm, sent] {
    Transmit({MakeFrame(sent, true)}, [this, ppr, ppm] {
      const bool good = ppr == fcf::MCF || ppr == fcf::RTP;
      // After RTN or RTP the receiver waits up to T1 for a new DCS. After MCF to EOP it waits for
      // DCN, where a T2 expiry still counts as normal. After EOM it sends DIS again with the phase
      // timer restarted. After MPS it waits for the next page.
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
  // At least one second of bits, e.g. 1200 bytes at 9600 bps; fewer than a tenth of the bytes may
  // be non-zero, so 1200 bytes allow up to 119.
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
  // Steps the rate code down to the next one the remote supports; false below the lowest means
  // training has failed.
  for (int br = session_.br - 1; br >= 0; --br) {
    if (remote_.SupportsRate(BpsFromCode(br))) {
      session_.br = br;
      return true;
    }
  }
  return false;
}

void TT30Engine::SendDcs(const TFaxParams& wanted) {
  // Accepted only after DIS, while waiting for CFR, or when ready for a page.
  if (state_ != TState::SHaveDis && state_ != TState::SWaitCfr && state_ != TState::SReady) return;
  session_ = wanted;
  // The best rate the remote supports up to the lower of the wish and our own; if there is none,
  // 2400.
  const int bps = remote_.BestRate(std::min(BpsFromCode(wanted.br), BpsFromCode(caps_.br)));
  session_.br = CodeFromBps(bps > 0 ? bps : 2400);
  if (!remote_.fine) session_.vr = 0;
  // The remote's scan-time code, never below 0.
  session_.st = std::max(remote_.scanCode == 0 ? 0 : remote_.scanCode, 0);
  session_.bf = 0;
  // Error correction when both ends have it and the host asks for it; T.6
  // only with it; else MR when both ends have it; else MH.
  session_.ec = wanted.ec && ecm_ && remote_.ecm ? 1 : 0;
  if (session_.ec && wanted.df >= 3 && maxDf_ >= 3 && remote_.t6) session_.df = 3;
  else session_.df = wanted.df >= 1 && maxDf_ >= 1 && remote_.twoD ? 1 : 0;
  tries_ = 0;
  SendTcf();
}

void TT30Engine::SendTcf() {
  state_ = TState::SSendingDcs;
  const int bps = BpsFromCode(session_.br);
  // V.17 is used at 12000 bps and above, and from 7200 bps when the remote offers it.
  v17_ = bps >= 12000 || (remote_.v17 && bps >= 7200);
  After(kGapMs, [this, bps] {
    Transmit({MakeFrame(fcf::TSI | X(), false, EncodeStationId(localId_)),
              MakeFrame(fcf::DCS | X(), true, EncodeDcs(session_, v17_))},
             [this, bps] {
               After(kGapMs, [this, bps] {
                 tx_.Start(*FindModulation(ModulationForRate(bps, v17_, true)));
                 // kTcfMs of zeros: bps * 1500 / 8000 bytes, e.g. 1800 bytes at 9600, which clears
                 // the receiver's one-second minimum.
                 tx_.QueueData(Bytes(static_cast<size_t>(bps * kTcfMs / 8000), 0));
                 tx_.Finish();
                 tx_.onCarrierOff = [this] {
                   state_ = TState::SWaitCfr;
                   Timeout(kT4Ms, [this] {
                     // With no CFR or FTT within T4, DCS and TCF are sent again; the third try
                     // ends with DCN.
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
  // ECM pages are gathered whole and framed in EndPage; other pages stream straight onto the
  // carrier.
  if (session_.ec) {
    ecmPage_.clear();
    return;
  }
  tx_.Start(*FindModulation(ModulationForRate(BpsFromCode(session_.br), v17_, false)));
  tx_.onCarrierOff = [this] {
    state_ = TState::SPageDone;
    host_.T30PageAired();
  };
}

void TT30Engine::PageData(const Bytes& data) {
  if (state_ != TState::SInPage) return;
  if (session_.ec) ecmPage_.insert(ecmPage_.end(), data.begin(), data.end());
  else tx_.QueueData(data);
}

void TT30Engine::EndPage() {
  if (state_ != TState::SInPage) return;
  if (!session_.ec) return tx_.Finish();
  // At least one frame, so an empty page still sends one empty frame; 600 bytes make 3 frames in 1
  // block.
  const int frames = std::max<int>(1, static_cast<int>((ecmPage_.size() + kEcmFrameBytes - 1) / kEcmFrameBytes));
  ecmBlocks_ = (frames + kEcmBlockFrames - 1) / kEcmBlockFrames;
  ecmBlock_ = 0;
  EcmStartBlock();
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
  TT30Frame frame = MakeFrame(ppm | X(), true);
  if (session_.ec) {
    // PPS naming the block (its post-page code NULL until the page's last
    // block), or EOR when the block is given up.
    const uint8_t post = EcmLastBlock() ? static_cast<uint8_t>(ppm | X()) : 0;
    if (ecmCommand_ == fcf::EOR) {
      const uint8_t info[1] = {post};
      frame = MakeFrame(fcf::EOR | X(), true, info);
    } else {
      // Page number, block number and the count minus one each go as a single byte.
      const uint8_t info[4] = {post, static_cast<uint8_t>(ecmPageNo_), static_cast<uint8_t>(ecmBlock_),
                               static_cast<uint8_t>(EcmFramesInBlock() - 1)};
      frame = MakeFrame(fcf::PPS | X(), true, info);
    }
  }
  After(kGapMs, [this, ppm, frame] {
    Transmit({frame}, [this, ppm] {
      Timeout(kT4Ms, [this, ppm] {
        if (++tries_ >= 3) {
          // After three unanswered attempts the DCN carries a code naming the command that went
          // unanswered.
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
  uint8_t f = frame.Fcf();
  if (f == fcf::DCN) return End(PhaseCode());
  if (f == fcf::CSI) {
    host_.T30RemoteId(DecodeStationId(frame.Info()));
    return;
  }
  if (f == fcf::DIS) {
    // DIS is taken only once; a repeated DIS while waiting for CFR means our DCS was lost, so DCS
    // and TCF go again.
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
  // ECM answers are handled here; MCF that ends a page is then treated below like a non-ECM MCF.
  if (state_ == TState::SWaitPpr && session_.ec && (f == fcf::PPR || f == fcf::ERR || f == fcf::MCF)) {
    timeoutAt_ = -1;
    afterAt_ = -1;
    if (f == fcf::PPR && ecmCommand_ == fcf::PPS) {
      ++ecmPprs_;
      const auto info = frame.Info();
      const int count = EcmFramesInBlock();
      int wanted = 0;
      for (int n = 0; n < count; ++n) {
        // A map too short to name a frame asks for it.
        const bool want = static_cast<size_t>(n / 8) >= info.size() || (info[static_cast<size_t>(n / 8)] >> (n % 8)) & 1;
        ecmWanted_[static_cast<size_t>(n)] = want;
        wanted += want;
      }
      // The fourth PPR for the same block sends EOR instead of the frames again.
      if (++ecmBlockPprs_ >= kEcmPprsBeforeEor) {
        Log("PPR " + std::to_string(ecmBlockPprs_) + " for block " + std::to_string(ecmBlock_) + ": EOR");
        ecmCommand_ = fcf::EOR;
        state_ = TState::SWaitPpr;
        tries_ = 0;
        return SendPpmAttempt();
      }
      Log("PPR: " + std::to_string(wanted) + " frames again");
      // A PPR whose map asks for no frame gets the whole block again.
      if (wanted == 0) std::fill(ecmWanted_.begin(), ecmWanted_.end(), true);
      state_ = TState::SInPage;
      return After(kGapMs, [this] { EcmSendFrames(); });
    }
    // MCF to PPS, or ERR to EOR, closes the block; the next block starts, or the page is done.
    if ((f == fcf::MCF && ecmCommand_ == fcf::PPS) || (f == fcf::ERR && ecmCommand_ == fcf::EOR)) {
      if (!EcmLastBlock()) {
        ++ecmBlock_;
        state_ = TState::SInPage;
        return After(kGapMs, [this] { EcmStartBlock(); });
      }
      ++ecmPageNo_;
      // The page is done: on as after MCF without error correction.
      f = fcf::MCF;
    } else {
      return;
    }
  }
  if (state_ == TState::SWaitPpr &&
      (f == fcf::MCF || f == fcf::RTP || f == fcf::RTN || f == fcf::PIP || f == fcf::PIN)) {
    timeoutAt_ = -1;
    afterAt_ = -1;
    const bool good = f == fcf::MCF || f == fcf::RTP;
    if (good) ++pages_;
    // MCF to MPS: next page. A good answer to EOM: wait for DIS. A good answer to EOP: end. RTP,
    // RTN, PIP or PIN: retrain before the next page.
    if (f == fcf::MCF && lastPpm_ == fcf::MPS) state_ = TState::SReady;
    else if (good && lastPpm_ == fcf::EOM) {
      state_ = TState::SWaitDis;
      Timeout(kT1Ms, [this] { End(hangup::kNoAnswerT1); });
    } else if (good && lastPpm_ == fcf::EOP) state_ = TState::SPageDone;
    else state_ = TState::SHaveDis;  // retrain before the next page
    host_.T30Ppr(f);
    // The host sees the answer first, then the sender sends DCN.
    if (good && lastPpm_ == fcf::EOP && state_ == TState::SPageDone) Disconnect(hangup::kNormal);
  }
}

// ---- error correction, receiving ----

void TT30Engine::EcmNewBlock() {
  // Empty slots for all 256 frame numbers of a block.
  ecmFrames_.assign(kEcmBlockFrames, Bytes());
  ecmHave_.assign(kEcmBlockFrames, false);
  ecmFaulted_.assign(kEcmBlockFrames, false);
  ecmCount_ = 0;
}

// Every good HDLC frame of a block's carrier: FCD frames are kept by number,
// anything else (RCP) is only the block's end.
void TT30Engine::EcmFrameIn(std::span<const uint8_t> frame) {
  // A frame is address, control, FCD, frame number, then data; anything else, such as RCP, is
  // dropped here.
  if (frame.size() < 4 || frame[0] != kHdlcAddress || frame[2] != fcf::FCD) return;
  const std::span<const uint8_t> data = frame.subspan(4);
  // Frames outside a set-up block or longer than 256 data bytes are dropped; a one-byte number
  // always fits the 256 slots.
  if (data.size() > kEcmFrameBytes || ecmHave_.size() != kEcmBlockFrames) return;
  const size_t n = frame[3];
  const TFaults& faults = line_.Faults();
  // Per the line's Faults, EcmFrameBad loses a frame once per block and EcmFrameDead loses it
  // every time.
  if ((faults.EcmFrameBad(static_cast<int>(n)) && !ecmFaulted_[n]) || faults.EcmFrameDead(static_cast<int>(n))) {
    ecmFaulted_[n] = true;
    Log("ECM frame " + std::to_string(n) + " damaged on the line");
    return;
  }
  ecmFrames_[n].assign(data.begin(), data.end());
  ecmHave_[n] = true;
}

void TT30Engine::EcmAnswer(const TT30Frame& answer, TState next) {
  ecmLastAnswer_ = answer;
  ecmAfterAnswer_ = next;
  state_ = TState::RSendingCfr;
  timeoutAt_ = -1;
  After(kGapMs, [this, answer, next] {
    Transmit({answer}, [this, next] {
      state_ = next;
      // When the next state waits for DCN, a T2 expiry ends the call normally.
      Timeout(kT2Ms, [this, next] { End(next == TState::RWaitDcn ? hangup::kNormal : hangup::kRxT2); });
    });
  });
}

// The page's last block is in (whole, or given up with EOR): the host
// decides on the page as it does without error correction.
void TT30Engine::EcmPageEnd(uint8_t ppm) {
  ecmPageOpen_ = false;
  host_.T30PageEnd();
  // Any post-page code other than MPS or EOM is treated as EOP.
  lastPpm_ = ppm == fcf::MPS || ppm == fcf::EOM ? ppm : fcf::EOP;
  state_ = TState::RPpmPending;
  timeoutAt_ = -1;
  host_.T30Ppm(lastPpm_);
}

void TT30Engine::OnEcmCommand(const TT30Frame& frame) {
  const uint8_t f = frame.Fcf();
  const std::span<const uint8_t> info = frame.Info();
  if (f == fcf::RR) {
    // RR repeats the last answer; before any answer it is ignored.
    if (!ecmLastAnswer_.bytes.empty()) EcmAnswer(ecmLastAnswer_, ecmAfterAnswer_);
    return;
  }
  if (f == fcf::CTC) {
    // The sender goes on at the speed named like a DCS's rate bits.
    TFaxParams p = session_;
    bool v17 = false;
    // The CTC's second byte is placed where a DCS keeps its rate bits so DecodeDcs can read it; a
    // rate above ours is not taken.
    const Bytes rate = {0x00, info.size() > 1 ? info[1] : uint8_t{0}, 0x00};
    if (DecodeDcs(rate, p, v17) && BpsFromCode(p.br) <= BpsFromCode(caps_.br)) {
      session_.br = p.br;
      v17_ = v17;
    }
    Log("CTC: on at " + std::to_string(BpsFromCode(session_.br)));
    return EcmAnswer(MakeFrame(fcf::CTR, true), TState::RWaitPage);
  }
  // Buffers are set up on the first command if no block carrier set them up.
  if (ecmHave_.size() != kEcmBlockFrames) EcmNewBlock();
  if (f == fcf::EOR) {
    // The block is kept up to its first missing frame.
    Bytes kept;
    // Only the run before the first missing frame is kept, e.g. with frame 5 missing from 8,
    // frames 0 to 4 go to the host and 6 and 7 are dropped.
    for (int n = 0; n < ecmCount_ && ecmHave_[static_cast<size_t>(n)]; ++n)
      kept.insert(kept.end(), ecmFrames_[static_cast<size_t>(n)].begin(), ecmFrames_[static_cast<size_t>(n)].end());
    if (ecmPageOpen_) host_.T30PageData(kept);
    EcmNewBlock();
    ecmLastPage_ = ecmLastBlock_ = -1;
    const uint8_t ppm = info.empty() ? 0 : static_cast<uint8_t>(info[0] & ~fcf::kXBit);
    Log("EOR: block given up");
    // EOR without a post-page code, or outside a page, gets ERR and the wait for the next block;
    // with one, the page ends and Respond answers ERR.
    if (ppm == 0 || !ecmPageOpen_) return EcmAnswer(MakeFrame(fcf::ERR, true), TState::RWaitPage);
    ecmEor_ = true;
    return EcmPageEnd(ppm);
  }
  // PPS.
  if (info.size() < 4) {
    Log("PPS too short: " + HexBytes(info));
    return;
  }
  const uint8_t ppm = static_cast<uint8_t>(info[0] & ~fcf::kXBit);
  const int page = info[1], block = info[2], count = info[3] + 1;
  int held = 0;
  for (const bool have : ecmHave_) held += have;
  // Same page and block as last confirmed with nothing held: a repeated PPS, answered as before.
  if (page == ecmLastPage_ && block == ecmLastBlock_ && held == 0) {
    // The block confirmed last: our answer was lost.
    Log("PPS for the block confirmed last: MCF again");
    const TState back = ppm == 0 ? TState::RWaitPage : state_;
    return EcmAnswer(ecmLastAnswer_.bytes.empty() ? MakeFrame(fcf::MCF, true) : ecmLastAnswer_, back);
  }
  if (!ecmPageOpen_) {
    Log("PPS without a page");
    return EcmAnswer(MakeFrame(fcf::MCF, true), state_);
  }
  // The frame count only grows within a block, so a later PPS naming fewer frames still checks all
  // of them.
  ecmCount_ = std::max(ecmCount_, count);
  // 32 bytes give one bit for each of 256 frames.
  std::array<uint8_t, 32> missing{};
  int lacking = 0;
  for (int n = 0; n < ecmCount_; ++n) {
    if (ecmHave_[static_cast<size_t>(n)]) continue;
    missing[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1 << (n % 8));
    ++lacking;
  }
  if (lacking > 0) {
    ++ecmPprs_;
    Log("PPS page " + std::to_string(page) + " block " + std::to_string(block) + ": " + std::to_string(lacking) +
        " of " + std::to_string(ecmCount_) + " frames missing, PPR");
    return EcmAnswer(MakeFrame(fcf::PPR, true, missing), TState::RWaitPage);
  }
  Bytes data;
  for (int n = 0; n < ecmCount_; ++n)
    data.insert(data.end(), ecmFrames_[static_cast<size_t>(n)].begin(), ecmFrames_[static_cast<size_t>(n)].end());
  host_.T30PageData(data);
  EcmNewBlock();
  ecmLastPage_ = page;
  ecmLastBlock_ = block;
  // A mid-page block gets MCF straight away; the page's last block hands the decision to the host.
  if (ppm == 0) return EcmAnswer(MakeFrame(fcf::MCF, true), TState::RWaitPage);
  EcmPageEnd(ppm);
}

// ---- error correction, sending ----

int TT30Engine::EcmFramesInBlock() const {
  const int frames = std::max<int>(1, static_cast<int>((ecmPage_.size() + kEcmFrameBytes - 1) / kEcmFrameBytes));
  // Frames left for this block, between 1 and 256, e.g. 391 frames give 256 for block 0 and 135
  // for block 1.
  return std::clamp(frames - ecmBlock_ * kEcmBlockFrames, 1, kEcmBlockFrames);
}

void TT30Engine::EcmStartBlock() {
  ecmWanted_.assign(static_cast<size_t>(EcmFramesInBlock()), true);
  // The first pass applies the EcmFrameBad damage; EcmFrameDead applies on every pass.
  ecmFirstPass_ = true;
  ecmBlockPprs_ = 0;
  EcmSendFrames();
}

// The wanted frames of the block on a page carrier, framed as HDLC bits:
// flags, FCD frames, three RCP frames. On the block's first pass the frames
// the fault script names go out with a bit flipped.
void TT30Engine::EcmSendFrames() {
  state_ = TState::SInPage;
  ecmCommand_ = fcf::PPS;
  const int bps = BpsFromCode(session_.br);
  tx_.Start(*FindModulation(ModulationForRate(bps, v17_, false)));
  THdlcBitWriter writer;
  std::string bits;
  // bps / 8 / 5 bytes of flags, e.g. 240 at 9600 bps, never fewer than 8.
  writer.PutFlags(std::max(8, bps / 8 / 5));  // 200 ms of flags
  const size_t first = static_cast<size_t>(ecmBlock_) * kEcmFrameBytes * kEcmBlockFrames;
  for (int n = 0; n < static_cast<int>(ecmWanted_.size()); ++n) {
    if (!ecmWanted_[static_cast<size_t>(n)]) continue;
    Bytes frame = {kHdlcAddress, kControlNotFinal, fcf::FCD, static_cast<uint8_t>(n)};
    const size_t from = std::min(ecmPage_.size(), first + static_cast<size_t>(n) * kEcmFrameBytes);
    const size_t to = std::min(ecmPage_.size(), from + kEcmFrameBytes);
    frame.insert(frame.end(), ecmPage_.begin() + static_cast<std::ptrdiff_t>(from),
                 ecmPage_.begin() + static_cast<std::ptrdiff_t>(to));
    if ((ecmFirstPass_ && line_.Faults().EcmFrameBad(n)) || line_.Faults().EcmFrameDead(n)) {
      bits += writer.TakeBytes();
      writer.PutFrame(frame);
      std::string damaged = writer.TakeBytes();
      // One bit flipped in the frame's middle byte so its FCS fails at the receiver.
      if (!damaged.empty()) damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
      bits += damaged;
      Log("ECM frame " + std::to_string(n) + " sent damaged");
    } else {
      writer.PutFrame(frame);
    }
  }
  const uint8_t rcp[3] = {kHdlcAddress, kControlNotFinal, fcf::RCP};
  // Three RCP frames mark the end of the block.
  for (int i = 0; i < 3; ++i) writer.PutFrame(rcp);
  writer.PutFlags(2);
  writer.PadToByte();
  bits += writer.TakeBytes();
  tx_.QueueData(Bytes(bits.begin(), bits.end()));
  tx_.Finish();
  tx_.onCarrierOff = [this] {
    ecmFirstPass_ = false;
    state_ = TState::SPageDone;
    // After the last block the host picks the post-page code through T30PageAired and SendPpm;
    // other blocks send PPS with a 0 code at once.
    if (EcmLastBlock()) {
      host_.T30PageAired();  // the host names the post-page code
    } else {
      state_ = TState::SWaitPpr;
      tries_ = 0;
      SendPpmAttempt();
    }
  };
}

// ---- line events ----

void TT30Engine::LineCarrierOn(const TModulation& mod) {
  // Carriers heard while transmitting, or with no session, are ignored.
  if (!Active() || tx_.On()) return;
  rxCarrier_ = &mod;
  // V.21 is only noted for LineCarrierOff; its frames arrive through LineFrame.
  if (mod.family == TModFamily::V21) return;
  const int bps = BpsFromCode(session_.br);
  // The carrier must match the negotiated rate, and V.17 only when V.17 was chosen.
  rxMatches_ = mod.bps == bps && ((mod.family == TModFamily::V17) == v17_);
  if (state_ == TState::RTcf) {
    tcf_.clear();
  } else if (state_ == TState::RWaitPage && role_ == TRole::Receiver) {
    // A mismatched carrier leaves the receiver in RWaitPage with its T2 still running.
    if (!rxMatches_) {
      Log("page carrier at " + std::to_string(mod.bps) + " not the negotiated " + std::to_string(bps));
      return;
    }
    state_ = TState::RInPage;
    timeoutAt_ = -1;
    if (session_.ec) {
      // A block's carrier (or frames sent again): the page starts with the
      // first of them.
      ecmReader_.Reset();
      if (!ecmPageOpen_) {
        ecmPageOpen_ = true;
        EcmNewBlock();
        host_.T30PageStart();
      }
      return;
    }
    // Cleared so the post-page command after this page is not taken for a repeat.
    lastPpr_ = 0;
    host_.T30PageStart();
  }
}

void TT30Engine::LineData(const Bytes& data) {
  if (state_ == TState::RTcf && rxCarrier_ != nullptr) tcf_.insert(tcf_.end(), data.begin(), data.end());
  else if (state_ == TState::RInPage && session_.ec) ecmReader_.Put(data);
  else if (state_ == TState::RInPage) host_.T30PageData(data);
}

void TT30Engine::LineCarrierOff() {
  const TModulation* was = rxCarrier_;
  rxCarrier_ = nullptr;
  // Only the end of a high-speed carrier moves the receiver on.
  if (was == nullptr || was->family == TModFamily::V21) return;
  if (state_ == TState::RTcf) {
    timeoutAt_ = -1;
    EvaluateTcf();
  } else if (state_ == TState::RInPage) {
    state_ = TState::RWaitPpm;
    // ECM pages end in EcmPageEnd instead.
    if (!session_.ec) host_.T30PageEnd();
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
  // The call is complete if the receiver awaits DCN, or the sender had its EOP acknowledged.
  const bool complete = state_ == TState::RWaitDcn || (role_ == TRole::Sender && state_ == TState::SPageDone &&
                                                       lastPpm_ == fcf::EOP);
  End(complete ? hangup::kNormal : PhaseCode());
}

void TT30Engine::Tick() {
  tx_.Tick();
  const double now = clock_.NowMs();
  if (afterAt_ >= 0 && now >= afterAt_) {
    afterAt_ = -1;
    // Moved out before the call, because the action may schedule a new After that replaces
    // afterFn_.
    auto fn = std::move(afterFn_);
    fn();
  }
  // Timeouts wait while either end has a carrier on, e.g. T2 cannot expire in the middle of a
  // page.
  if (timeoutAt_ >= 0 && now >= timeoutAt_ && !tx_.On() && rxCarrier_ == nullptr) {
    timeoutAt_ = -1;
    auto fn = std::move(timeoutFn_);
    fn();
  }
}

}  // namespace orv::emu
