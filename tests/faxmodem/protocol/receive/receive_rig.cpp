/*
 * Test rigs for the receive engine: a Class 1 sender scripted to the byte, and rigs joining the
 * engine's dispatcher to emulated modems on an emulated line. The scripted sender runs on
 * TScriptedRemote's callbacks. A DIS from the engine queues TSI and DCS. Each AT+FRH=3 hands out
 * the next queued frame, and each AT+FRM delivers training data or a page, queuing that page's
 * post-page frame. With error correction each block goes as one carrier plus PPS; PPR narrows the
 * frames wanted and MCF moves on a block or page. The emulated rigs move a manual clock 10 ms a
 * step and tick the line until its clock catches up.
 */
#include "receive_rig.h"

#include <algorithm>

#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"

namespace orv::test {

namespace {

// Size handed to LimitOutput: how many bytes the engine's writes may pile up in the device while
// the emulated modem holds them back.
constexpr size_t kSerialBufferBytes = 4096;

// Doubles each DLE and closes with DLE ETX, as a modem frames received data: "A", DLE becomes "A",
// DLE, DLE, DLE, ETX.
std::string Stuffed(const std::string& data) {
  std::string out;
  for (char c : data) {
    out.push_back(c);
    if (c == kDLE) out.push_back(kDLE);
  }
  return out + std::string{kDLE, kETX};
}


}  // namespace

// NextNumber goes up after each call, so the names run RX1.OFA, RX2.OFA and so on under Folder;
// each one is kept in Names for the test to check.
std::string TReceiveNotifier::FileName() {
  const std::string name = Folder + "/RX" + std::to_string(NextNumber++) + ".OFA";
  Names.push_back(name);
  return name;
}

// Number of entries in Logs equal to code; 0 when it never came.
int TReceiveNotifier::CountLogs(TFaxLogCode code) const {
  return static_cast<int>(std::count(Logs.begin(), Logs.end(), code));
}

// ---- the scripted Class 1 sender ----

void TScriptedSender::QueueDcs() {
  // The DCS is built from the script's current SpeedIndex, Fine, TwoDim and Ecm, so a change made
  // by FTT shows in the next DCS and in DcsSpeeds.
  TDcsValues dcs;
  dcs.SpeedIndex = SpeedIndex;
  dcs.Fine = Fine;
  dcs.TwoDim = TwoDim;
  dcs.Ecm = Ecm;
  const auto info = DcsInfo(dcs);
  DcsSpeeds.push_back(SpeedIndex);
  std::vector<uint8_t> frame = BuildFrame(fcDCS, {info.begin(), info.end()}, true);
  // dcsCorrupted_ latches on the first call, so with CorruptFirstDcs set only the first DCS goes
  // out damaged, and later ones (after FTT or RTN) go out whole.
  const bool damaged = CorruptFirstDcs && !dcsCorrupted_;
  dcsCorrupted_ = dcsCorrupted_ || damaged;
  QueueFrame(frame, damaged);  // a damaged DCS is answered ERROR and sent again
  // Makes the next AT+FRM deliver training data instead of a page.
  trainingNext_ = true;
}

// The engine's command lines, already cleaned, come in here; the returned text is what the modem
// answers.
std::string TScriptedSender::OnCommand(const std::string& command) {
  // Both answering and sending HDLC switch the stream to reading frames from the engine, so its
  // DIS or CFR is parsed as a frame.
  if (command == "ATA" || command == "AT+FTH=3") {
    StartFrames();
    return "\r\nCONNECT\r\n";
  }
  if (command == "AT+FRM=?") return "\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n";
  // With SilentAfterDis nothing is answered at all, so the engine waits for frames that never
  // come.
  if (command == "AT+FRH=3") return SilentAfterDis ? std::string() : DeliverFrame();
  // Any other AT+FRM= (a prefix match) is a receive carrier: training if a DCS was just queued,
  // otherwise the current page, or NO CARRIER once every page has gone.
  if (command.rfind("AT+FRM=", 0) == 0) {
    if (trainingNext_) {
      trainingNext_ = false;
      // The index stops at the last entry, so with two trainings the calls use entries 0, 1, 1, 1.
      const std::string& t = Trainings[std::min(trainings_++, Trainings.size() - 1)];
      return "\r\nCONNECT\r\n" + Stuffed(t) + "\r\nNO CARRIER\r\n";
    }
    if (page_ >= Pages.size()) return "\r\nNO CARRIER\r\n";
    if (Ecm) return EcmCarrier();
    // page_ is not advanced here, so after the engine's RTN makes OnFrame queue a DCS, the same
    // page is delivered again; pageMissed_ keeps this to one miss.
    if (static_cast<int>(page_) == MissPageOnce && !pageMissed_) {
      pageMissed_ = true;
      // The post-page frame is still queued, so the engine's next AT+FRH=3 hears it even though
      // the page was missed.
      QueueFrame(Pages[page_].PostPage, {}, true);
      return "\r\n+FCERROR\r\n";
    }
    // page_ advances before the data is returned, and the post-page frame is queued, so the next
    // AT+FRH=3 delivers MPS, EOM or EOP for this page.
    const TScriptPage& page = Pages[page_++];
    QueueFrame(page.PostPage, {}, true);
    return "\r\nCONNECT\r\n" + Stuffed(page.Data) + "\r\nNO CARRIER\r\n";
  }
  return "\r\nOK\r\n";
}

void TScriptedSender::OnFrame(const TScriptFrame& frame) {
  const uint8_t fcf = frame.Fcf;
  // ClearQueue drops frames still waiting from an earlier exchange, so after a DIS the engine gets
  // TSI (not final) and then the DCS.
  if (FcfIs(fcf, fcDIS)) {
    DisInfo = frame.Info;
    const auto tsi = StationIdInfo(RemoteId);
    ClearQueue();
    QueueFrame(fcTSI, {tsi.begin(), tsi.end()}, false);
    QueueDcs();
  } else if (FcfIs(fcf, fcFTT)) {
    // One speed index lower, but never below 1: 4 becomes 3, 1 stays 1.
    SpeedIndex = std::max(1, SpeedIndex - 1);
    QueueDcs();
  } else if (FcfIs(fcf, fcRTN)) {
    QueueDcs();  // retrain, then the page again
  } else if (Ecm && (FcfIs(fcf, fcPPR) || FcfIs(fcf, fcMCF))) {
    EcmFrameFromDte(frame);
  } else if (FcfIs(fcf, fcMCF) && page_ >= Pages.size()) {
    // eopRepeated_ allows one repeat: the first such MCF gets EOP again, the second gets DCN.
    if (RepeatLastEop && !eopRepeated_) {
      eopRepeated_ = true;
      QueueFrame(fcEOP, {}, true);  // as if the MCF had not been heard
    } else {
      QueueFrame(fcDCN, {}, true);
    }
  }
}

// One carrier of the current block (the frames still wanted), then its PPS.
// The sender's PPS is heard instead while it repeats one.
std::string TScriptedSender::EcmCarrier() {
  // While the PPS is being repeated the carrier counts as missed, so the engine goes to AT+FRH=3
  // and hears the queued PPS again.
  if (ecmRepeatNow_) return "\r\n+FCERROR\r\n";
  const TScriptPage& page = Pages[page_];
  // The page is cut into 256-byte frames; a block's frame count comes from that split.
  const TEcmPageFrames frames(page.Data, 256);
  const int count = frames.FramesInBlock(static_cast<int>(ecmBlock_));
  // A block's first carrier wants every frame; later carriers send only what the last PPR left in
  // ecmWanted_.
  if (ecmFirstPass_) ecmWanted_ = EcmAllFrames(count);
  TEcmFrameMap send = ecmWanted_;
  // EcmLoseOnce clears bits in the copy sent, not in ecmWanted_, and only for the first carrier of
  // page 0, block 0; frame 200 clears bit 0 of byte 25.
  if (page_ == 0 && ecmBlock_ == 0 && !ecmLost_) {
    ecmLost_ = true;
    for (int n : EcmLoseOnce) send[static_cast<size_t>(n / 8)] &= static_cast<uint8_t>(~(1u << (n % 8)));
  }
  TEcmPpsInfo pps;
  // Only the page's last block carries the post-page code in its PPS; the others carry 0.
  const bool last = static_cast<int>(ecmBlock_) + 1 == frames.BlockCount();
  pps.PostPage = last ? page.PostPage : 0;
  pps.Page = static_cast<uint8_t>(page_);
  pps.Block = static_cast<uint8_t>(ecmBlock_);
  // The first PPS names the whole block; a PPS after frames sent again counts only the frames
  // still wanted.
  pps.Frames = ecmFirstPass_ ? count : EcmFramesWanted(ecmWanted_, count);
  ecmFirstPass_ = false;
  const auto info = EcmPpsInfo(pps);
  // Kept in ecmPps_ so the same PPS can be queued again when EcmRepeatPps asks for it.
  ecmPps_ = BuildFrame(fcPPS, {info.begin(), info.end()}, true);
  QueueFrame(ecmPps_);
  return "\r\nCONNECT\r\n" + Stuffed(frames.BlockBits(static_cast<int>(ecmBlock_), send)) + "\r\nNO CARRIER\r\n";
}

// PPR: the frames it names go again. MCF: the next block or page (or DCN
// after the last), unless the PPS is to be sent again once.
void TScriptedSender::EcmFrameFromDte(const TScriptFrame& frame) {
  if (FcfIs(frame.Fcf, fcPPR)) {
    TEcmFrameMap map{};
    // ecmWanted_ changes only when the PPR decodes; the asked list is built from map either way
    // and recorded in PprFrames.
    if (DecodeEcmPpr(frame.Info, map)) ecmWanted_ = map;
    std::vector<int> asked;
    for (int n = 0; n < kEcmMaxFramesPerBlock; ++n)
      if (EcmFrameWanted(map, n)) asked.push_back(n);
    PprFrames.push_back(asked);
    return;
  }
  // The first MCF with EcmRepeatPps set re-queues the PPS and leaves block and page as they are;
  // the MCF after that moves on.
  if (EcmRepeatPps && !ecmRepeated_) {
    ecmRepeated_ = ecmRepeatNow_ = true;
    QueueFrame(ecmPps_);
    return;
  }
  ecmRepeatNow_ = false;
  const TEcmPageFrames frames(Pages[page_].Data, 256);
  ecmFirstPass_ = true;
  // A page of three blocks runs ecmBlock_ 0, 1, 2; the MCF after block 2 resets it to 0 and
  // advances the page.
  if (static_cast<int>(++ecmBlock_) < frames.BlockCount()) return;
  ecmBlock_ = 0;
  // DCN is queued after the last page's last block.
  if (++page_ >= Pages.size()) QueueFrame(fcDCN, {}, true);
}

// ---- the emulated modem and remote fax machine ----

TEmuReceiveRig::TEmuReceiveRig(emu::TFaults faults, emu::TRemoteConfig remote)
    : EmuClock(emu::TEmuClock::Manual()), Line(EmuClock, faults) {
  // Device keeps a raw pointer; the dispatcher owns the device once it is moved in.
  auto device = std::make_unique<TMemoryDevice>();
  Device = device.get();
  // A serial line's buffer: what the engine writes waits there while the
  // modem holds it back, so page data flows at the line's pace.
  Device->LimitOutput(kSerialBufferBytes);
  Dispatcher = std::make_unique<TDispatcher>(std::move(device), 8192, Clock);
  Modem = std::make_unique<emu::TFaxModem>(EmuClock, Line, 0);
  // Whatever the emulated modem sends to the DTE is fed into the device for the engine to read at
  // its next pump.
  Modem->toDte = [this](const emu::Bytes& b) { Device->Feed(std::string(b.begin(), b.end())); };
  // The engine's modem is side 0 of the line and the emulated remote machine side 1.
  Line.Attach(0, Modem.get());
  Remote = std::make_unique<emu::TRemoteFax>(EmuClock, Line, 1, remote);
  Line.Attach(1, Remote.get());
  Modem->log = [this](const std::string& t) { EmuLog += "modem: " + t + "\n"; };
  Remote->log = [this](const std::string& t) { EmuLog += "remote: " + t + "\n"; };
  // Emulated time starts level with the engine's clock, so Step only runs the ticks for time that
  // has passed since.
  emuMs_ = Clock.Milliseconds();
}

void TEmuReceiveRig::Step() {
  Dispatcher->Pump();
  // While the modem holds the engine back, its output stays in the device, which accepts at most
  // kSerialBufferBytes.
  const std::string out = Modem->Holding() ? std::string() : Device->TakeOutput();
  if (!out.empty()) {
    FromDte += out;
    Modem->FromDte(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  }
  Clock.AdvanceMs(10);
  // The line follows the engine's clock (its pauses move it on at once).
  while (emuMs_ < Clock.Milliseconds()) {
    emuMs_ += 10;
    EmuClock.Advance(10);
    Line.Tick();
    Modem->Tick();
    Remote->Tick();
  }
}

// Each side's index is both its dispatcher slot and its side of the line; this line is built
// without faults and without a remote machine.
TEmuPairRig::TEmuPairRig() : EmuClock(emu::TEmuClock::Manual()), Line(EmuClock) {
  for (int side = 0; side < 2; ++side) {
    auto device = std::make_unique<TMemoryDevice>();
    Device[side] = device.get();
    Dispatcher[side] = std::make_unique<TDispatcher>(std::move(device), 8192, Clock);
    Modem[side] = std::make_unique<emu::TFaxModem>(EmuClock, Line, side);
    Modem[side]->toDte = [this, side](const emu::Bytes& b) { Device[side]->Feed(std::string(b.begin(), b.end())); };
    Line.Attach(side, Modem[side].get());
  }
  emuMs_ = Clock.Milliseconds();
}

void TEmuPairRig::Step() {
  // Side 0 is pumped and served before side 1 within each step, and neither side's output is held
  // back.
  for (int side = 0; side < 2; ++side) {
    Dispatcher[side]->Pump();
    const std::string out = Device[side]->TakeOutput();
    if (!out.empty())
      Modem[side]->FromDte(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  }
  Clock.AdvanceMs(10);
  while (emuMs_ < Clock.Milliseconds()) {
    emuMs_ += 10;
    EmuClock.Advance(10);
    Line.Tick();
    Modem[0]->Tick();
    Modem[1]->Tick();
  }
}

// Returns false at the first call that does not return 0; otherwise the result of Finish.
bool WriteTestFax(const std::string& path, const std::vector<TRasterBitmap>& pages, const std::vector<bool>& fine) {
  TOfaWriter writer;
  if (writer.Create(path) != 0) return false;
  uint8_t buf[kMaxCodedLineBytes];
  for (size_t i = 0; i < pages.size(); ++i) {
    // Pages past the end of fine are standard resolution.
    const bool f = i < fine.size() && fine[i];
    if (writer.StartPage(static_cast<uint16_t>(pfLineRecords | (f ? pfFine : 0))) != 0) return false;
    for (int y = 0; y < pages[i].height; ++y) {
      // Each row is coded on its own with default options into buf, and its n bytes go out as one
      // line record.
      const size_t n = CodeRasterLine(pages[i].Row(y), TCodeLineOptions{}, buf);
      if (writer.WriteLineRecord(std::span<const uint8_t>(buf, n)) != 0) return false;
    }
    if (writer.EndPage() != 0) return false;
  }
  return writer.Finish("test") == 0;
}

}  // namespace orv::test
