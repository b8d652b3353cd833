// A scripted fax modem for driving the send engine without a line: it reads
// what the engine writes (AT commands, HDLC frames, page data), answers as a
// Class 1, 2 or 2.0 modem with a remote fax machine behind it would, and
// records everything for the checks. The remote's answers are a script:
// dial replies, DIS, training result per modulation, post-page answers,
// Class 2 page results.
//
// TSendRig wires it to a TDispatcher over a TMemoryDevice with a
// TManualClock: each Step() pumps the dispatcher once, feeds the modem's
// replies back and lets 10 ms pass.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/dte_stream.h"
#include "../../support/stepped_rig.h"
#include "faxmodem/port/dispatcher.h"
#include "faxmodem/port/serial_device.h"
#include "faxmodem/protocol/fax_session.h"

namespace orv::test {

struct TFakeFrame {
  uint8_t Fcf = 0;
  std::vector<uint8_t> Info;
  bool Final = true;
};

class TFakeFaxModem {
 public:
  // Script.
  std::string ClassesReply = "0,1,2,2.0";
  std::string FtmReply = "24,48,72,73,74,96,97,98,121,122,145,146";
  std::deque<std::string> DialReplies;           // one per ATD; empty: the call connects
  std::vector<uint8_t> RemoteDis = {0x00, 0x6C, 0x70, 0x00};  // V.17, fine, scan time 0
  std::string RemoteId = "REMOTE 1";
  std::map<std::string, std::string> TrainResult; // modulation -> "FTT" or "DIS" (default CFR)
  // Answers to post-page frames and, under error correction, to PPS, RR,
  // CTC and EOR: "MCF" (default; CTR to CTC, ERR to EOR), "RTN", "RTP",
  // "NONE", "RNR", "CTR", "ERR", "PPR:3,200" (those frames again).
  std::deque<std::string> PostPageAnswers;
  std::deque<std::string> PageResults;           // Class 2: "+FPTS" digit, default "1"
  std::deque<bool> Page20Ok;                     // Class 2.0: OK (default) or ERROR
  std::string RemoteCaps2 = "1,5,0,2,0,0,0,0";    // Class 2 +FDIS/+FIS values
  std::string CapsRange2;                         // answer to AT+FDIS=? / AT+FCC=? (none: OK only)
  std::string SessionParams2 = "0,3,0,2,0,0,0,0"; // Class 2 +FDCS/+FCS values after AT+FDT
  bool SendXon = true;

  // Record.
  std::vector<std::string> Commands;
  std::vector<TFakeFrame> FramesFromDte;
  std::vector<std::string> Pages;                // page data, unstuffed
  std::vector<char> PageEnds;                    // Class 2.0: ',', ';', '.'; else 0x03
  std::vector<std::string> TrainingModulations;
  std::string RawFromDte;
  uint8_t FaxClass = 0;
  std::vector<uint32_t> DialTimes;  // NowMs at each ATD
  uint32_t NowMs = 0;

  // Takes the engine's bytes, answers.
  std::string Process(const std::string& bytes);
  int Count(const std::string& commandPrefix) const;

 private:
  enum class TMode { Command, HdlcTx, DataTx };
  std::string OnCommand(const std::string& line);
  std::string OnFrameEnd();
  std::string OnDataEnd(char terminator);
  std::string FrameReply(const TFakeFrame& frame);
  std::string Class2Prefix(const char* c2, const char* c20) const;

  TMode mode_ = TMode::Command;
  TDteStream stream_;
  bool training_ = false;
  std::deque<TFakeFrame> pendingRx_;
  std::string modulation_;
};

class TSendRig : public TSteppedRig<TSendRig, 400000> {
 public:
  TSendRig();
  void Step();
  // Steps until `done` or `maxSteps`; true when done.
  TManualClock Clock;
  TMemoryDevice* Device;
  std::unique_ptr<TDispatcher> Dispatcher;
  TFakeFaxModem Modem;
};

// Records the engine's notifications and answers next-fax queries.
struct TRecordingNotifier : TFaxNotifier {
  struct TFax {
    std::string Phone, File, Cover;
  };
  std::deque<TFax> Faxes;
  std::vector<int> Errors;
  std::vector<TFaxLogCode> Logs;
  int StatusFirst = 0, StatusLast = 0, StatusOther = 0;
  // The session whose progress each status notification records.
  const TFaxSession* Session = nullptr;
  std::vector<int> Progress;
  bool Finished = false;
  int FinishCode = 1;

  bool NextFax(std::string& phone, std::string& faxFile, std::string& coverFile) override;
  void Status(bool first, bool last) override;
  void Log(TFaxLogCode code) override { Logs.push_back(code); }
  void Error(int code) override { Errors.push_back(code); }
  void Finish(int code) override {
    Finished = true;
    FinishCode = code;
  }
};

}  // namespace orv::test
