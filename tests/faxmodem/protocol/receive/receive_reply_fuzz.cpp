// Hostile modem reply lines: classification never reads out of bounds, the
// texts it keeps are clean and short, the numbers bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "faxmodem/protocol/modem_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  for (uint8_t faxClass : {orv::kClass1, orv::kClass2, orv::kClass2_0}) {
    const orv::TModemReply r = orv::ClassifyModemReply(line, faxClass);
    if (r.Text.size() > orv::kLineTextMax) std::abort();
    for (char c : r.Text)
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) std::abort();
    if (r.Values.size() > 16) std::abort();
    const orv::TSessionParams p = orv::SessionParamsFromValues(r.Values);
    if (p.SpeedIndex < 1 || p.SpeedIndex > orv::kSpeedCount || p.ScanTimeCode < 0 || p.ScanTimeCode > 7) std::abort();
  }
  return 0;
}
