// Hostile HDLC frames from the far end (DIS, DCS, TSI, CSI and the rest):
// the bytes are decoded as one frame as they stand, and they are also fed as
// a modem would deliver them after CONNECT through the session's own
// DLE-unstuffing frame collector, and every frame it hands over is decoded:
// no crash, the station id clean and at most 20 characters, the DCS values
// within their tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "faxmodem/port/dispatcher.h"
#include "faxmodem/port/serial_device.h"
#include "faxmodem/protocol/fax_session.h"
#include "faxmodem/protocol/modem_reply.h"

namespace {

void Check(std::span<const uint8_t> frame) {
  const orv::TReceivedFrame f = orv::DecodeReceivedFrame(frame);
  if (f.RemoteId.size() > orv::kLineTextMax) std::abort();
  for (char c : f.RemoteId)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) std::abort();
  if (f.Kind == orv::TFrameKind::Dcs &&
      (f.Dcs.SpeedIndex < 1 || f.Dcs.SpeedIndex > orv::kSpeedCount || f.Dcs.ScanTimeCode < 0 ||
       f.Dcs.ScanTimeCode > 7))
    std::abort();
}

struct TQuietNotifier : orv::TFaxNotifier {
  bool NextFax(std::string&, std::string&, std::string&) override { return false; }
  void Status(bool, bool) override {}
  void Log(orv::TFaxLogCode) override {}
  void Error(int) override {}
  void Finish(int) override {}
};

class TCollector : public orv::TFaxSession {
 public:
  using TFaxSession::TFaxSession;
  int Collect() {
    int frames = 0;
    BeginFrame();
    while (port_.CharReady()) {
      ReadReplyLine();
      if (FrameReady) {
        FrameReady = false;
        ++frames;
        Check(Frame);
        BeginFrame();
      }
    }
    return frames;
  }

 protected:
  void RunMachine() override {}
  bool CanCancel() const override { return false; }
  void EnterAbort() override {}
  bool StateHandlesError() const override { return true; }
  bool StateHandlesHangup() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(std::span<const uint8_t>(data, size));
  static orv::TManualClock clock;
  auto device = std::make_unique<orv::TMemoryDevice>();
  orv::TMemoryDevice* memory = device.get();
  orv::TDispatcher dispatcher(std::move(device), 8192, clock);
  TQuietNotifier notifier;
  TCollector collector(dispatcher, notifier);
  memory->Feed(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096)) +
               std::string("\x10\x03", 2));
  dispatcher.Pump();
  const int frames = collector.Collect();
  // A frame without DLE bytes that starts with the address is always handed over.
  const bool plain = size >= 3 && size <= 4096 && data[0] == 0xFF &&
                     std::find(data, data + size, uint8_t{0x10}) == data + size;
  if (plain && frames != 1) std::abort();
  return 0;
}
