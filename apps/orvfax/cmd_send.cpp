// orvfax send and orvfax classes: a fax session over a modem from the
// command line, with the progress lines a status window would show.
#include <cstdio>
#include <iostream>

#include "arguments.h"
#include "command.h"
#include "enhanced_font.h"
#include "fax_options.h"
#include "core/modem_helpers.h"
#include "base/error_text.h"
#include "base/fx_exception.h"
#include "faxmodem/session/send_fax.h"

namespace orv::cli {
namespace {

// Shown by "orvfax send --help" through the registrar at the end of the file. It checks nothing,
// so the options it lists must stay in step with the names given to TArguments in Send.
const char* kSendUsage =
    "Usage: orvfax send (--port N | --device PATH) --number NUM [--class auto|1|2|2.0]\n"
    "         [--bps N] [--station ID] [--header TEXT] [--init STR] [--ecm] [--1d]\n"
    "         [--blind] [--no-busy] [--pulse] [--attempts N] [--retry-wait S] [--dial-wait S]\n"
    "         [--prefix P] [--cover FILE] [--enh-font \"FAMILY,SIZE\"] [--trace FILE]\n"
    "         FILE.ofa...\n\n"
    "Sends the OFA files as one fax. Prints the progress as it goes and the\n"
    "result's text at the end; the exit status is 0 only when the fax was sent.\n"
    "--bps limits the speed; without it the fastest speed the modem reports is used.\n"
    "The header text may hold $D $T $I $F $R $S $N $P. --enh-font draws the header\n"
    "line and a text cover with that font instead of the built-in fax font. --1d\n"
    "keeps pages one-dimensionally coded (MH) even when the receiver offers\n"
    "two-dimensional coding (MR, MMR). --ecm uses error correction when the receiver\n"
    "offers it: the pages go in numbered frames (MMR coded when 2-D coding is on and\n"
    "the receiver takes it) and only damaged frames are sent again.\n"
    "Ctrl-C cancels.";

const char* kClassesUsage =
    "Usage: orvfax classes (--port N | --device PATH)\n\n"
    "Asks the modem which fax classes it supports.";

// Applies the three optional dial settings and then the speed. It returns false with the message
// in error at the first bad value; setters already called stay applied.
bool SetNumbers(const TArguments& a, TFxSendFax& fax, std::string& error) {
  // Each option name is paired with the member setter it feeds, so a further uint16_t dial setting
  // needs only a row here and its name in Send's TArguments list.
  const std::pair<const char*, void (TFxCustomSendFax::*)(uint16_t)> numbers[] = {
      {"attempts", &TFxCustomSendFax::SetDialAttempts},
      {"retry-wait", &TFxCustomSendFax::SetDialRetryWait},
      {"dial-wait", &TFxCustomSendFax::SetDialWait}};
  int value = 0;
  for (const auto& [name, setter] : numbers) {
    if (!a.Has(name)) continue;
    if (!a.Int(name, value, error)) return false;
    // The setters take uint16_t, so the value is checked against that range before the cast. For
    // example, "--attempts 70000" fails with "--attempts is out of range" instead of wrapping.
    if (value < 0 || value > 65535) {
      error = std::string("--") + name + " is out of range";
      return false;
    }
    (fax.*setter)(static_cast<uint16_t>(value));
  }
  return SetSpeedFromArguments(a, fax, error);
}

int Send(const std::vector<std::string>& args) {
  TArguments a({"ecm", "1d", "blind", "no-busy", "pulse"},
               {"port", "device", "number", "class", "bps", "station", "header", "init", "attempts",
                "retry-wait", "dial-wait", "prefix", "cover", "enh-font", "trace"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  // A cover file alone is enough to send; the call is refused only when there are neither OFA
  // files nor --cover.
  if (a.Positionals().empty() && !a.Has("cover")) return Fail("send needs at least one OFA file (see --help)");
  if (!a.Has("number")) return Fail("send needs --number");

  TEventLoop loop;
  TFxSendFax fax(&loop);
  TFaxClass faxClass = fcDetect;
  // Without --class the name "auto" maps to fcDetect. An unknown name stops here, before any port
  // is opened.
  if (!FaxClassFromName(a.Value("class").value_or("auto"), faxClass)) return Fail("--class is auto, 1, 2 or 2.0");
  fax.SetFaxClass(faxClass);
  if (!SetNumbers(a, fax, error)) return Fail(error);
  fax.SetDesiredECM(a.Has("ecm"));
  // These flags are stored as the negation of their options: two-dimensional coding, busy
  // detection and tone dialling stay on unless --1d, --no-busy or --pulse is given.
  fax.SetDesiredTwoDim(!a.Has("1d"));
  fax.SetBlindDial(a.Has("blind"));
  fax.SetDetectBusy(!a.Has("no-busy"));
  fax.SetToneDial(!a.Has("pulse"));
  if (auto v = a.Value("station")) fax.SetStationID(*v);
  if (auto v = a.Value("init")) fax.SetModemInit(*v);
  if (auto v = a.Value("prefix")) fax.SetDialPrefix(*v);
  fax.HeaderLine = a.Value("header").value_or("");
  fax.CoverFile = a.Value("cover").value_or("");
  // --number was checked above, so this dereference always has a value.
  fax.PhoneNumber = *a.Value("number");
  fax.FaxFileList = a.Positionals();
  // Declared outside the if so that the offscreen GUI started by Start, and the factory the fax
  // holds, live until the session ends with this function.
  TEnhancedFont enhancedFont;
  if (auto spec = a.Value("enh-font")) {
    if (!enhancedFont.Start(*spec, error)) return Fail(error);
    fax.EnhHeaderFont.Family = fax.EnhFont.Family = *spec;
    fax.SetEnhTextEnabled(true);
    // The factory is copied into the lambda. The lambda ignores the font the fax passes and
    // forwards only whether fine resolution is wanted.
    fax.FontRasteriser = [factory = enhancedFont.Rasteriser()](const TFxFont&, bool fine) { return factory(fine); };
  }

  TFxComPort port;
  // The fax is given the port before it is opened. The port lives on this stack frame until the
  // function returns.
  fax.SetComPort(&port);
  if (!OpenPortFromArguments(a, port, error)) return Fail(error);

  // One line per change of progress or of the page it is about, naming the
  // page and the post-page message; one line each time the negotiated speed,
  // resolution and coding become known or change.
  int lastProgress = -1, lastPage = -1;
  std::string lastNegotiated;
  fax.OnFaxStatus = [&](TFxCustomAbstractFax& f, bool, bool) {
    const std::string negotiated = NegotiatedLine(f);
    // The negotiated line is printed only when its text changes. It stays silent while
    // NegotiatedLine returns empty before the speed is known.
    if (!negotiated.empty() && negotiated != lastNegotiated) {
      lastNegotiated = negotiated;
      std::cout << negotiated << std::endl;
    }
    // Both start at -1, so the first status event always prints; later events with the same
    // progress code and page print nothing.
    if (f.ProgressCode() == lastProgress && f.PageNumber() == lastPage) return;
    lastProgress = f.ProgressCode();
    lastPage = f.PageNumber();
    std::string line = TFxCustomAbstractFax::ProgressText(lastProgress);
    // Page 0 stands for the cover. Progress on page 2 of 3 reads "... (page 2 of 3)", and the
    // post-page message after the cover reads "...: MSG after the cover page".
    const std::string page =
        lastPage == 0 ? "cover page" : "page " + std::to_string(lastPage) + " of " + std::to_string(f.PageCount());
    if (lastProgress == pcSendingPage || lastProgress == pcPageOk || lastProgress == pcPageError)
      line += " (" + page + ")";
    if (lastProgress == pcSendingEop && !fax.PostPageMessage().empty())
      line += ": " + fax.PostPageMessage() + " after " + (lastPage == 0 ? "the " : "") + page;
    if (lastProgress == pcGotRemoteId) line += " \"" + f.RemoteStationId() + "\"";
    // When ProgressText gives an empty string for a code, nothing is printed.
    if (!line.empty()) std::cout << line << std::endl;
  };
  // Errors go to standard error with the result text and its numeric code; the final result still
  // arrives through the finish event.
  fax.OnFaxError = [&fax](TFxCustomAbstractFax&, int code) {
    std::cerr << "orvfax: " << fax.ResultText(code) << " (" << code << ")\n";
  };
  int result = 0;
  bool interrupted = false;
  // A nonzero return means the session never started, and RunFaxSession has already printed why.
  if (RunFaxSession(fax, loop, [&fax] { fax.BeginTransmit(); }, result, interrupted) != 0) return 1;
  // The trace is written while the port is still open, before it is closed on the next line.
  WriteTraceFromArguments(a, port);
  port.SetOpen(false);
  // A nonzero finish code is reported with its result text and exit status 1.
  if (result != 0) return Fail(fax.ResultText(result));
  std::cout << "Fax sent to \"" << fax.RemoteStationId() << "\"" << std::endl;
  return 0;
}

// Opens the port, asks the modem for its fax classes and prints one line per class found; no
// session is started.
int Classes(const std::vector<std::string>& args) {
  TArguments a({}, {"port", "device"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  TEventLoop loop;
  TFxSendFax fax(&loop);
  TFxComPort port;
  fax.SetComPort(&port);
  if (!OpenPortFromArguments(a, port, error)) return Fail(error);
  // The answer is a bit set with one bit per TFaxClass value, tested below as 1u shifted left by
  // the class.
  TFaxClassSet classes = 0;
  try {
    classes = fax.QueryFaxClasses();
  } catch (const EFxException& e) {
    return Fail(e.what());
  }
  port.SetOpen(false);
  // An empty set counts as failure, so scripts can test the exit status.
  if (classes == 0) return Fail("the modem reports no fax class");
  if (classes & (1u << fcClass1)) std::cout << "Class 1\n";
  if (classes & (1u << fcClass2)) std::cout << "Class 2\n";
  if (classes & (1u << fcClass2_0)) std::cout << "Class 2.0\n";
  return 0;
}

OrvfaxCommandRegistrar sendRegistrar({"send", "send OFA files as a fax through a modem", kSendUsage, Send});
OrvfaxCommandRegistrar classesRegistrar({"classes", "list the fax classes a modem supports", kClassesUsage,
                                         Classes});

}  // namespace
}  // namespace orv::cli
