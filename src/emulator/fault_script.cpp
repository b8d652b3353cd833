/*
 * Turns a fault list text into TFaults and back. ParseFaults splits the text on commas, skips
 * empty items and hands each to ApplyItem, which sets a dial fault for a bare word or parses a
 * key=value pair. The first bad item stops the parse and is named in the error, while the items
 * before it stay applied. Any tells whether something is set, Describe writes the set fields back
 * in list form, and EcmFrameBad or EcmFrameDead look up a frame number.
 */
#include "emulator/fault_script.h"

#include <charconv>
#include <sstream>

namespace orv::emu {
namespace {

bool ToInt(const std::string& text, int& value) {
  // from_chars must consume the whole text, so "12x", "" and "+5" all fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ToDouble(const std::string& text, double& value) {
  try {
    size_t used = 0;
    // stod throws when there are no digits or the value is out of range; the catch turns that into
    // false. The whole text must be used, so "0.2x" fails.
    value = std::stod(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

bool ApplyItem(const std::string& item, TFaults& f) {
  const size_t eq = item.find('=');
  const std::string key = item.substr(0, eq);
  // An item without '=' is a bare word. Each one overwrites the dial fault, so "busy,voice" leaves
  // voice.
  const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
  if (eq == std::string::npos) {
    if (key == "busy") f.dial = TDialFault::Busy;
    else if (key == "nodialtone") f.dial = TDialFault::NoDialTone;
    else if (key == "noanswer") f.dial = TDialFault::NoAnswer;
    else if (key == "voice") f.dial = TDialFault::Voice;
    else if (key == "data") f.dial = TDialFault::Data;
    else return false;
    return true;
  }
  // Page and rate values must be positive integers, so rtn=0 or rtn=x is a bad item.
  if (key == "ftt") return ToInt(value, f.fttAtBps) && f.fttAtBps > 0;
  if (key == "rtn") return ToInt(value, f.rtnPage) && f.rtnPage > 0;
  if (key == "rtp") return ToInt(value, f.rtpPage) && f.rtpPage > 0;
  if (key == "badpage") return ToInt(value, f.badPage) && f.badPage > 0;
  if (key == "carrierlost") return ToInt(value, f.carrierLostPage) && f.carrierLostPage > 0;
  if (key == "silent") return ToInt(value, f.silentPage) && f.silentPage > 0;
  if (key == "drop") {
    const size_t at = value.find('@');
    // With no '@', substr(0, npos) takes the whole value and the page keeps its earlier value (1
    // by default). drop=5000@2 gives 5000 bytes into page 2; drop=0 is allowed.
    if (!ToInt(value.substr(0, at), f.dropBytes) || f.dropBytes < 0) return false;
    if (at != std::string::npos) return ToInt(value.substr(at + 1), f.dropPage) && f.dropPage > 0;
    return true;
  }
  if (key == "vanish") return ToInt(value, f.vanishPage) && f.vanishPage > 0;
  // The rate must lie in [0, 1], ends included.
  if (key == "corrupt") return ToDouble(value, f.corruptRate) && f.corruptRate >= 0 && f.corruptRate <= 1;
  if (key == "ecmbad" || key == "ecmdead") {
    std::stringstream list(value);
    std::string number;
    std::vector<int> frames;
    // Frame numbers are split on ':' and must each be 0..255; an empty piece, as in 3::4, fails.
    // The new list replaces any earlier list for the same key.
    while (std::getline(list, number, ':')) {
      int n = -1;
      if (!ToInt(number, n) || n < 0 || n > 255) return false;
      frames.push_back(n);
    }
    if (frames.empty()) return false;
    (key == "ecmbad" ? f.ecmBadFrames : f.ecmDeadFrames) = frames;
    return true;
  }
  if (key == "seed") {
    int seed = 0;
    if (!ToInt(value, seed)) return false;
    // The seed is read as an int and cast, so a negative seed wraps around: -1 becomes the largest
    // unsigned value.
    f.seed = static_cast<unsigned>(seed);
    return true;
  }
  if (key == "hangup") {
    const size_t at = value.find('@');
    // The code must be 0..255; the page part works as for drop.
    if (!ToInt(value.substr(0, at), f.hangupCode) || f.hangupCode < 0 || f.hangupCode > 255) return false;
    if (at != std::string::npos) return ToInt(value.substr(at + 1), f.hangupPage) && f.hangupPage > 0;
    return true;
  }
  return false;
}

}  // namespace

bool TFaults::Any() const {
  // hangupCode and dropBytes use -1 for unset, so hangup=0 and drop=0 count as faults. The seed
  // alone does not.
  return dial != TDialFault::None || fttAtBps || rtnPage || rtpPage || badPage || hangupCode >= 0 ||
         carrierLostPage || dropBytes >= 0 || silentPage || corruptRate > 0 || vanishPage || !ecmBadFrames.empty() ||
         !ecmDeadFrames.empty();
}

bool TFaults::EcmFrameBad(int n) const {
  for (const int bad : ecmBadFrames)
    if (bad == n) return true;
  return false;
}

bool TFaults::EcmFrameDead(int n) const {
  for (const int dead : ecmDeadFrames)
    if (dead == n) return true;
  return false;
}

std::string TFaults::Describe() const {
  std::ostringstream out;
  // Indexed by the enum's order; None sits first with an empty name.
  const char* dialNames[] = {"", "busy", "nodialtone", "noanswer", "voice", "data"};
  if (dial != TDialFault::None) out << dialNames[static_cast<int>(dial)] << ' ';
  if (fttAtBps) out << "ftt=" << fttAtBps << ' ';
  if (rtnPage) out << "rtn=" << rtnPage << ' ';
  if (rtpPage) out << "rtp=" << rtpPage << ' ';
  if (badPage) out << "badpage=" << badPage << ' ';
  // hangup and drop always print their page, so "hangup=52" comes back as "hangup=52@1".
  if (hangupCode >= 0) out << "hangup=" << hangupCode << '@' << hangupPage << ' ';
  if (carrierLostPage) out << "carrierlost=" << carrierLostPage << ' ';
  if (dropBytes >= 0) out << "drop=" << dropBytes << '@' << dropPage << ' ';
  if (silentPage) out << "silent=" << silentPage << ' ';
  if (corruptRate > 0) out << "corrupt=" << corruptRate << ' ';
  if (vanishPage) out << "vanish=" << vanishPage << ' ';
  if (!ecmBadFrames.empty()) {
    out << "ecmbad=";
    for (size_t i = 0; i < ecmBadFrames.size(); ++i) out << (i ? ":" : "") << ecmBadFrames[i];
    out << ' ';
  }
  if (!ecmDeadFrames.empty()) {
    out << "ecmdead=";
    for (size_t i = 0; i < ecmDeadFrames.size(); ++i) out << (i ? ":" : "") << ecmDeadFrames[i];
    out << ' ';
  }
  std::string text = out.str();
  // Removes the trailing space; the text is empty when no fault is set.
  if (!text.empty()) text.pop_back();
  return text;
}

bool ParseFaults(const std::string& text, TFaults& faults, std::string& error) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    // Empty items from ",," or a trailing comma are skipped, so an empty text returns true and
    // leaves faults as they were.
    if (item.empty()) continue;
    if (!ApplyItem(item, faults)) {
      error = "unknown or bad fault \"" + item + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace orv::emu
