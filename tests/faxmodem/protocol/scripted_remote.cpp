/*
 * Reads the engine's bytes one at a time through a TDteStream, which yields command lines or the
 * end of DLE-stuffed data. Each command and frame is recorded with NowMs and handed to the
 * subclass's OnCommand or OnFrame, while page data goes to OnPageEnd; every answer is gathered
 * into one reply string. Whether ended data is a frame or page data is set by frames_, chosen by
 * StartFrames or StartPageData. Frames for the engine wait in toDte_ until DeliverFrame hands out
 * the front one. TScriptedLink pumps the dispatcher, passes the output through Process, feeds the
 * reply back and moves the clock 10 ms.
 */
#include "scripted_remote.h"

#include <algorithm>

#include "faxmodem/protocol/modem_tables.h"

namespace orv::test {

namespace {

// Strips leading spaces and '+' and trailing spaces: " +ATA  " becomes "ATA"; a line of spaces
// becomes "".
std::string CleanCommand(const std::string& raw) {
  std::string line = raw;
  line.erase(0, line.find_first_not_of(" +"));
  const auto last = line.find_last_not_of(' ');
  line.erase(last == std::string::npos ? 0 : last + 1);
  return line;
}

}  // namespace

std::string TScriptedRemote::Process(const std::string& bytes) {
  std::string reply;
  for (char ch : bytes) {
    RawFromDte.push_back(ch);
    switch (stream_.Put(ch)) {
      case TDteStream::TEvent::Line: {
        const std::string line = CleanCommand(stream_.Line);
        // Blank lines are neither recorded nor answered.
        if (line.empty()) break;
        Commands.push_back(line);
        CommandMs.push_back(NowMs);
        reply += OnCommand(line);
        break;
      }
      case TDteStream::TEvent::DataEnd: {
        // In page-data mode the subclass decides; if OnPageEnd returns false the stream stays in
        // data mode and keeps reading.
        if (!frames_) {
          if (OnPageEnd(stream_.Terminator, reply)) stream_.DataMode = false;
          break;
        }
        // In frame mode only DLE ETX ends a frame; another terminator is skipped.
        if (stream_.Terminator != kETX) break;
        // The data is taken out and the buffer cleared so the next frame starts empty.
        const std::vector<uint8_t> data = std::move(stream_.Data);
        stream_.Data.clear();
        // Under three bytes there is no control byte and FCF: the remote answers ERROR and goes
        // back to commands.
        if (data.size() < 3) {
          stream_.DataMode = false;
          reply += Reply("ERROR");
          break;
        }
        // Byte 1 is the control field (final or not), byte 2 the FCF, the rest the information
        // field.
        TScriptFrame frame{data[2], std::vector<uint8_t>(data.begin() + 3, data.end()), data[1] == kFrameControlFinal};
        FramesFromDte.push_back(frame);
        FrameMs.push_back(NowMs);
        OnFrame(frame);
        // After a frame that is not final the remote answers CONNECT and stays in data mode for
        // the next frame.
        if (!frame.Final) {
          reply += Reply("CONNECT");
        } else {
          stream_.DataMode = false;
          reply += Reply("OK");
        }
        break;
      }
      case TDteStream::TEvent::None:
        break;
    }
  }
  return reply;
}

// Prefix match: "ATD" counts "ATDT5551234" too.
int TScriptedRemote::Count(const std::string& prefix) const {
  return static_cast<int>(std::count_if(Commands.begin(), Commands.end(),
                                        [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
}

std::vector<uint8_t> TScriptedRemote::FrameCodes() const {
  std::vector<uint8_t> codes;
  for (const auto& f : FramesFromDte) codes.push_back(f.Fcf);
  return codes;
}

void TScriptedRemote::StartFrames() {
  frames_ = true;
  stream_.StartData();
}

void TScriptedRemote::StartPageData() {
  frames_ = false;
  stream_.StartData();
}

void TScriptedRemote::QueueFrame(std::vector<uint8_t> frame, bool damaged) {
  toDte_.emplace_back(std::move(frame), damaged);
}

void TScriptedRemote::QueueFrame(uint8_t fcf, const std::vector<uint8_t>& info, bool final) {
  QueueFrame(BuildFrame(fcf, info, final));
}

std::string TScriptedRemote::DeliverFrame() {
  if (toDte_.empty()) return {};
  auto [frame, damaged] = toDte_.front();
  toDte_.pop_front();
  // A damaged frame goes back to the front undamaged, so the next AT+FRH=3 delivers the same bytes
  // with OK.
  if (damaged) toDte_.emplace_front(frame, false);
  return Reply("CONNECT") + StuffedFrame(frame) + Reply(damaged ? "ERROR" : "OK");
}

TScriptedLink::TScriptedLink(TManualClock& clock) : clock_(clock) {
  auto device = std::make_unique<TMemoryDevice>();
  Device = device.get();
  Dispatcher = std::make_unique<TDispatcher>(std::move(device), 8192, clock);
}

// NowMs is set before Process so each recorded command and frame carries the clock of this
// exchange.
void TScriptedLink::Exchange(TScriptedRemote& remote) {
  Dispatcher->Pump();
  const std::string out = Device->TakeOutput();
  if (!out.empty()) {
    remote.NowMs = clock_.Milliseconds();
    const std::string reply = remote.Process(out);
    // The reply waits in the device for the engine's next pump.
    if (!reply.empty()) Device->Feed(reply);
  }
  // The clock moves on each exchange, even when the engine wrote nothing.
  clock_.AdvanceMs(10);
}

}  // namespace orv::test
