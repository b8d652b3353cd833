// Modem replies are hostile input: the data-string matcher that watches them
// must report exactly the positions where the text ends, for any bytes, and
// a dispatcher's data trigger must fire once for each of them however the
// bytes are split into reads. The input's first byte chooses case folding
// and the text length; the text is taken from the input itself so that
// matches happen.
#include <cstdint>
#include <cstring>
#include <string>

#include "faxmodem/port/data_matcher.h"
#include "faxmodem/port/dispatcher.h"

namespace {

char Fold(char c, bool ignoreCase) {
  return ignoreCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool EndsWith(const std::string& seen, const std::string& text, bool ignoreCase) {
  if (text.empty() || seen.size() < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (Fold(seen[seen.size() - text.size() + i], ignoreCase) != Fold(text[i], ignoreCase)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool ignoreCase = data[0] & 0x80;
  const size_t textLength = std::min<size_t>(data[0] & 0x0F, size - 1);
  const std::string text(reinterpret_cast<const char*>(data + 1), textLength);
  const std::string stream(reinterpret_cast<const char*>(data + 1 + textLength), size - 1 - textLength);
  orv::TDataMatcher matcher(text, ignoreCase);
  std::string seen;
  int expected = 0;
  for (char c : stream) {
    seen += c;
    const bool ends = EndsWith(seen, text, ignoreCase);
    if (matcher.Feed(c) != ends) __builtin_trap();
    expected += ends;
  }
  if (text.empty()) return 0;

  auto device = std::make_unique<orv::TMemoryDevice>();
  orv::TMemoryDevice* modem = device.get();
  orv::TManualClock clock;
  orv::TDispatcher dispatcher(std::move(device), 64, clock);
  const int handle = dispatcher.AddDataTrigger(text, ignoreCase);
  int fired = 0;
  dispatcher.RegisterTriggerHandler([&](uint16_t msg, uint16_t h, uint32_t) {
    if (msg == orv::kTriggerData && h == handle) ++fired;
  });
  // Chunk sizes come from the stream's own bytes.
  for (size_t at = 0; at < stream.size();) {
    const size_t chunk = 1 + static_cast<uint8_t>(stream[at]) % 7;
    modem->Feed(stream.substr(at, chunk));
    at += chunk;
    dispatcher.Pump();
    char c;
    while (dispatcher.GetChar(c) == 0) {
    }
  }
  if (fired != expected) __builtin_trap();
  return 0;
}
