// The far side of a scripted fax modem, for the engine tests that run on a
// manual clock: what the engine writes is read as a modem reads it (command
// lines; HDLC frames after AT+FTH=3; page data after AT+FTM or AT+FDT; all
// DLE-stuffed), recorded, and answered by the role a subclass scripts: the
// remote receiver of the send tests (TFakeFaxModem) or the remote sender of
// the receive tests (TScriptedSender). Frames for the engine wait in a queue;
// each AT+FRH=3 delivers the next one.
//
// TScriptedLink joins one to an engine's dispatcher over a TMemoryDevice:
// each Exchange() pumps the dispatcher once, gives the remote what the engine
// wrote and feeds its answer back.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../support/dte_stream.h"
#include "faxmodem/port/dispatcher.h"
#include "faxmodem/port/serial_device.h"

namespace orv::test {

struct TScriptFrame {
  uint8_t Fcf = 0;
  std::vector<uint8_t> Info;
  bool Final = true;
};

class TScriptedRemote {
 public:
  virtual ~TScriptedRemote() = default;

  // Record.
  std::vector<std::string> Commands;       // without leading '+' and spaces
  std::vector<uint32_t> CommandMs;         // NowMs when each command came
  std::vector<TScriptFrame> FramesFromDte;
  std::vector<uint32_t> FrameMs;           // NowMs when each frame came
  std::string RawFromDte;
  uint32_t NowMs = 0;                      // the rig's clock, set before each Process

  // Takes the engine's bytes, answers.
  std::string Process(const std::string& bytes);
  int Count(const std::string& commandPrefix) const;
  // The control bytes of the frames from the engine, in order.
  std::vector<uint8_t> FrameCodes() const;

  static std::string Reply(const std::string& text) { return "\r\n" + text + "\r\n"; }

 protected:
  virtual std::string OnCommand(const std::string& line) = 0;
  // A frame from the engine, recorded already. The remote then answers
  // CONNECT to a frame that is not final, OK to the final one (and reads
  // commands again).
  virtual void OnFrame(const TScriptFrame& frame) = 0;
  // DLE and `terminator` in page data: true when that ends the page, with
  // the answer in `reply` (commands are read again).
  virtual bool OnPageEnd(char terminator, std::string& reply) {
    (void)terminator;
    (void)reply;
    return false;
  }

  void StartFrames();    // HDLC frames from the engine follow
  void StartPageData();  // page data from the engine follows
  std::vector<uint8_t>& PageData() { return stream_.Data; }

  // Frames for the engine. A damaged one is answered ERROR after its bytes
  // and stays first in the queue: the far end sends it again.
  void QueueFrame(std::vector<uint8_t> frame, bool damaged = false);
  void QueueFrame(uint8_t fcf, const std::vector<uint8_t>& info, bool final);
  void ClearQueue() { toDte_.clear(); }
  // CONNECT, the next frame, OK (or ERROR); "" when none is queued.
  std::string DeliverFrame();

 private:
  TDteStream stream_;
  bool frames_ = false;
  std::deque<std::pair<std::vector<uint8_t>, bool>> toDte_;
};

// An engine's dispatcher over a memory device, joined to a scripted remote.
class TScriptedLink {
 public:
  explicit TScriptedLink(TManualClock& clock);
  // One pump of the dispatcher, the bytes both ways, 10 ms on the clock.
  void Exchange(TScriptedRemote& remote);

  TMemoryDevice* Device;
  std::unique_ptr<TDispatcher> Dispatcher;

 private:
  TManualClock& clock_;
};

}  // namespace orv::test
