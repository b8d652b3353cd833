// The modem search and the fax class check against emulated modems on
// pseudo-terminals, a device that never answers, a held device and slots
// whose devices do not exist.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../core/temp_home.h"
#include "core/settings.h"
#include "emulator/emu_session.h"
#include "faxmodem/session/send_fax.h"
#include "pty_helpers.h"
#include "setup/fax_class_check.h"
#include "setup/modem_search.h"

namespace orv {
namespace {

using testing::SilentPty;

// Two emulated modems (sides 0 and 1), each offering `classes`.
std::unique_ptr<emu::TEmuSessionThread> StartModems(const std::string& classesA = "0,1,2,2.0",
                                                    const std::string& classesB = "0,1,2,2.0") {
  // StartPair returns an empty string on success. Both sides get their offered classes before
  // Start, and the returned thread must outlive the test's use of the pseudo-terminals.
  auto line = std::make_unique<emu::TEmuSessionThread>(emu::TSessionOptions{});
  EXPECT_EQ(line->Session().StartPair("", ""), "");
  EXPECT_TRUE(line->Session().Modem(0)->SetOfferedClasses(classesA));
  EXPECT_TRUE(line->Session().Modem(1)->SetOfferedClasses(classesB));
  line->Start();
  return line;
}

// Resets the global Settings to defaults, then fills PortDevices from slot 0. Slots beyond the
// list keep their default devices.
void UseDevices(const std::vector<std::string>& devices) {
  Settings = TSettings();
  for (size_t i = 0; i < devices.size(); ++i) Settings.PortDevices[i] = devices[i];
}

// Missing(n) names a file in the temporary home that is never created, so opening it fails as a
// device that does not exist.
class ProbeTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  std::string Missing(int n) const { return home.File("no-such-tty" + std::to_string(n)); }
};

// Slots: 1 missing, 2 modem side 0, 3 held, 4 modem side 1, 5 silent, 6 missing. The search goes
// on past the first modem so that every slot is labelled. Each slot is shown twice, first
// "TESTING" and then its result, giving 6 × 2 = 12 lines. Port is the 1-based slot of the first
// modem, and PortBusy records the held slot 3.
TEST_F(ProbeTest, SearchFindsTheFirstOfTwoModemsAndNamesEverySlot) {
  auto modems = StartModems();
  // The held pseudo-terminal carries an exclusive flock and reports "already open". The silent one
  // never replies and reports "Unknown".
  SilentPty held(true), silent;
  UseDevices({Missing(1), modems->Session().SlavePath(0), held.Path(), modems->Session().SlavePath(1),
              silent.Path(), Missing(6)});
  TFxComPort port;
  std::vector<std::string> shown;
  TModemSearchHooks hooks;
  hooks.SetLine = [&](int n, const std::string& text) { shown.push_back(std::to_string(n) + "|" + text); };
  const TModemSearchResult result = SearchModems(port, hooks);
  EXPECT_EQ(result.Port, 2);
  EXPECT_TRUE(result.PortBusy);
  EXPECT_EQ(result.Lines, (std::array<std::string, 6>{"Com 1: Port does not exist", "Com 2: MODEM",
                                                      "Com 3: Port is already open (could be modem)",
                                                      "Com 4: MODEM", "Com 5: Unknown",
                                                      "Com 6: Port does not exist"}));
  // Each slot reads TESTING first, in order.
  ASSERT_EQ(shown.size(), 12u);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(shown[2 * (n - 1)], std::to_string(n) + "|Com " + std::to_string(n) + ": TESTING");
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(ModemSearchMessage(result), "A modem was found on Com Port 2. We suggest setting the Port as Com 2.");
}

// With no modem, Port is -1. The message adds the advice to close other programs only while
// PortBusy is set, as the second call with PortBusy cleared shows.
TEST_F(ProbeTest, SearchWithoutModemsTellsWhetherAPortWasBusy) {
  SilentPty held(true);
  UseDevices({held.Path(), Missing(2), Missing(3), Missing(4), Missing(5), Missing(6)});
  TFxComPort port;
  TModemSearchResult result = SearchModems(port, {});
  EXPECT_EQ(result.Port, -1);
  EXPECT_EQ(result.Lines[0], "Com 1: Port is already open (could be modem)");
  EXPECT_EQ(ModemSearchMessage(result),
            "No modem found. Please make sure that all communication programs (internet, AOL, etc) are closed, "
            "and then try again. If you know which Com port your modem uses, you can also just set the Port to "
            "that setting");
  result.PortBusy = false;
  EXPECT_EQ(ModemSearchMessage(result),
            "No modem found. If you know which Com port your modem uses, you can also just set the Port to that "
            "setting");
}

// Records every hook call, with questions stored as "caption|text". AskYesNo returns the preset
// answer.
struct Asked {
  std::vector<std::string> questions, infos, statuses;
  bool answer = false;
  TFaxClassCheckHooks Hooks() {
    TFaxClassCheckHooks hooks;
    hooks.SetStatus = [this](const std::string& s) { statuses.push_back(s); };
    hooks.AskYesNo = [this](const std::string& text, const std::string& caption) {
      questions.push_back(caption + "|" + text);
      return answer;
    };
    hooks.ShowInformation = [this](const std::string& text) { infos.push_back(text); };
    return hooks;
  }
};

// Class 1 is recommended when offered (index 0). Without it, Class 2 is recommended (index 1).
// When only 2.0 remains, its line is not marked "(recommended)" but reported as BoldLine 2;
// otherwise BoldLine is -1. The check uses slot 3, the first modem side, and must ask nothing and
// leave the port closed.
TEST_F(ProbeTest, ClassCheckRecommendsByTheModemsClasses) {
  struct Case {
    const char* offered;
    int recommended;
    const char* name;
    std::array<std::string, 3> lines;
    int bold;
  };
  const Case cases[] = {
      {"0,1,2,2.0", 0, "Class 1",
       {"Class 1   : Supported (recommended)", "Class 2   : Supported", "Class 2.0 : Supported"}, -1},
      {"0,2,2.0", 1, "Class 2",
       {"Class 1   : Not Supported", "Class 2   : Supported (recommended)", "Class 2.0 : Supported"}, -1},
      {"0,2.0", 2, "Class 2.0",
       {"Class 1   : Not Supported", "Class 2   : Not Supported", "Class 2.0 : Supported"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    auto modems = StartModems(c.offered, c.offered);
    UseDevices({Missing(1), Missing(2), modems->Session().SlavePath(0)});
    TFxComPort port;
    TEventLoop loop;
    TFxSendFax sender(&loop);
    Asked asked;
    const TFaxClassCheckResult result = CheckFaxClass(port, sender, 3, asked.Hooks());
    EXPECT_EQ(result.Recommended, c.recommended);
    EXPECT_EQ(result.Name, c.name);
    EXPECT_EQ(result.Lines, c.lines);
    EXPECT_EQ(result.BoldLine, c.bold);
    EXPECT_EQ(result.Status, std::string("Try using the recommended Fax Class (") + c.name +
                                 ") or auto detect. If you experience problems, try another supported class.\r\r"
                                 "(note: US Robotics users should read the help section on troubleshooting)");
    EXPECT_TRUE(asked.questions.empty());
    EXPECT_EQ(asked.statuses.front(), "Opening Com Port...please wait");
    EXPECT_FALSE(port.Open());
  }
}

// The silent device triggers exactly one yes/no question. Whatever the answer, the status stays
// noResponse and all three classes stay unknown. Only the "yes" path goes on to fail on the AT&F
// reset and shows that information box.
TEST_F(ProbeTest, ClassCheckOnADeviceThatDoesNotAnswer) {
  SilentPty silent;
  UseDevices({silent.Path()});
  const std::string noResponse = "No response from device on COM1. May not be a modem.";
  const std::array<std::string, 3> unknown = {"Class 1   : unknown", "Class 2   : unknown", "Class 2.0 : unknown"};
  for (bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    TFxComPort port;
    TEventLoop loop;
    TFxSendFax sender(&loop);
    Asked asked;
    asked.answer = goOn;
    const TFaxClassCheckResult result = CheckFaxClass(port, sender, 1, asked.Hooks());
    EXPECT_EQ(asked.questions, (std::vector<std::string>{
                                   "NO MODEM RESPONSE|The device on COM1 is not responding and may\rnot be a modem. "
                                   "Continue with Fax Class Analysis?"}));
    EXPECT_EQ(result.Status, noResponse);
    EXPECT_EQ(result.Lines, unknown);
    EXPECT_EQ(result.Recommended, -1);
    if (goOn) {
      // Going on, the reset string AT&F fails too.
      EXPECT_EQ(asked.infos,
                (std::vector<std::string>{
                    "We are unable to continue the test. \r\rThe modem did not respond to the reset string:   "
                    "(AT&F)\r\rIs the Communications Port (COM1) correct? Please\rclick the Find Modem Port button "
                    "on the Preferences screen to be sure."}));
    } else {
      EXPECT_TRUE(asked.infos.empty());
    }
    EXPECT_FALSE(port.Open());
  }
}

// Slot 1 does not exist and slot 2 is locked. Only the first 45 characters of the busy status are
// compared: the sentence plus its "\r\n".
TEST_F(ProbeTest, ClassCheckOnAMissingOrHeldPortShowsTheOpenError) {
  SilentPty held(true);
  UseDevices({Missing(1), held.Path()});
  for (int n : {1, 2}) {
    TFxComPort port;
    TEventLoop loop;
    TFxSendFax sender(&loop);
    Asked asked;
    const TFaxClassCheckResult result = CheckFaxClass(port, sender, n, asked.Hooks());
    EXPECT_EQ(result.Lines[2], "Class 2.0 : unknown");
    if (n == 1) {
      EXPECT_EQ(result.Status, "Unable to open the specified communications port ( Com1 )");
    } else {
      EXPECT_EQ(result.Status.substr(0, 45), "The communications port is in use ( Com 2 )\r\n");
    }
    EXPECT_TRUE(asked.questions.empty());
  }
}

// An empty class set gives no recommendation and no name, and puts the slot number, 4, into the
// message.
TEST(FaxClassOutcome, AnEmptySetIsUndetermined) {
  const TFaxClassCheckResult result = FaxClassOutcome(0, 4);
  EXPECT_EQ(result.Status, "Unable to determine Fax Class support from modem on Com 4");
  EXPECT_EQ(result.Recommended, -1);
  EXPECT_EQ(result.Name, "");
  EXPECT_EQ(result.Lines[0], "Class 1   : unknown");
}

}  // namespace
}  // namespace orv
