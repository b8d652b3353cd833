/*
 * Maps T.31 modulation numbers to their family, rate and training length, and gives the line
 * timing each one needs. The V.17 codes come in pairs: 73, 97, 121 and 145 use long training, and
 * the next code up in each pair uses short training.
 */
#include "emulator/modulation.h"

namespace orv::emu {
namespace {

constexpr TModulation kModulations[] = {
    {3, 300, TModFamily::V21, false},       {24, 2400, TModFamily::V27ter, true},
    {48, 4800, TModFamily::V27ter, true},   {72, 7200, TModFamily::V29, true},
    {96, 9600, TModFamily::V29, true},      {73, 7200, TModFamily::V17, true},
    {74, 7200, TModFamily::V17, false},     {97, 9600, TModFamily::V17, true},
    {98, 9600, TModFamily::V17, false},     {121, 12000, TModFamily::V17, true},
    {122, 12000, TModFamily::V17, false},   {145, 14400, TModFamily::V17, true},
    {146, 14400, TModFamily::V17, false},
};

}  // namespace

const TModulation* FindModulation(int code) {
  for (const TModulation& m : kModulations)
    if (m.code == code) return &m;
  return nullptr;
}

// Lists only high-speed codes, so the V.21 value 3 is absent. The order is ascending by code,
// which is not the order of the table.
const char* DataModulationList() { return "24,48,72,73,74,96,97,98,121,122,145,146"; }

double PreambleMs(const TModulation& mod) {
  switch (mod.family) {
    case TModFamily::V21: return 1000;  // flags before the first frame
    case TModFamily::V27ter: return mod.bps == 2400 ? 943 : 708;
    case TModFamily::V29: return 253;
    case TModFamily::V17: return mod.longTraining ? 1393 : 142;
    case TModFamily::None: break;
  }
  return 0;
}

double TurnOffMs(const TModulation& mod) {
  return mod.family == TModFamily::V21 || mod.family == TModFamily::None ? 0 : 20;
}

// Rates above 9600 exist only on V.17, so v17 is ignored at 12000 and 14400. Any other rate gives
// 0, and FindModulation returns nullptr for 0.
int ModulationForRate(int bps, bool v17, bool longTraining) {
  switch (bps) {
    case 2400: return 24;
    case 4800: return 48;
    case 7200: return v17 ? (longTraining ? 73 : 74) : 72;
    case 9600: return v17 ? (longTraining ? 97 : 98) : 96;
    case 12000: return longTraining ? 121 : 122;
    case 14400: return longTraining ? 145 : 146;
    default: return 0;
  }
}

}  // namespace orv::emu
