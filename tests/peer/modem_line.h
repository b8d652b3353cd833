// spandsp's T.31 Class 1 modem on a pseudo-terminal, its audio wired to a
// far-end fax terminal. In answer mode the far end answers when the DTE
// dials and receives; in call mode it rings the DTE until ATA and sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "far_end.h"
#include "faxline_options.h"
#include "line_pacer.h"
#include "pty_port.h"

struct t31_state_s;
struct at_state_s;

namespace orv::peer {

// Damages page data between the DTE and the modem, one direction each: in
// the first carrier whose data (after CONNECT, up to DLE ETX) reaches its
// 4000th byte, that byte and every 3000th after it get one bit flipped,
// `count` bytes in all. Training data (at most 2700 bytes at 14400) and
// frames never reach that far; no byte becomes or stops being a DLE or the
// byte after one, so the stream's framing stays whole.
class DataCorrupter {
 public:
  explicit DataCorrupter(int count) : left_(count) {}
  // Watches (and may change) bytes going one way.
  void Pass(char* bytes, size_t length);
  // A CONNECT has gone to the DTE: data follows.
  void StartCarrier();
  int Damaged() const { return damaged_; }

 private:
  int left_;
  int damaged_ = 0;
  bool inData_ = false, done_ = false, afterDle_ = false;
  int64_t offset_ = 0;
};

class ModemLine {
 public:
  ModemLine(const FaxlineOptions& options, PtyPort& port);
  ModemLine(const ModemLine&) = delete;
  ModemLine& operator=(const ModemLine&) = delete;
  ~ModemLine();

  // Runs one call to its end (or the timeout, or `stop` becoming true).
  // Prints the result line; returns the process exit status.
  int Run(const volatile bool& stop);

 private:
  static int AtTx(at_state_s* at, void* user, const uint8_t* data, size_t length);
  static int ModemControl(t31_state_s* modem, void* user, int op, const char* num);
  int OnModemControl(int op, const char* num);

  void FeedDteBytes();
  void WatchDteLines();
  void RaisePendingEvents();
  void RingTheDte();
  void ExchangeAudio();
  void HangUpAfterFarEnd();
  void HangUpMidPage();
  bool CallOver() const;
  bool InCall() const { return far_ && !far_->Result().finished; }
  void StartFarEnd(bool callingParty);
  void DropFarEnd(const std::string& why);
  int Finish(const std::string& failure);

  const FaxlineOptions& options_;
  PtyPort& port_;
  LinePacer pacer_;
  t31_state_s* modem_ = nullptr;
  std::unique_ptr<FarEnd> far_;
  std::vector<int> pendingEvents_;
  std::string unfed_;  // DTE bytes read but not yet given to the modem
  int64_t lineSamples_ = 0;
  double lastDteByteWall_ = 0;
  bool offHook_ = false;
  bool dtrWasDropped_ = false;
  bool ringing_ = false;
  int rings_ = 0;
  int64_t nextRingSample_ = 0;
  int64_t farEndDoneSample_ = -1;
  int64_t firstDteSample_ = -1;  // when the DTE sent its first byte
  bool noAnswer_ = false;
  int64_t cfrSample_ = -1;           // --hangup-after: when the far end sent CFR
  int64_t midPageHangupSample_ = -1; // ... and when it hung up
  int64_t dteClosedSample_ = -1;     // when the DTE closed the port after using it
  DataCorrupter toModem_, toDte_;
  std::string fromModemTail_;        // the end of the last bytes to the DTE (CONNECT seen across writes)
};

// Prints the final key=value line: the far end's T.30 result (code -1 when
// it never finished) and how the run ended ("done", "timed out", ...).
void PrintResultLine(const FarEndResult& result, const std::string& ending, double lineSeconds,
                     double wallSeconds, const std::string& extra = {});

// " session_time=S": the line seconds from startSample to endSample, the
// session as the fax terminal at the far end saw it end (its phase E).
std::string SessionTimeField(int64_t endSample, int64_t startSample);

}  // namespace orv::peer
