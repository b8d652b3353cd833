// File: core/settings.h
//
// The program's settings: one record, `Settings`, mirrored to ORV.INI in the
// program folder. Every part of the program reads its settings from the
// record; editors of settings change fields and call SaveSettings().
//
// Receive-side settings default to their send-side twins: a file that sets
// only FaxClass=2 reads FaxClassReceive as 2.
#pragma once

#include <array>
#include <string>

namespace orv {

inline constexpr const char* kVersionText = "2.9u";
inline constexpr const char* kDefaultWindowsPrinter = "Default Windows Printer";
inline constexpr int kComPortCount = 6;

struct TSettings {
  bool SetupRequired = false;  // not stored: quick setup is due (ComPort was -1)
  bool ShowHints = true;
  std::string UserName;
  std::string StationId;
  std::string DialPrefix;
  std::string DialSuffix;
  std::string InitString;
  int DialAttempts = 3;
  int RetryWait = 60;
  int ComPort = -1;  // 0 = COM1 ... 5 = COM6; -1 never configured
  int FaxClass = 1;  // 0 auto detect, 1 Class 1, 2 Class 2, 3 Class 2.0
  int ToneOrPulse = 0;
  int DialTimeout = 60;
  std::string WavFile;
  bool ReceiveAtStartup = false;
  int AnswerOnRing = 1;
  bool BlindDial = false;
  bool IgnoreBusy = false;
  int MaximumBps = 9600;
  std::string ResetString;
  std::string ResetAfterString;
  bool PrefixDisable = false;
  bool SuffixDisable = false;
  bool UseEcm = false;
  std::string InitStringReceive;
  int FaxClassReceive = 1;
  int MaximumBpsReceive = 9600;
  bool UseEcmReceive = false;
  // [Modem] TwoDimensionalCoding: Class 1 offers and uses two-dimensional
  // (MR) coding, sending and receiving; absent means on.
  bool TwoDimensionalCoding = true;
  bool PrintOnReceipt = false;
  std::string PrintOnReceiptPrinter = kDefaultWindowsPrinter;
  bool RenegotiateBetween = false;
  std::string DefaultFontName = "Arial";
  int DefaultFontSize = 10;
  bool DefaultFontBold = false;
  bool DefaultFontItalic = false;
  bool DefaultFontUnderline = false;
  std::string Version = kVersionText;
  bool ImposeWaitBeforePrinting = false;
  bool UseMotorolaSM56Fix = false;
  bool DisableReceivingFaxesNotification = false;
  bool PrintMultiPage = false;
  bool PrintHeader = false;
  bool PrintFooter = false;
  bool PrintStretch = false;
  bool UseAlternateHeaderFont = false;
  // [Ports]: the device behind each COM slot (COM1 ... COM6).
  std::array<std::string, kComPortCount> PortDevices = DefaultPortDevices();

  static std::array<std::string, kComPortCount> DefaultPortDevices();
};

extern TSettings Settings;

// Reads every key except the [Printing] ones into Settings; missing or
// unreadable values take their defaults. Copies UseMotorolaSM56Fix and
// ImposeWaitBeforePrinting into the switches of the lower layers.
void LoadSettings();
// Writes every field except SetupRequired and the [Printing] keys, Version
// included. Raises EIniWriteError when ORV.INI cannot be written.
void SaveSettings();
void LoadPrintSettings();
void SavePrintSettings();

// The device path behind COM slot `comPort` (0-based); empty when out of range.
std::string ComPortDevice(int comPort);

}  // namespace orv
