// The line's own call handling, driven by a scripted DTE on the slave side:
// dialling, ringing, answering and the ways a DTE can drop a call. Each
// test takes a few seconds.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "faxline_run.h"
#include "temp_dir.h"

namespace orv::peer {
namespace {

// A DTE that types AT commands and collects the modem's replies.
class ScriptedDte {
 public:
  explicit ScriptedDte(const std::string& device) {
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
      cfmakeraw(&settings);
      cfsetspeed(&settings, B19200);
      tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~ScriptedDte() { Close(); }
  bool Opened() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Sends `command` + CR and returns what came back until a line holding
  // one of the final replies, or the timeout.
  std::string Command(const std::string& command, double seconds = 10) {
    const std::string line = command + "\r";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return WaitFor({"OK", "ERROR", "CONNECT", "BUSY", "NO CARRIER"}, seconds);
  }

  std::string WaitFor(std::initializer_list<const char*> finals, double seconds) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
      for (const char* final : finals)
        if (text.find(std::string(final) + "\r\n") != std::string::npos) return text;
    }
    return text;
  }

  // Speed B0: how a DTE drops DTR on a line without modem-control wires.
  void DropDtr() {
    termios settings{};
    tcgetattr(fd_, &settings);
    cfsetospeed(&settings, B0);
    tcsetattr(fd_, TCSANOW, &settings);
  }

 private:
  int fd_ = -1;
};

class FaxlineHarness : public ::testing::Test {
 protected:
  void StartLine(std::vector<std::string> args) {
    for (const char* extra : {"--timeout", "60", "--log", ""}) args.emplace_back(extra);
    args.back() = dir_.File("line.log");
    std::string error;
    ASSERT_TRUE(line_.Start(args, dir_.File("faxline.err"), error)) << error;
  }

  void FinishLine() {
    std::string error;
    ASSERT_TRUE(line_.Finish(30, result_, status_, error)) << error;
  }

  TempDir dir_;
  FaxlineRun line_;
  std::map<std::string, std::string> result_;
  int status_ = -1;
};

TEST_F(FaxlineHarness, AnswerModeRefusesAtaAndDropsTheCallWhenThePortCloses) {
  StartLine({"answer", "--rx", dir_.File("rx.tif")});
  ScriptedDte dte(line_.Device());
  ASSERT_TRUE(dte.Opened());
  EXPECT_NE(dte.Command("AT+FCLASS=1").find("OK"), std::string::npos);
  EXPECT_NE(dte.Command("ATA").find("ERROR"), std::string::npos) << "no call to answer";
  // The far end answers; the modem, receiving V.21 as a Class 1 caller does
  // after ATD, reports CONNECT once the far end's flags arrive.
  EXPECT_NE(dte.Command("ATD5550100", 15).find("CONNECT"), std::string::npos);
  dte.Close();
  FinishLine();
  EXPECT_EQ(result_["code"], "49") << result_["status"];
  EXPECT_EQ(result_["end"], "done");
  EXPECT_EQ(result_["pages"], "0");
  EXPECT_EQ(status_, 1);
}

TEST_F(FaxlineHarness, CallModeRingsThenDtrDropEndsTheCall) {
  StartLine({"call", "--tx", dir_.File("unused.tif"), "--quiet", "1"});
  ScriptedDte dte(line_.Device());
  ASSERT_TRUE(dte.Opened());
  EXPECT_NE(dte.Command("AT+FCLASS=1").find("OK"), std::string::npos);
  EXPECT_NE(dte.Command("ATD123").find("BUSY"), std::string::npos) << "the line is for calls in";
  EXPECT_NE(dte.WaitFor({"RING"}, 10).find("RING"), std::string::npos);
  EXPECT_NE(dte.Command("ATA", 15).find("CONNECT"), std::string::npos);
  dte.DropDtr();
  FinishLine();
  EXPECT_EQ(result_["code"], "49") << result_["status"];
  EXPECT_EQ(result_["end"], "done");
  EXPECT_EQ(result_["rings"], "1");
  EXPECT_EQ(status_, 1);
}

TEST_F(FaxlineHarness, CallModeGivesUpAfterTheRings) {
  StartLine({"call", "--tx", dir_.File("unused.tif"), "--quiet", "1", "--rings", "2",
             "--time-scale", "6"});
  ScriptedDte dte(line_.Device());
  ASSERT_TRUE(dte.Opened());
  EXPECT_NE(dte.Command("AT").find("OK"), std::string::npos);
  const std::string rings = dte.WaitFor({}, 10);  // everything until the line closes
  FinishLine();
  size_t count = 0;
  for (size_t at = rings.find("RING"); at != std::string::npos; at = rings.find("RING", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << rings;
  EXPECT_EQ(result_["code"], "-1");
  EXPECT_EQ(result_["end"], "no answer");
  EXPECT_EQ(result_["rings"], "2");
  EXPECT_EQ(status_, 1);
}

}  // namespace
}  // namespace orv::peer
