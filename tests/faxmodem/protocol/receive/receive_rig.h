// Test rigs for the receive engine, both on a TDispatcher over a
// TMemoryDevice pumped by the test with a manual clock:
//
// TScriptedSender: a Class 1 modem with a sending fax machine behind it,
//   scripted to the byte: the training data it delivers, the pages, the
//   post-page signals, and what it does after DIS. For the edge cases whose
//   bytes matter (training share of non-zero bytes, DLE in page data).
// TEmuReceiveRig: the emulated fax modem of src/emulator (Class 1, 2
//   or 2.0 as the engine selects) on the emulated line, with the emulator's
//   remote fax machine calling and sending an OFA file, and its faults.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/stepped_rig.h"
#include "faximage/raster.h"
#include "emulator/fax_modem.h"
#include "emulator/remote_fax.h"
#include "scripted_remote.h"
#include "faxmodem/port/dispatcher.h"
#include "faxmodem/port/serial_device.h"
#include "faxmodem/protocol/ecm_block.h"
#include "faxmodem/protocol/fax_session.h"
#include "faxmodem/protocol/receive_engine.h"

namespace orv::test {

// Records the engine's notifications; answers accept and name queries.
struct TReceiveNotifier : TFaxNotifier {
  bool AcceptCalls = true;
  std::string Folder;
  int NextNumber = 1;
  std::vector<int> Errors;
  std::vector<TFaxLogCode> Logs;
  std::vector<std::string> Names;
  int StatusFirst = 0, StatusLast = 0, AcceptQueries = 0;
  bool Finished = false;
  int FinishCode = 1;

  bool NextFax(std::string&, std::string&, std::string&) override { return false; }
  void Status(bool first, bool last) override {
    StatusFirst += first;
    StatusLast += last;
  }
  void Log(TFaxLogCode code) override { Logs.push_back(code); }
  void Error(int code) override { Errors.push_back(code); }
  void Finish(int code) override {
    Finished = true;
    FinishCode = code;
  }
  bool Accept() override {
    ++AcceptQueries;
    return AcceptCalls;
  }
  std::string FileName() override;
  int CountLogs(TFaxLogCode code) const;
};

// The sender's side: one fax (File) to 5550100, then none.
struct TSenderNotifier : TFaxNotifier {
  std::string File;
  bool Given = false, Finished = false;
  int FinishCode = 1;
  std::vector<int> Errors;
  bool NextFax(std::string& phone, std::string& faxFile, std::string& cover) override {
    if (Given) return false;
    Given = true;
    phone = "5550100";
    faxFile = File;
    cover.clear();
    return true;
  }
  void Status(bool, bool) override {}
  void Log(TFaxLogCode) override {}
  void Error(int code) override { Errors.push_back(code); }
  void Finish(int code) override {
    Finished = true;
    FinishCode = code;
  }
};

struct TScriptPage {
  std::string Data;               // page bytes as the sender sends them (unstuffed)
  uint8_t PostPage = fcEOP;       // fcMPS, fcEOM or fcEOP
};

class TScriptedSender : public TScriptedRemote {
 public:
  // Script.
  std::string RemoteId = "SENDER 42";
  int SpeedIndex = 4;                             // of the DCS
  bool Fine = false;
  bool TwoDim = false;                            // the DCS asks for two-dimensional coding
  // Training data for each training, in order; the last one repeats.
  std::vector<std::string> Trainings = {std::string(1800, '\0')};
  std::vector<TScriptPage> Pages;
  bool SilentAfterDis = false;                    // hangs up after DIS: no frames come
  bool CorruptFirstDcs = false;                   // the first DCS arrives with a bad FCS (ERROR)
  // The page of this index is missed once: its AT+FRM gets +FCERROR (the
  // modem hears the post-page frame's V.21 carrier); after RTN the sender
  // retrains and sends it again.
  int MissPageOnce = -1;
  // Error correction mode: the DCS asks for it and each page goes in blocks
  // of 256-byte frames, each block followed by PPS. The frames in
  // EcmLoseOnce are missing from the first carrier of the first page's first
  // block. A PPS after frames sent again counts only those. EcmRepeatPps:
  // the first PPS is sent again after its MCF, as when the MCF is lost.
  bool Ecm = false;
  std::vector<int> EcmLoseOnce;
  bool EcmRepeatPps = false;
  // Without error correction: EOP goes once more after its MCF, as when the
  // MCF is lost.
  bool RepeatLastEop = false;

  // Record (besides the commands and frames).
  std::vector<int> DcsSpeeds;                     // speed index of each DCS sent
  std::vector<uint8_t> DisInfo;                   // information field of the last DIS
  std::vector<std::vector<int>> PprFrames;        // the frames each PPR asked for


 private:
  std::string OnCommand(const std::string& command) override;
  void OnFrame(const TScriptFrame& frame) override;
  void QueueDcs();
  std::string EcmCarrier();
  void EcmFrameFromDte(const TScriptFrame& frame);

  bool trainingNext_ = false;
  size_t trainings_ = 0, page_ = 0;
  bool dcsCorrupted_ = false, eopRepeated_ = false;
  bool pageMissed_ = false;
  // Error correction mode: the block being sent, the frames still wanted,
  // whether this is the block's first carrier, the PPS sent again.
  size_t ecmBlock_ = 0;
  TEcmFrameMap ecmWanted_{};
  std::vector<uint8_t> ecmPps_;
  bool ecmFirstPass_ = true, ecmLost_ = false, ecmRepeated_ = false, ecmRepeatNow_ = false;
};

class TScriptRig : public TSteppedRig<TScriptRig, 200000> {
 public:
  void Step() { link_.Exchange(Sender); }
  void Feed(const std::string& bytes) { Device->Feed(bytes); }

  TManualClock Clock{100000};

 private:
  TScriptedLink link_{Clock};

 public:
  TMemoryDevice* Device = link_.Device;
  std::unique_ptr<TDispatcher>& Dispatcher = link_.Dispatcher;
  TScriptedSender Sender;
};

class TEmuReceiveRig : public TSteppedRig<TEmuReceiveRig, 400000> {
 public:
  TEmuReceiveRig(emu::TFaults faults, emu::TRemoteConfig remote);
  // 10 ms: the dispatcher pumped once, bytes both ways, the line ticked.
  void Step();
  TManualClock Clock{100000};
  TMemoryDevice* Device;
  std::unique_ptr<TDispatcher> Dispatcher;
  emu::TEmuClock EmuClock;
  emu::TPhoneLine Line;
  std::unique_ptr<emu::TFaxModem> Modem;
  std::unique_ptr<emu::TRemoteFax> Remote;
  std::string FromDte;  // everything the engine wrote
  std::string EmuLog;   // what the modem and the remote machine logged

 private:
  double emuMs_ = 0;
};

// Two emulated modems on one emulated line, each behind its own dispatcher:
// our sender on side 0, our receiver on side 1.
class TEmuPairRig : public TSteppedRig<TEmuPairRig, 400000> {
 public:
  TEmuPairRig();
  void Step();
  TManualClock Clock{100000};
  TMemoryDevice* Device[2];
  std::unique_ptr<TDispatcher> Dispatcher[2];
  emu::TEmuClock EmuClock;
  emu::TPhoneLine Line;
  std::unique_ptr<emu::TFaxModem> Modem[2];

 private:
  double emuMs_ = 0;
};

// Writes an OFA file of line-record pages, page i fine when fine[i].
bool WriteTestFax(const std::string& path, const std::vector<TRasterBitmap>& pages, const std::vector<bool>& fine);

}  // namespace orv::test
