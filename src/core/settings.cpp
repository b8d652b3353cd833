/*
 * Holds the single Settings record and moves it to and from ORV.INI in the program folder, key by
 * key under named sections. LoadSettings reads every non-printing key against a
 * default-constructed record, then pushes two switches down to the port and printing layers.
 * SaveSettings gathers every key into one list and writes it with a single WriteEntries call. The
 * four [Printing] keys travel separately through LoadPrintSettings and SavePrintSettings, and the
 * [Ports] section maps COM1 to COM6 to device paths.
 */
#include "core/settings.h"

#include "core/ini_file.h"
#include "core/program_folder.h"
#include "faximage/print_wait.h"
#include "faxmodem/port/poll_on_idle.h"

namespace orv {

TSettings Settings;

// Index i is slot COM(i+1); a missing [Ports] key takes the device at the same index here.
std::array<std::string, kComPortCount> TSettings::DefaultPortDevices() {
  return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyACM1", "/dev/ttyUSB1"};
}

namespace {

// Turns a 0-based slot into its key: 0 gives "COM1" and 5 gives "COM6".
std::string ComKey(int i) { return "COM" + std::to_string(i + 1); }

// Passes the two switches to the lower layers through their setters.
void CopySwitchesToLowerLayers(const TSettings& s) {
  SetPollOnIdle(s.UseMotorolaSM56Fix);
  SetImposeWaitBeforePrinting(s.ImposeWaitBeforePrinting);
}

}  // namespace

// IniFileName() also finds the program folder, and creates it on first use.
void LoadSettings() {
  TIniFile ini(IniFileName());
  // A fresh record supplies each default, so values already held in Settings never serve as
  // defaults, except for the receive twins below.
  const TSettings d;  // defaults
  TSettings& s = Settings;
  // Each receive-side key is read after its send-side twin, whose freshly
  // read value is its default.
  s.WavFile = ini.ReadString("Receive", "Wav", d.WavFile);
  s.ReceiveAtStartup = ini.ReadBool("Receive", "AtStartup", d.ReceiveAtStartup);
  s.AnswerOnRing = ini.ReadInteger("Receive", "AnswerOnRing", d.AnswerOnRing);
  s.BlindDial = ini.ReadBool("Dialing", "BlindDial", d.BlindDial);
  s.IgnoreBusy = ini.ReadBool("Dialing", "IgnoreBusy", d.IgnoreBusy);
  s.StationId = ini.ReadString("User", "Fax", d.StationId);
  s.UserName = ini.ReadString("User", "Name", d.UserName);
  s.DialPrefix = ini.ReadString("Dialing", "DialPrefix", d.DialPrefix);
  s.DialSuffix = ini.ReadString("Dialing", "DialSuffix", d.DialSuffix);
  s.InitString = ini.ReadString("Modem", "InitString", d.InitString);
  s.DialAttempts = ini.ReadInteger("Dialing", "DialAttempts", d.DialAttempts);
  s.RetryWait = ini.ReadInteger("Dialing", "RetryWait", d.RetryWait);
  s.ComPort = ini.ReadInteger("Modem", "ComPort", d.ComPort);
  s.FaxClass = ini.ReadInteger("Modem", "FaxClass", d.FaxClass);
  s.ToneOrPulse = ini.ReadInteger("Dialing", "ToneOrPulse", d.ToneOrPulse);
  s.DialTimeout = ini.ReadInteger("Dialing", "Timeout", d.DialTimeout);
  s.MaximumBps = ini.ReadInteger("Modem", "MaximumBPS", d.MaximumBps);
  s.RenegotiateBetween = ini.ReadBool("Modem", "RenegotiateBetween", d.RenegotiateBetween);
  s.ResetString = ini.ReadString("Resetting", "String", d.ResetString);
  s.ResetAfterString = ini.ReadString("Resetting", "AfterString", d.ResetAfterString);
  s.UseEcm = ini.ReadBool("Dialing", "ECM", d.UseEcm);
  // The default here is s.UseEcm as just read: ECM=1 with no ECMReceive key also turns ECM on for
  // receiving.
  s.UseEcmReceive = ini.ReadBool("Receive", "ECMReceive", s.UseEcm);
  s.TwoDimensionalCoding = ini.ReadBool("Modem", "TwoDimensionalCoding", d.TwoDimensionalCoding);
  // The same holds for the init string, class and speed: an absent receive key copies the send
  // value read above.
  s.InitStringReceive = ini.ReadString("Modem", "InitStringReceive", s.InitString);
  s.FaxClassReceive = ini.ReadInteger("Modem", "FaxClassReceive", s.FaxClass);
  s.MaximumBpsReceive = ini.ReadInteger("Modem", "MaximumBPSReceive", s.MaximumBps);
  s.PrintOnReceipt = ini.ReadBool("Receive", "PrintOnReceipt", d.PrintOnReceipt);
  s.PrintOnReceiptPrinter =
      ini.ReadString("Receive", "PrintOnReceiptPrinter", d.PrintOnReceiptPrinter);
  s.DefaultFontName = ini.ReadString("Default Font", "Name", d.DefaultFontName);
  s.DefaultFontSize = ini.ReadInteger("Default Font", "Size", d.DefaultFontSize);
  s.DefaultFontBold = ini.ReadBool("Default Font", "Bold", d.DefaultFontBold);
  s.DefaultFontItalic = ini.ReadBool("Default Font", "Italic", d.DefaultFontItalic);
  s.DefaultFontUnderline = ini.ReadBool("Default Font", "Underline", d.DefaultFontUnderline);
  s.ShowHints = ini.ReadBool("Hints", "On", d.ShowHints);
  s.PrefixDisable = ini.ReadBool("User", "PrefixDisable", d.PrefixDisable);
  s.SuffixDisable = ini.ReadBool("User", "SuffixDisable", d.SuffixDisable);
  s.ImposeWaitBeforePrinting =
      ini.ReadBool("Other", "ImposeWaitBeforePrinting", d.ImposeWaitBeforePrinting);
  s.UseMotorolaSM56Fix = ini.ReadBool("Other", "UseMotorolaSM56Fix", d.UseMotorolaSM56Fix);
  s.DisableReceivingFaxesNotification = ini.ReadBool(
      "Receive", "DisableReceivingFaxesNotification", d.DisableReceivingFaxesNotification);
  s.UseAlternateHeaderFont =
      ini.ReadBool("Other", "UseAlternateHeaderFont", d.UseAlternateHeaderFont);
  for (int i = 0; i < kComPortCount; ++i)
    s.PortDevices[i] = ini.ReadString("Ports", ComKey(i), d.PortDevices[i]);
  // This runs last, so the lower layers see the values just read.
  CopySwitchesToLowerLayers(s);
}

void SaveSettings() {
  // Entries are collected in order and written together; a write failure raises from WriteEntries
  // before the poll switch below is set.
  std::vector<TIniFile::Entry> e;
  auto str = [&e](const char* sec, const char* key, const std::string& v) { e.push_back({sec, key, v}); };
  auto num = [&str](const char* sec, const char* key, int v) { str(sec, key, std::to_string(v)); };
  // Booleans are stored as "1" or "0", and integers in decimal.
  auto flag = [&str](const char* sec, const char* key, bool v) { str(sec, key, v ? "1" : "0"); };
  const TSettings& s = Settings;
  flag("Hints", "On", s.ShowHints);
  str("User", "Name", s.UserName);
  str("User", "Fax", s.StationId);
  str("Dialing", "DialPrefix", s.DialPrefix);
  str("Dialing", "DialSuffix", s.DialSuffix);
  str("Modem", "InitString", s.InitString);
  num("Dialing", "DialAttempts", s.DialAttempts);
  num("Dialing", "RetryWait", s.RetryWait);
  num("Modem", "ComPort", s.ComPort);
  num("Modem", "FaxClass", s.FaxClass);
  num("Dialing", "ToneOrPulse", s.ToneOrPulse);
  num("Dialing", "Timeout", s.DialTimeout);
  str("Receive", "Wav", s.WavFile);
  flag("Receive", "AtStartup", s.ReceiveAtStartup);
  num("Receive", "AnswerOnRing", s.AnswerOnRing);
  flag("Dialing", "BlindDial", s.BlindDial);
  flag("Dialing", "IgnoreBusy", s.IgnoreBusy);
  num("Modem", "MaximumBPS", s.MaximumBps);
  str("Resetting", "String", s.ResetString);
  str("Resetting", "AfterString", s.ResetAfterString);
  flag("User", "PrefixDisable", s.PrefixDisable);
  flag("User", "SuffixDisable", s.SuffixDisable);
  flag("Dialing", "ECM", s.UseEcm);
  str("Modem", "InitStringReceive", s.InitStringReceive);
  num("Modem", "FaxClassReceive", s.FaxClassReceive);
  num("Modem", "MaximumBPSReceive", s.MaximumBpsReceive);
  flag("Receive", "ECMReceive", s.UseEcmReceive);
  flag("Modem", "TwoDimensionalCoding", s.TwoDimensionalCoding);
  flag("Receive", "PrintOnReceipt", s.PrintOnReceipt);
  str("Receive", "PrintOnReceiptPrinter", s.PrintOnReceiptPrinter);
  flag("Modem", "RenegotiateBetween", s.RenegotiateBetween);
  str("Default Font", "Name", s.DefaultFontName);
  num("Default Font", "Size", s.DefaultFontSize);
  flag("Default Font", "Bold", s.DefaultFontBold);
  flag("Default Font", "Italic", s.DefaultFontItalic);
  flag("Default Font", "Underline", s.DefaultFontUnderline);
  // Version is written from kVersionText, not from the record's Version field.
  str("Version", "Version", kVersionText);
  flag("Other", "ImposeWaitBeforePrinting", s.ImposeWaitBeforePrinting);
  flag("Other", "UseMotorolaSM56Fix", s.UseMotorolaSM56Fix);
  flag("Receive", "DisableReceivingFaxesNotification",
                s.DisableReceivingFaxesNotification);
  flag("Other", "UseAlternateHeaderFont", s.UseAlternateHeaderFont);
  // These entries bypass str because ComKey returns a std::string, while str takes const char*
  // section and key.
  for (int i = 0; i < kComPortCount; ++i) e.push_back({"Ports", ComKey(i), s.PortDevices[i]});
  TIniFile(IniFileName()).WriteEntries(e);
  SetPollOnIdle(s.UseMotorolaSM56Fix);
}

void LoadPrintSettings() {
  TIniFile ini(IniFileName());
  // The print flags take their defaults from a fresh record; LoadSettings never reads them.
  const TSettings d;
  Settings.PrintMultiPage = ini.ReadBool("Printing", "MultiPage", d.PrintMultiPage);
  Settings.PrintHeader = ini.ReadBool("Printing", "Header", d.PrintHeader);
  Settings.PrintFooter = ini.ReadBool("Printing", "Footer", d.PrintFooter);
  Settings.PrintStretch = ini.ReadBool("Printing", "Stretch", d.PrintStretch);
}

void SavePrintSettings() {
  // Written as one batch in [Printing], in the same "1"/"0" form as SaveSettings.
  auto flag = [](bool v) { return std::string(v ? "1" : "0"); };
  TIniFile(IniFileName())
      .WriteEntries({{"Printing", "MultiPage", flag(Settings.PrintMultiPage)},
                     {"Printing", "Header", flag(Settings.PrintHeader)},
                     {"Printing", "Footer", flag(Settings.PrintFooter)},
                     {"Printing", "Stretch", flag(Settings.PrintStretch)}});
}

std::string ComPortDevice(int comPort) {
  // The range check covers -1, the never-configured ComPort, which returns "" instead of indexing
  // before the array.
  if (comPort < 0 || comPort >= kComPortCount) return {};
  return Settings.PortDevices[static_cast<size_t>(comPort)];
}

}  // namespace orv
