// The scripted remote receiver for driving the send engine without a line
// (see scripted_remote.h): it answers as a Class 1, 2 or 2.0 modem with a
// remote fax machine behind it would, and records the page data. The
// remote's answers are a script: dial replies, DIS, training result per
// modulation, post-page answers, Class 2 page results.
//
// TSendRig joins it to the engine's dispatcher on a manual clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/stepped_rig.h"
#include "faxmodem/protocol/fax_session.h"
#include "scripted_remote.h"

namespace orv::test {

using TFakeFrame = TScriptFrame;

class TFakeFaxModem : public TScriptedRemote {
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

  // Record (besides the commands and frames).
  std::vector<std::string> Pages;                // page data, unstuffed
  std::vector<char> PageEnds;                    // Class 2.0: ',', ';', '.'; else 0x03
  std::vector<std::string> TrainingModulations;
  uint8_t FaxClass = 0;
  std::vector<uint32_t> DialTimes;  // NowMs at each ATD

 private:
  std::string OnCommand(const std::string& line) override;
  void OnFrame(const TScriptFrame& frame) override;
  bool OnPageEnd(char terminator, std::string& reply) override;
  void AnswerPostPage(const TScriptFrame& frame);
  std::string Class2Prefix(const char* c2, const char* c20) const;

  bool training_ = false;
  std::string modulation_;
};

class TSendRig : public TSteppedRig<TSendRig, 400000> {
 public:
  void Step() { link_.Exchange(Modem); }

  TManualClock Clock;

 private:
  TScriptedLink link_{Clock};

 public:
  TMemoryDevice* Device = link_.Device;
  std::unique_ptr<TDispatcher>& Dispatcher = link_.Dispatcher;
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
