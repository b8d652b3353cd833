// orvfax demo: a short tour of the program over the built-in virtual fax
// line, with no modem and no display. It converts a sample text and a sample
// image, sends them as one fax to the line's simulated fax machine, has that
// machine call back with what it received, and prints a summary. It runs the
// same converter, sender and receiver as the desktop program.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "arguments.h"
#include "command.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"
#include "core/virtual_line.h"
#include "faximage/ofa_file.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

const char* kUsage =
    "Usage: orvfax demo\n\n"
    "A tour without a modem. Writes a sample text and a sample image into the\n"
    "program folder's demo/, converts them into fax files, sends them as one fax\n"
    "over the virtual fax line to its simulated fax machine (which keeps what it\n"
    "receives in the program folder's virtual-line/), lets that machine call back\n"
    "with the image's fax, receives it into the program folder's receive/,\n"
    "and prints a summary: pages, speed, resolution, result, the files written\n"
    "and the commands that show them. The exit status is 0 only when all of\n"
    "that worked.";

constexpr double kTourTimeScale = 2.0;

// Copies what is written to it to the real standard output and keeps it, so
// the tour can read the commands' progress lines while the user sees them.
class TTeeBuffer : public std::streambuf {
 public:
  explicit TTeeBuffer(std::streambuf* out) : out_(out) {}
  std::string Text() const { return kept_.str(); }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    kept_.put(static_cast<char>(c));
    return out_->sputc(static_cast<char>(c));
  }
  int sync() override { return out_->pubsync(); }

 private:
  std::streambuf* out_;
  std::ostringstream kept_;
};

// Runs another orvfax command with its standard output shown and kept.
int RunCommand(const std::string& name, const std::vector<std::string>& args, std::string& output) {
  TTeeBuffer tee(std::cout.rdbuf());
  std::streambuf* saved = std::cout.rdbuf(&tee);
  int rc = 1;
  bool found = false;
  for (const auto& c : Commands())
    if (c.name == name) {
      found = true;
      rc = c.run(args);
    }
  std::cout.flush();
  std::cout.rdbuf(saved);
  output = tee.Text();
  return found ? rc : Fail("the " + name + " command is not in this build");
}

struct TFaxFacts {
  int pages = 0;
  bool fine = false;
  bool ok = false;
};

// Page count and the first page's resolution from the file's headers.
TFaxFacts ReadFacts(const std::string& path) {
  TFaxFacts facts;
  TOfaReader reader;
  if (reader.Open(path) < 0) return facts;
  facts.pages = reader.Header().pageCount;
  TOfaPageHeader page;
  facts.ok = facts.pages > 0 && reader.LocatePage(1, &page) >= 0;
  facts.fine = facts.ok && page.Fine();
  return facts;
}

// The last "Negotiated N bps" of a command's output, or "".
std::string NegotiatedSpeed(const std::string& output) {
  static const std::regex speed("Negotiated ([0-9]+) bps");
  std::string last;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), speed); it != std::sregex_iterator(); ++it)
    last = (*it)[1].str();
  return last;
}

std::string Plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string FactsLine(const TFaxFacts& facts, const std::string& speed) {
  return Plural(facts.pages, "page") + ", " + (speed.empty() ? "speed unknown" : speed + " bps") + ", " +
         (facts.fine ? "fine" : "standard") + " resolution";
}

int Demo(const std::vector<std::string>& args) {
  TArguments a({}, {});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  // The simulated line runs at twice a telephone line's pace, so the tour
  // takes about half a minute; the desktop program's line keeps real time.
  SetVirtualLineTimeScale(kTourTimeScale);
  const std::string folder = ProgramFolder();
  const std::string demo = folder + "demo/";
  std::error_code ec;
  fs::create_directories(demo, ec);
  std::cout << "Program folder: " << folder << "\n(the virtual fax line runs at twice a telephone line's pace)\n\n1. Writing a sample text and a sample image into " << demo
            << "\n";
  const std::string text = WriteSampleText(demo, error);
  if (text.empty()) return Fail(error);
  const std::string image = WriteSampleImage(demo, error);
  if (image.empty()) return Fail(error);
  std::cout << "   " << text << "\n   " << image << "\n";

  std::cout << "\n2. Converting them into fax files (fine resolution)\n";
  std::string output;
  const std::string letterFax = demo + "letter.ofa", pictureFax = demo + "picture.ofa";
  for (const auto& [document, fax] : {std::pair{text, letterFax}, std::pair{image, pictureFax}}) {
    if (int rc = RunCommand("convert", {document, "-o", fax, "--fine"}, output); rc != 0) return rc;
    const TFaxFacts facts = ReadFacts(fax);
    if (!facts.ok) return Fail(fax + " is not a readable fax file");
    std::cout << "   " << Plural(facts.pages, "page") << "\n";
  }

  std::cout << "\n3. Sending both as one fax over the virtual fax line (Class 1, number 5550100)\n";
  const std::string before = LastVirtualLineFax();
  std::string sendOutput;
  if (int rc = RunCommand("send", {"--device", "virtual:", "--number", "5550100", "--class", "1",
                                   "--station", "Orvelle demo", letterFax, pictureFax},
                          sendOutput);
      rc != 0)
    return rc;
  const std::string arrived = LastVirtualLineFax();
  if (arrived.empty() || arrived == before) return Fail("the simulated fax machine stored nothing");
  const TFaxFacts sent = ReadFacts(arrived);
  const int pagesSent = ReadFacts(letterFax).pages + ReadFacts(pictureFax).pages;
  if (!sent.ok || sent.pages != pagesSent)
    return Fail("the simulated fax machine stored " + Plural(sent.pages, "page") + " of " +
                std::to_string(pagesSent));
  std::cout << "   The simulated fax machine stored it as " << arrived << "\n";

  std::cout << "\n4. The simulated fax machine calls back with the picture; Orvelle answers\n";
  std::string lineError;
  if (StartVirtualLine(lineError).empty()) return Fail(lineError);
  std::string callError;
  // The line rings 2 line seconds after the call is placed and every 6 after
  // that until answered; placed a second after the receiver starts, its
  // first ring comes when the modem is set up (a later ring would do too).
  std::thread caller([&pictureFax, &callError] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    callError = VirtualLineCallIn(pictureFax);
  });
  const std::string receiveFolder = ResolveCaseInsensitive(folder, "receive") + "/";
  std::string receiveOutput;
  const int rc = RunCommand("receive", {"--device", "virtual:", "--dir", receiveFolder, "--once", "--class", "1"},
                            receiveOutput);
  caller.join();
  if (!callError.empty()) return Fail("the virtual fax machine could not call: " + callError);
  if (rc != 0) return rc;
  // The receiver's line for a stored fax: FILE  "REMOTE"  N pages  OK.
  std::string received;
  std::istringstream lines(receiveOutput);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 4 && line.ends_with("  OK") && line.find("  \"") != std::string::npos)
      received = line.substr(0, line.find("  \""));
  if (received.empty()) return Fail("the receiver named no stored fax");
  const TFaxFacts got = ReadFacts(received);
  const int pagesCalled = ReadFacts(pictureFax).pages;
  if (!got.ok || got.pages != pagesCalled)
    return Fail("received " + Plural(got.pages, "page") + " of " + std::to_string(pagesCalled));

  std::cout << "\nSummary\n"
            << "  Sent:      " << FactsLine(sent, NegotiatedSpeed(sendOutput)) << ": OK\n"
            << "  Received:  " << FactsLine(got, NegotiatedSpeed(receiveOutput)) << ": OK\n"
            << "  Files written:\n"
            << "    " << text << "  (sample text)\n"
            << "    " << image << "  (sample image)\n"
            << "    " << letterFax << "  (the text as a fax)\n"
            << "    " << pictureFax << "  (the image as a fax)\n"
            << "    " << arrived << "  (what the simulated fax machine received)\n"
            << "    " << received << "  (what Orvelle received)\n"
            << "  Look at them with:\n"
            << "    orvelle " << received << "\n"
            << "    orvfax info " << received << "\n"
            << "    orvfax unpack " << received << " --all --format pbm\n"
            << "\nDone: a fax sent and a fax received without a modem.\n";
  return 0;
}

OrvfaxCommandRegistrar registrar({"demo", "a tour: convert, send and receive over the built-in virtual fax line",
                                  kUsage, Demo});

}  // namespace
}  // namespace orv::cli
