// Fuzz target: whatever the modem answers (reply lines, HDLC frames, Class 2
// reports, stray bytes), the send engine ends the session with a code and
// never reads out of bounds. The input is fed to the engine as the modem's
// output, a slice per command it sends; the first byte picks the class.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fake_fax_modem.h"
#include "faxmodem/protocol/send_engine.h"
#include "send_test_files.h"

namespace {

const std::string& TestFile() {
  static orv::test::TScratchFolder folder;
  static const std::string path = [] {
    const std::string p = folder.Path("fuzz.ofa");
    orv::test::WriteTestOfa(p, {{true, 4}, {false, 3}});
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size == 0) return 0;
  test::TSendRig rig;
  test::TRecordingNotifier notifier;
  notifier.Faxes.push_back({"1", TestFile(), ""});
  TFaxSendEngine engine(*rig.Dispatcher, notifier);
  static constexpr uint8_t kClasses[4] = {kClassDetect, kClass1, kClass2, kClass2_0};
  engine.FaxClass = kClasses[data[0] & 3];
  engine.DialAttempts = 2;
  engine.DialRetryWait = 1;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t at = 0;
  // Each time the engine writes a carriage return (a command), the modem
  // answers with the next slice of the input, up to the next 0xFE.
  auto step = [&] {
    rig.Dispatcher->Pump();
    const std::string out = rig.Device->TakeOutput();
    if (out.find('\r') != std::string::npos && at < input.size()) {
      size_t end = input.find('\xFE', at);
      if (end == std::string::npos) end = input.size();
      rig.Device->Feed(input.substr(at, end - at));
      at = end + 1;
    }
    rig.Clock.AdvanceMs(50);
  };
  engine.Idle = step;
  if (engine.Start() != 0) return 0;
  for (int i = 0; i < 20000 && !notifier.Finished; ++i) step();
  if (!notifier.Finished) std::abort();  // every session must end
  return 0;
}
