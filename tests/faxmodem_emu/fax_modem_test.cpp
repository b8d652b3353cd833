// The emulated modem against a scripted DTE on a manual clock: command
// replies, result codes, Class 1 frames and data, Class 2 / 2.0 reports,
// DLE handling, timing guards and the scripted faults.
#include <gtest/gtest.h>

#include <filesystem>

#include "emu_pages.h"
#include "emulator/t30_frames.h"
#include "modem_bench.h"

namespace orv::emu::test {
namespace {

// Copies bytes one for one, so NULs and DLEs survive and can be compared with EXPECT_EQ.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct TReplyCase {
  // Setup commands are not checked against an exact reply, only for success.
  std::vector<std::string> setup;  // commands run first (each must give OK)
  std::string command;
  std::string reply;  // the exact reply text
};

// Each reply includes the echo while echo is on ("AT\r" before the result). Numeric codes follow
// ATV0 ("0\r" for OK, "4\r" for ERROR). ATQ1 suppresses result codes entirely.
TEST(FaxModem, CommandRepliesInEachClass) {
  const TReplyCase cases[] = {
      {{}, "AT", "AT\r\r\nOK\r\n"},
      {{"ATE0"}, "AT", "\r\nOK\r\n"},
      {{"ATE0", "ATV0"}, "AT", "0\r"},
      {{"ATE0", "ATV0"}, "ATX9", "4\r"},
      {{"ATE0", "ATQ1"}, "AT", ""},
      {{"ATE0", "ATS0=3"}, "ATS0?", "\r\n003\r\n\r\nOK\r\n"},
      {{"ATE0"}, "ATI3", "\r\nOrvelle fax modem emulator 1.0\r\n\r\nOK\r\n"},
      {{"ATE0"}, "AT+FCLASS=?", "\r\n0,1,2,2.0\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2.0"}, "AT+FCLASS?", "\r\n2.0\r\n\r\nOK\r\n"},
      {{"ATE0"}, "AT+FCLASS=3", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=1"}, "AT+FTM=?", "\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=1"}, "AT+FRM=?", "\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=1"}, "AT+FTH=?", "\r\n3\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=1"}, "AT+FRH=?", "\r\n3\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=1"}, "AT+FTM=95", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=1"}, "AT+FTH=3", "\r\nERROR\r\n"},  // no call
      {{"ATE0", "AT+FCLASS=1"}, "AT+FDIS?", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=2"}, "AT+FDIS?", "\r\n1,5,0,2,0,0,0,0\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2", "AT+FDIS=0,3"}, "AT+FDIS?", "\r\n0,3,0,2,0,0,0,0\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2"}, "AT+FDIS=2", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=2"}, "AT+FTM=96", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=2"}, "AT+FMFR?", "\r\nOrvelle\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2"}, "AT+FIS?", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=2.0"}, "AT+FIS?", "\r\n+FIS:1,5,0,2,0,0,0,0\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2.0"}, "AT+FDIS?", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=2.0"}, "AT+FMM?", "\r\nfaxmodem-emu\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2.0", "AT+FLI=\"+1 555\""}, "AT+FLI?", "\r\n+FLI:\"+1 555\"\r\n\r\nOK\r\n"},
      {{"ATE0", "AT+FCLASS=2.0"}, "AT+FLI=\"123456789012345678901\"", "\r\nERROR\r\n"},
      {{"ATE0", "AT+FCLASS=2.0"}, "AT+FNR=1,1,1,0;+FNR?", "\r\n+FNR:1,1,1,0\r\n\r\nOK\r\n"},
      {{"ATE0"}, "AT+BOGUS", "\r\nERROR\r\n"},
      {{"ATE0"}, "noise AT", "\r\nOK\r\n"},  // text before AT is ignored
      {{"ATE0", "AT+FCLASS=2", "ATZ"}, "AT+FCLASS?", "AT+FCLASS?\r\r\n0\r\n\r\nOK\r\n"},  // ATZ: echo back on
  };
  for (const TReplyCase& c : cases) {
    // A fresh bench for each case keeps settings from leaking between cases.
    TModemBench bench;
    for (const std::string& s : c.setup) {
      const std::string r = bench.Command(s);
      // Success is OK in the text, "0\r" after ATV0, or any reply to ATQ1, since quiet mode
      // suppresses its own OK.
      ASSERT_TRUE(r.find("OK") != std::string::npos || r == "0\r" || s == "ATQ1") << s << " -> " << r;
    }
    // Discards the setup output so the comparison sees only this command's reply.
    bench.Take();
    EXPECT_EQ(bench.Command(c.command), c.reply) << c.command;
  }
}

// The data format range (5th field) answered to AT+FDIS=? / AT+FCC=? is
// the modem's capability: "(0)" by default, "(0-1)" for a modem with MR,
// and it stays so across ATZ.
TEST(FaxModem, CapabilityRangesNameTheDataFormatsTheModemHas) {
  struct TRangeCase {
    int maxDf;
    const char* fclass;
    const char* command;
    const char* reply;
  };
  const TRangeCase cases[] = {
      {0, "2", "AT+FDIS=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n"},
      {1, "2", "AT+FDIS=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)\r\n\r\nOK\r\n"},
      {1, "2", "AT+FDCC=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)\r\n\r\nOK\r\n"},
      {0, "2.0", "AT+FCC=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)\r\n\r\nOK\r\n"},
      {1, "2.0", "AT+FIS=?", "\r\n(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)\r\n\r\nOK\r\n"},
  };
  for (const TRangeCase& c : cases) {
    TModemBench bench;
    // The capability is set before ATZ, so each case also checks that the reset keeps it.
    bench.Modem().SetMaxDataFormat(c.maxDf);
    bench.Command("ATZ");
    ASSERT_NE(bench.Command(std::string("ATE0;+FCLASS=") + c.fclass).find("OK"), std::string::npos);
    EXPECT_EQ(bench.Command(c.command), c.reply) << c.maxDf << " " << c.command;
  }
}

TEST(FaxModem, StartClassSurvivesResetAndPortClose) {
  TModemBench bench;
  // "3" is not a class the modem offers, so the setter refuses it.
  EXPECT_FALSE(bench.Modem().SetStartClass("3"));
  ASSERT_TRUE(bench.Modem().SetStartClass("2.0"));
  bench.Command("ATE0;+FCLASS=1");
  // No echo here, because E0 was still active when ATZ arrived.
  EXPECT_EQ(bench.Command("ATZ"), "\r\nOK\r\n");
  EXPECT_EQ(bench.Command("ATE0;+FCLASS?"), "ATE0;+FCLASS?\r\r\n2.0\r\n\r\nOK\r\n");  // ATZ turned echo on
  bench.Command("AT+FCLASS=1");
  // After this, the class reads 1 (the last one set), not the start class that ATZ would restore.
  bench.Modem().DteGone();  // closing the port hangs up but keeps the settings
  EXPECT_EQ(bench.Command("AT+FCLASS?"), "\r\n1\r\n\r\nOK\r\n");
}

TEST(FaxModem, EchoBackspaceAndRepeat) {
  TModemBench bench;
  // The echo shows the typed bytes with the backspace, but the command runs on the edited line.
  bench.Write("ATXX\b1\r");  // ATX1
  EXPECT_EQ(bench.Take(), "ATXX\b1\r\r\nOK\r\n");
  bench.Write("ATX\b1\r");  // AT1: no such command
  EXPECT_EQ(bench.Take(), "ATX\b1\r\r\nERROR\r\n");
  // A/ needs no carriage return and reruns the last command line, here ATS7=40.
  bench.Write("ATS7=40\r");
  bench.Take();
  bench.Write("A/");
  EXPECT_EQ(bench.Take(), "A/\r\r\nOK\r\n");
}

struct TDialCase {
  const char* faults;
  const char* fclass;
  const char* reply;
};

TEST(FaxModem, DialOutcomes) {
  const TDialCase cases[] = {
      {"busy", "1", "\r\nBUSY\r\n"},
      {"nodialtone", "1", "\r\nNO DIALTONE\r\n"},
      {"noanswer", "1", "\r\nNO ANSWER\r\n"},
      {"voice", "2", "\r\nVOICE\r\n"},
      {"data", "1", "\r\nNO CARRIER\r\n"},
      {"data", "2", "\r\n+FHNG:5\r\n\r\nNO CARRIER\r\n"},
      {"data", "2.0", "\r\n+FHS:05\r\n\r\nNO CARRIER\r\n"},
      {"data", "0", "\r\nCONNECT 2400\r\n"},
  };
  for (const TDialCase& c : cases) {
    TFaults faults;
    std::string error;
    // Faults are parsed from the same text syntax the fault script uses; a parse failure stops the
    // test.
    ASSERT_TRUE(ParseFaults(c.faults, faults, error));
    TModemBench bench(faults);
    bench.Command("ATE0");
    bench.Command(std::string("AT+FCLASS=") + c.fclass);
    // 60000 is the time allowed for the reply; the fault decides the dial outcome without any far
    // modem.
    EXPECT_EQ(bench.Command("ATDT5550100", 60000), c.reply) << c.faults << " class " << c.fclass;
    EXPECT_EQ(bench.Output(1), "") << "the far modem never rings";
  }
  // X0 reports busy and no dial tone as NO CARRIER.
  TFaults busy;
  // Set directly on the struct instead of parsed from text.
  busy.dial = TDialFault::Busy;
  TModemBench bench(busy);
  bench.Command("ATE0X0");
  EXPECT_EQ(bench.Command("ATD1", 60000), "\r\nNO CARRIER\r\n");
}

TEST(FaxModem, RingsAnswersAndHangsUp) {
  TModemBench bench;
  // The third argument selects which of the two modems (0 or 1) the command goes to.
  bench.Command("ATE0;+FCLASS=1", 2000, 0);
  bench.Command("ATE0;+FCLASS=1", 2000, 1);
  // ATA with no incoming call fails at once.
  EXPECT_EQ(bench.Command("ATA", 2000, 1), "\r\nNO CARRIER\r\n");  // nothing rings
  bench.Write("ATD5550100\r", 0);
  ASSERT_TRUE(bench.RunUntil("RING", 5000, 1));
  bench.Take(1);
  // The second ring comes six seconds later.
  bench.Run(5000);
  EXPECT_EQ(bench.Output(1), "");
  ASSERT_TRUE(bench.RunUntil("RING", 1500, 1));
  // Only run to show the modem still takes commands between rings; its reply is not checked.
  bench.Command("ATS1?", 2000, 1);
  // ATA: answer tone first, CONNECT when the V.21 transmitter is on.
  bench.Take(1);
  bench.Write("ATA\r", 1);
  // 2.5 s of answer tone pass with no output on side 1.
  bench.Run(2500);
  EXPECT_EQ(bench.Output(1), "");
  ASSERT_TRUE(bench.RunUntil("\r\nCONNECT\r\n", 1000, 1));
  // The caller connects when the V.21 flags arrive.
  ASSERT_TRUE(bench.RunUntil("\r\nCONNECT\r\n", 3000, 0));
  // The answering side hangs up: the caller's receive ends with NO CARRIER.
  bench.Write("\x10\x03", 1);  // an empty frame ends the transmission
  ASSERT_TRUE(bench.RunUntil("OK", 3000, 1));
  // Clears the caller's earlier output so the NO CARRIER search only sees what comes after the
  // hang-up.
  bench.Take(0);
  EXPECT_EQ(bench.Command("ATH", 2000, 1), "\r\nOK\r\n");
  ASSERT_TRUE(bench.RunUntil("NO CARRIER", 3000, 0));
  EXPECT_FALSE(bench.Line().Connected());
}

TEST(FaxModem, DataCallToAFaxGivesNoCarrierAfterS7) {
  TModemBench bench;
  // S7=30 gives the data caller 30 s to find a carrier it can use; the Class 1 callee answers on
  // the first ring.
  bench.Command("ATE0;S7=30", 2000, 0);
  bench.Command("ATE0;+FCLASS=1;S0=1", 2000, 1);
  bench.Write("ATD1\r", 0);
  ASSERT_TRUE(bench.RunUntil("CONNECT", 15000, 1));
  // 25 s of line time with no result on the caller. The NO CARRIER must then arrive within the
  // next 6 s.
  bench.Run(25000);
  EXPECT_EQ(bench.Output(0), "");
  ASSERT_TRUE(bench.RunUntil("\r\nNO CARRIER\r\n", 6000, 0));
  // A little more time lets the line drop after the result code.
  bench.Run(100);
  EXPECT_FALSE(bench.Line().Connected());
}

TEST(FaxModem, AutoAnswerOnTheRingInS0) {
  TModemBench bench;
  bench.Command("ATE0;+FCLASS=1", 2000, 0);
  // S0=2 answers on the second ring, so one second after the first RING only one has been
  // reported.
  bench.Command("ATE0;+FCLASS=1;S0=2", 2000, 1);
  bench.Write("ATD1\r", 0);
  ASSERT_TRUE(bench.RunUntil("RING", 5000, 1));
  bench.Run(1000);
  EXPECT_EQ(bench.Output(1), "\r\nRING\r\n");
  ASSERT_TRUE(bench.RunUntil("\r\nRING\r\n\r\nRING\r\n", 7000, 1));
  ASSERT_TRUE(bench.RunUntil("CONNECT", 4000, 1));
}

// A Class 1 call between two modems with both DTEs scripted here.
class Class1Pair : public ::testing::Test {
 protected:
  // Derived fixtures pass their faults here; the default is a clean line.
  explicit Class1Pair(TFaults faults = {}) : bench_(faults) {}
  // Side 1 auto-answers and gets CONNECT first, because it starts the V.21 transmitter. Side 0
  // connects when it hears the flags. Both outputs are cleared so each test starts from empty
  // buffers.
  void Connect() {
    bench_.Command("ATE0;+FCLASS=1", 2000, 0);
    bench_.Command("ATE0;+FCLASS=1;S0=1", 2000, 1);
    bench_.Write("ATD1\r", 0);
    ASSERT_TRUE(bench_.RunUntil("CONNECT", 10000, 1));
    ASSERT_TRUE(bench_.RunUntil("CONNECT", 5000, 0));
    bench_.Take(0);
    bench_.Take(1);
  }
  TModemBench bench_;
};

TEST_F(Class1Pair, FramesCrossWithStuffingAndFcs) {
  Connect();
  // Side 1 (answering, V.21 transmitter on) sends a non-final frame whose
  // information holds DLE bytes, then a final one.
  const TT30Frame csi = MakeFrame(fcf::CSI, false, EncodeStationId("1\x10" "2"));
  // DLE bytes in the frame are doubled, and an unstuffed DLE ETX ends it.
  std::string wire = Str(DleStuff(csi.bytes)) + "\x10\x03";
  bench_.Write(wire, 1);
  // After a non-final frame, the transmitter stays on and asks for the next one.
  EXPECT_EQ(bench_.Take(1), "\r\nCONNECT\r\n");  // ready for the next frame
  const TT30Frame dis = MakeFrame(fcf::DIS, true, EncodeDis(TFaxParams{}));
  bench_.Write(Str(DleStuff(dis.bytes)) + "\x10\x03", 1);
  // The receiver gets each frame with its FCS, DLE-stuffed, then OK.
  ASSERT_TRUE(bench_.RunUntil("\r\nOK\r\n", 5000, 0));
  const std::string first = bench_.Take(0);
  // The sending DTE supplies no FCS; the receiving DTE gets the frame with the FCS added by the
  // modem.
  EXPECT_EQ(first, Str(DleStuff(WithFcs(csi.bytes))) + "\x10\x03\r\nOK\r\n");
  // Each further frame needs its own AT+FRH=3.
  bench_.Write("AT+FRH=3\r", 0);
  ASSERT_TRUE(bench_.RunUntil("\r\nOK\r\n", 5000, 0));
  EXPECT_EQ(bench_.Take(0), "\r\nCONNECT\r\n" + Str(DleStuff(WithFcs(dis.bytes))) + "\x10\x03\r\nOK\r\n");
  // After the final frame the transmitter drops the carrier and says OK.
  ASSERT_TRUE(bench_.RunUntil("\r\nOK\r\n", 2000, 1));
  bench_.Run(100);
  // Nothing more: +FRH=3 waits until a character ends it.
  bench_.Take(0);
  bench_.Write("AT+FRH=3\r", 0);
  bench_.Run(3000);
  EXPECT_EQ(bench_.Output(0), "");
  bench_.Write(" ", 0);
  // Any character aborts the waiting receive and is answered with OK.
  EXPECT_EQ(bench_.Take(0), "\r\nOK\r\n");
}

TEST_F(Class1Pair, DataAtTheModulationsBitRate) {
  Connect();
  bench_.Write("\x10\x03", 1);  // end side 1's V.21 transmission
  ASSERT_TRUE(bench_.RunUntil("OK", 3000, 1));
  ASSERT_TRUE(bench_.RunUntil("NO CARRIER", 3000, 0));  // the caller's receive ends
  bench_.Take(0);
  // Receiver asks for V.29 9600; a V.17 carrier at 9600 is not one it can train on.
  bench_.Write("AT+FRM=96\r", 0);
  // Side 1 transmits V.17 at 9600 while side 0 listens for V.29 at 9600.
  EXPECT_EQ(bench_.Command("AT+FTM=97", 2000, 1), "\r\nCONNECT\r\n");
  bench_.Write(std::string(1200, '\0') + "\x10\x03", 1);
  ASSERT_TRUE(bench_.RunUntil("OK", 5000, 1));
  // The mismatched carrier gives the receiver nothing, not even CONNECT.
  EXPECT_EQ(bench_.Output(0), "");
  bench_.Write(" ", 0);
  EXPECT_EQ(bench_.Take(0), "\r\nOK\r\n");
  // Now the right modulation: CONNECT, the bytes (DLE doubled), the binary
  // ones of the carrier's 20 ms turn-off (24 bytes at 9600), DLE ETX, NO CARRIER.
  bench_.Take(1);
  bench_.Write("AT+FRM=96\r", 0);
  EXPECT_EQ(bench_.Command("AT+FTM=96", 2000, 1), "\r\nCONNECT\r\n");
  Bytes data(2400);
  // i*7 wraps modulo 256, so the data holds DLE bytes too: i=112 gives 784 % 256 = 16.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // The bench clock is manual, so the measured duration is exact line time, not wall time.
  const double start = bench_.Clock().NowMs();
  bench_.Write(Str(DleStuff(data)) + "\x10\x03", 1);
  ASSERT_TRUE(bench_.RunUntil("NO CARRIER", 10000, 0));
  const double lineMs = bench_.Clock().NowMs() - start;
  // 2400 bytes at 9600 bit/s take 2 s of line time, after 253 ms of training.
  EXPECT_GE(lineMs, 2000 + 253 + 20);
  EXPECT_LE(lineMs, 2000 + 253 + 20 + 200);
  EXPECT_EQ(bench_.Take(0),
            "\r\nCONNECT\r\n" + Str(DleStuff(data)) + std::string(24, '\xFF') + "\x10\x03\r\nNO CARRIER\r\n");
  ASSERT_TRUE(bench_.RunUntil("OK", 1000, 1));
  // A high-speed receive while V.21 is on the line: +FCERROR.
  bench_.Take(1);
  bench_.Write("AT+FTH=3\r", 1);
  bench_.Run(1000);
  // Side 1 started V.21 a second earlier, so side 0's high-speed receive cannot start.
  EXPECT_EQ(bench_.Command("AT+FRM=146", 2000, 0), "\r\n+FCERROR\r\n");
}

TEST_F(Class1Pair, EscapeNeedsGuardTimes) {
  Connect();
  bench_.Write("\x10\x03", 1);
  ASSERT_TRUE(bench_.RunUntil("OK", 3000, 1));
  // Starts a data transmission on side 1, so the bytes written next go on the line.
  bench_.Command("AT+FTM=48", 2000, 1);
  bench_.Take(1);
  // "+++" inside the data is data.
  bench_.Write("ab+++cd", 1);
  bench_.Run(3000);
  EXPECT_EQ(bench_.Output(1), "");
  // With a second of silence before and after it is the escape.
  bench_.Write("+++", 1);
  // 900 ms after the escape is still inside the one-second guard, so no reply yet; by 1200 ms the
  // OK is there.
  bench_.Run(900);
  EXPECT_EQ(bench_.Output(1), "");
  bench_.Run(300);
  EXPECT_EQ(bench_.Take(1), "\r\nOK\r\n");
}

TEST_F(Class1Pair, DtrDropHangsUp) {
  Connect();
  // Dropping DTR on side 1 puts that modem on hook and drops the line; the caller then sees NO
  // CARRIER.
  bench_.Modem(1).SetDtr(false);
  bench_.Run(100);
  EXPECT_FALSE(bench_.Line().Connected());
  EXPECT_FALSE(bench_.Modem(1).OffHook());
  ASSERT_TRUE(bench_.RunUntil("NO CARRIER", 2000, 0));
  // Commands are ignored while DTR is off, and work again after.
  bench_.Take(1);
  bench_.Write("AT\r", 1);
  // The command is written but gets no echo or reply while DTR is off.
  EXPECT_EQ(bench_.Take(1), "");
  bench_.Modem(1).SetDtr(true);
  EXPECT_EQ(bench_.Command("AT", 2000, 1), "\r\nOK\r\n");
}

class CorruptLine : public Class1Pair {
 protected:
  CorruptLine() : Class1Pair(MakeFaults()) {}
  static TFaults MakeFaults() {
    TFaults f;
    // The highest rate, so the frame sent in the test does not arrive intact.
    f.corruptRate = 1.0;
    return f;
  }
};

TEST_F(CorruptLine, ACorruptedFrameGivesError) {
  Connect();
  const TT30Frame dis = MakeFrame(fcf::DIS, true, EncodeDis(TFaxParams{}));
  bench_.Write(Str(DleStuff(dis.bytes)) + "\x10\x03", 1);
  ASSERT_TRUE(bench_.RunUntil("ERROR", 5000, 0));
  const std::string got = bench_.Take(0);
  // The reply must hold more than a DLE ETX, so there are frame bytes to check.
  ASSERT_GT(got.size(), 4u);
  const size_t end = got.find("\x10\x03");
  ASSERT_NE(end, std::string::npos);
  // Unstuffed, the frame does not match its FCS.
  Bytes frame;
  // Undoes DLE stuffing: each byte is kept once, and the DLE that follows a DLE is skipped.
  for (size_t i = 0; i < end; ++i) {
    frame.push_back(static_cast<uint8_t>(got[i]));
    if (got[i] == '\x10') ++i;
  }
  // The FCS is taken over all but the last two bytes and compared with those two bytes read low
  // byte first.
  EXPECT_NE(Fcs16(std::span<const uint8_t>(frame).first(frame.size() - 2)),
            frame[frame.size() - 2] | (frame[frame.size() - 1] << 8));
  // The frame is still delivered, ended by DLE ETX, but the result is ERROR instead of OK.
  EXPECT_EQ(got.substr(end), "\x10\x03\r\nERROR\r\n");
}

// ---- Class 2 and 2.0 against the remote fax machine ----

class Class2Remote : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and test name make the directory unique to this run and test. It is emptied
    // first, so tests that check for stored files start clean.
    dir_ = std::filesystem::temp_directory_path() /
           ("emu-c2-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A fault string that fails to parse fails the test but still builds a bench with default
  // faults. The remote stores the files it receives in dir_, and maxBps limits its speed.
  std::unique_ptr<TModemBench> MakeBench(const std::string& faults, int maxBps = 14400) {
    TFaults f;
    std::string error;
    EXPECT_TRUE(ParseFaults(faults, f, error)) << error;
    TRemoteConfig remote;
    remote.storeDir = dir_.string();
    remote.maxBps = maxBps;
    return std::make_unique<TModemBench>(f, true, remote);
  }

  // Sends pages as a Class 2 (or 2.0) DTE; returns everything the modem said.
  std::string SendPages(TModemBench& bench, bool c20, const std::vector<TRasterBitmap>& pages) {
    std::string all;
    bench.Command("ATE0");
    // Class 2.0 sets its ID with +FLI and its reporting with +FNR; Class 2 uses +FLID.
    if (c20) {
      bench.Command("AT+FCLASS=2.0;+FLI=\"+1 555 0199\";+FNR=1,1,1,0");
    } else {
      bench.Command("AT+FCLASS=2;+FLID=\"+1 555 0199\"");
    }
    all += bench.Command("ATD5550100", 60000);
    // A dial that ends without OK means no session, so no pages are sent.
    if (all.find("\r\nOK\r\n") == std::string::npos) return all;
    for (size_t i = 0; i < pages.size(); ++i) {
      // Each page starts with AT+FDT; without CONNECT, sending stops and what was said so far is
      // returned.
      const std::string connect = bench.Command("AT+FDT", 90000);
      all += connect;
      if (connect.find("CONNECT") == std::string::npos) return all;
      const bool last = i + 1 == pages.size();
      std::string data = Str(DleStuff(CodePage(pages[i])));
      // The DLE pair chooses the post-page message: ',' when another page follows, '.' after the
      // last one.
      if (c20) data += last ? "\x10." : "\x10,";
      else data += "\x10\x03";
      bench.Write(data);
      // Runs the clock in 10 ms steps, up to 60 s, until a final result appears.
      for (int t = 0; t < 6000 && !HasFinalResult(bench.Output()); ++t) bench.Run(10);
      all += bench.Take();
      // Class 2 names the post-page message with AT+FET: 0 for another page, 2 for the end.
      if (!c20) all += bench.Command(last ? "AT+FET=2" : "AT+FET=0", 30000);
      // ERROR or a hangup report stops the remaining pages.
      if (all.rfind("ERROR") != std::string::npos || all.find("+FHNG") != std::string::npos) break;
    }
    bench.Run(3000);  // the far end sees the DCN
    return all;
  }

  std::filesystem::path dir_;
};

TEST_F(Class2Remote, Class2SendReportsInTheirFormats) {
  auto bench = MakeBench("");
  const std::vector<TRasterBitmap> pages = {MakePage(1, 60), MakePage(2, 40)};
  const std::string said = SendPages(*bench, false, pages);
  // Everything up to and including the first OK is the dial's reply, with the remote's ID and
  // capabilities.
  EXPECT_EQ(said.substr(0, said.find("\r\nOK\r\n") + 6),
            "\r\n+FCON\r\n\r\n+FCSI:+1 555 0100\r\n\r\n+FDIS:1,5,0,2,0,0,0,0\r\n\r\nOK\r\n");
  EXPECT_NE(said.find("\r\n+FDCS:1,5,0,2,0,0,0,0\r\n\r\nCONNECT\r\n\x11"), std::string::npos) << said;
  EXPECT_NE(said.find("\r\n+FPTS:1\r\n\r\nOK\r\n"), std::string::npos) << said;
  // The last page's report is followed by the hangup report with code 0.
  EXPECT_NE(said.find("\r\n+FPTS:1\r\n\r\n+FHNG:0\r\n\r\nOK\r\n"), std::string::npos) << said;
  ASSERT_EQ(bench->Remote().Calls().size(), 1u);
  EXPECT_EQ(bench->Remote().Calls()[0].code, 0);
  EXPECT_EQ(bench->Remote().Calls()[0].remoteId, "+1 555 0199");
  // The remote's stored file decodes to exactly the pages sent.
  EXPECT_EQ(ComparePages(ReadOfaPages(bench->Remote().Calls()[0].file), pages), "");
}

TEST_F(Class2Remote, Class20SendReportsInTheirFormats) {
  auto bench = MakeBench("");
  const std::vector<TRasterBitmap> pages = {MakePage(3, 50), MakePage(4, 30)};
  const std::string said = SendPages(*bench, true, pages);
  EXPECT_EQ(said.substr(0, said.find("\r\nOK\r\n") + 6),
            "\r\n+FCO\r\n\r\n+FCI:\"+1 555 0100\"\r\n\r\n+FIS:1,5,0,2,0,0,0,0\r\n\r\nOK\r\n");
  EXPECT_NE(said.find("\r\n+FCS:1,5,0,2,0,0,0,0\r\n\r\nCONNECT\r\n\x11"), std::string::npos) << said;
  EXPECT_NE(said.find("\r\n+FPS:1,0,0,0,0\r\n\r\nOK\r\n"), std::string::npos) << said;
  EXPECT_NE(said.find("\r\n+FPS:1,0,0,0,0\r\n\r\n+FHS:00\r\n\r\nOK\r\n"), std::string::npos) << said;
  ASSERT_EQ(bench->Remote().Calls().size(), 1u);
  EXPECT_EQ(ComparePages(ReadOfaPages(bench->Remote().Calls()[0].file), pages), "");
}

TEST_F(Class2Remote, TrainingFailsAtAndAboveASpeed) {
  // Training fails at 12000 bit/s and above.
  auto bench = MakeBench("ftt=12000");
  const std::string said = SendPages(*bench, false, {MakePage(1, 20)});
  // V.17 14400 and 12000 fail; the modem settles on 9600.
  EXPECT_NE(said.find("+FDCS:1,3,"), std::string::npos) << said;
  EXPECT_NE(said.find("+FHNG:0"), std::string::npos) << said;
}

TEST_F(Class2Remote, TrainingFailsAtEverySpeed) {
  // 2400 is the lowest speed, so training fails everywhere and the call ends with code 27.
  auto bench = MakeBench("ftt=2400");
  const std::string said = SendPages(*bench, false, {MakePage(1, 20)});
  EXPECT_NE(said.find("\r\n+FHNG:27\r\n\r\nERROR\r\n"), std::string::npos) << said;
}

TEST_F(Class2Remote, RtnForAPageGivesPageResultTwo) {
  // The remote answers the first page with RTN.
  auto bench = MakeBench("rtn=1");
  const std::vector<TRasterBitmap> pages = {MakePage(1, 20), MakePage(2, 20)};
  std::string said = SendPages(*bench, false, {pages[0]});
  EXPECT_NE(said.find("\r\n+FPTS:2\r\n\r\nOK\r\n"), std::string::npos) << said;
  // The page is sent again after retraining and goes through.
  said = bench->Command("AT+FDT", 30000);
  EXPECT_NE(said.find("+FDCS:"), std::string::npos) << said;
  bench->Write(Str(DleStuff(CodePage(pages[0]))) + "\x10\x03");
  ASSERT_TRUE(bench->RunUntil("OK", 30000));
  said = bench->Command("AT+FET=2", 30000);
  EXPECT_EQ(said, "\r\n+FPTS:1\r\n\r\n+FHNG:0\r\n\r\nOK\r\n");
}

TEST_F(Class2Remote, Class20BadPageReport) {
  auto bench = MakeBench("badpage=1");
  const std::string said = SendPages(*bench, true, {MakePage(1, 20)});
  EXPECT_NE(said.find("\r\n+FPS:2,0,0,0,0\r\n"), std::string::npos) << said;
}

TEST_F(Class2Remote, ScriptedHangupCode) {
  // The remote hangs up with code 52 after page 1, so page 2 is never sent.
  auto bench = MakeBench("hangup=52@1");
  const std::string said = SendPages(*bench, false, {MakePage(1, 20), MakePage(2, 20)});
  EXPECT_NE(said.find("\r\n+FPTS:1\r\n\r\n+FHNG:52\r\n\r\nERROR\r\n"), std::string::npos) << said;
  EXPECT_FALSE(bench->Line().Connected());
}

TEST_F(Class2Remote, ScriptedHangupCodeInClass20) {
  auto bench = MakeBench("hangup=54@1");
  const std::string said = SendPages(*bench, true, {MakePage(1, 20), MakePage(2, 20)});
  EXPECT_NE(said.find("\r\n+FHS:54\r\n\r\nERROR\r\n"), std::string::npos) << said;
}

TEST_F(Class2Remote, CarrierLostMidPage) {
  auto bench = MakeBench("carrierlost=1");
  // With a 200-row page, the carrier loss lands inside the page data.
  const std::string said = SendPages(*bench, false, {MakePage(1, 200)});
  // The page went into a dead line: no answer to EOP, three times.
  EXPECT_NE(said.find("\r\n+FHNG:54\r\n\r\nERROR\r\n"), std::string::npos) << said;
  ASSERT_EQ(bench->Remote().Calls().size(), 1u);
  EXPECT_NE(bench->Remote().Calls()[0].code, 0);
  // The remote counts no page as received.
  EXPECT_EQ(bench->Remote().Calls()[0].pages, 0);
}

TEST_F(Class2Remote, ReversedReceiveOptionAndFbor) {
  const std::vector<TRasterBitmap> pages = {MakePage(9, 30)};
  const std::string file = (dir_ / "one.ofa").string();
  ASSERT_TRUE(WriteOfa(file, pages, false));
  // Reverses the bit order of each byte: 0x01 becomes 0x80, 0x06 becomes 0x60.
  auto reversed = [](Bytes b) {
    for (uint8_t& x : b) {
      uint8_t r = 0;
      for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((x >> i) & 1) << (7 - i)));
      x = r;
    }
    return b;
  };
  struct TCase {
    bool option;
    const char* setup;
    bool wantReversed;
  };
  // The option alone reverses Class 2 receive, +FBOR=1 turns it back off, the option does nothing
  // in Class 2.0, and +FBO=1 reverses in Class 2.0.
  for (const TCase& c : {TCase{false, "AT+FCLASS=2", false}, TCase{true, "AT+FCLASS=2", true},
                         TCase{true, "AT+FCLASS=2;+FBOR=1", false}, TCase{true, "AT+FCLASS=2.0", false},
                         TCase{false, "AT+FCLASS=2.0;+FBO=1", true}}) {
    SCOPED_TRACE(std::string(c.setup) + (c.option ? " with the option" : ""));
    TRemoteConfig remote;
    remote.storeDir = dir_.string();
    TModemBench bench({}, true, remote);
    bench.Modem().SetClass2ReversedReceive(c.option);
    bench.Command("ATE0");
    bench.Command(c.setup);
    // An empty string means the remote accepted the call request; it then rings this modem.
    ASSERT_EQ(bench.Remote().CallWith(file), "");
    ASSERT_TRUE(bench.RunUntil("RING", 10000));
    ASSERT_NE(bench.Command("ATA", 60000).find("OK"), std::string::npos);
    ASSERT_NE(bench.Command("AT+FDR", 60000).find("CONNECT"), std::string::npos);
    bench.Write("\x12");
    ASSERT_TRUE(bench.RunUntil("\r\nOK\r\n", 60000));
    const std::string out = bench.Take();
    Bytes data;
    // Unstuffs received bytes up to the DLE ETX that ends the page data.
    for (size_t i = 0; i < out.size() && !(out[i] == '\x10' && out[i + 1] == '\x03'); ++i) {
      data.push_back(static_cast<uint8_t>(out[i]));
      if (out[i] == '\x10') ++i;
    }
    // Undoing the expected reversal must give the original page; a wrong reversal flag breaks the
    // decode or the comparison.
    EXPECT_EQ(DecodePage(c.wantReversed ? reversed(data) : data).bits, pages[0].bits);
  }
}

TEST_F(Class2Remote, AbortWithFkAndFks) {
  for (const bool c20 : {false, true}) {
    auto bench = MakeBench("");
    bench->Command("ATE0");
    bench->Command(c20 ? "AT+FCLASS=2.0" : "AT+FCLASS=2");
    ASSERT_NE(bench->Command("ATD1", 60000).find("OK"), std::string::npos);
    // Aborting right after the dial gives hangup code 2, in each class's own format.
    EXPECT_EQ(bench->Command(c20 ? "AT+FKS" : "AT+FK", 10000),
              c20 ? "\r\n+FHS:02\r\n\r\nOK\r\n" : "\r\n+FHNG:2\r\n\r\nOK\r\n");
    bench->Run(3000);
    EXPECT_FALSE(bench->Line().Connected());
    ASSERT_EQ(bench->Remote().Calls().size(), 1u);
    // The remote records the aborted call with a nonzero code.
    EXPECT_NE(bench->Remote().Calls()[0].code, 0);
  }
}

TEST_F(Class2Remote, RemoteRefusesTheCall) {
  TRemoteConfig remote;
  remote.storeDir = dir_.string();
  remote.refuse = true;
  TModemBench bench({}, true, remote);
  const std::string said = SendPages(bench, false, {MakePage(1, 20)});
  EXPECT_NE(said.find("+FHNG:"), std::string::npos) << said;
  // Some hangup is reported, but not the normal-end code 0.
  EXPECT_EQ(said.find("+FHNG:0\r\n"), std::string::npos) << said;
  // A refused call stores no file.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// Receiving from the remote machine as a Class 2 / 2.0 DTE.
struct TReceiveCase {
  bool c20;
  const char* faults;
};

TEST_F(Class2Remote, ReceivesFromTheCallingRemote) {
  const std::vector<TRasterBitmap> pages = {MakePage(5, 40), MakePage(6, 30)};
  const std::string file = (dir_ / "send.ofa").string();
  // true writes the pages marked fine.
  ASSERT_TRUE(WriteOfa(file, pages, true));
  for (const TReceiveCase& c : {TReceiveCase{false, ""}, TReceiveCase{true, ""}, TReceiveCase{false, "badpage=2"}}) {
    SCOPED_TRACE(std::string(c.c20 ? "class 2.0 " : "class 2 ") + c.faults);
    TFaults f;
    std::string error;
    ASSERT_TRUE(ParseFaults(c.faults, f, error));
    TRemoteConfig remote;
    remote.storeDir = dir_.string();
    remote.stationId = "REMOTE";
    TModemBench bench(f, true, remote);
    bench.Command("ATE0");
    // +FCR=1 lets the modem receive.
    bench.Command(c.c20 ? "AT+FCLASS=2.0;+FNR=1,1,1,0;+FCR=1" : "AT+FCLASS=2;+FCR=1");
    ASSERT_EQ(bench.Remote().CallWith(file), "");
    ASSERT_TRUE(bench.RunUntil("RING", 10000));
    std::string said = bench.Command("ATA", 60000);
    // ATA reports the caller's ID and the session parameters it sent.
    if (c.c20) EXPECT_EQ(said, "\r\n+FCO\r\n\r\n+FTI:\"REMOTE\"\r\n\r\n+FCS:1,5,0,2,0,0,0,0\r\n\r\nOK\r\n");
    else EXPECT_EQ(said, "\r\n+FCON\r\n\r\n+FTSI:REMOTE\r\n\r\n+FDCS:1,5,0,2,0,0,0,0\r\n\r\nOK\r\n");
    std::vector<TRasterBitmap> got;
    // Up to four AT+FDR rounds collect the two pages, which leaves room for the resend of a
    // rejected page.
    for (int page = 1; page <= 4 && got.size() < pages.size(); ++page) {
      said = bench.Command("AT+FDR", 60000);
      if (said.find("+FDCS:") != std::string::npos || said.find("+FCS:") != std::string::npos) {
        // A retransmission after RTN starts with new session parameters.
      }
      ASSERT_NE(said.find("CONNECT"), std::string::npos) << said;
      bench.Take();
      bench.Write("\x12");  // DC2: ready for the data
      ASSERT_TRUE(bench.RunUntil("\r\nOK\r\n", 60000));
      const std::string out = bench.Take();
      const size_t end = out.find("\x10\x03");
      ASSERT_NE(end, std::string::npos);
      Bytes data;
      for (size_t i = 0; i < end; ++i) {
        data.push_back(static_cast<uint8_t>(out[i]));
        if (out[i] == '\x10') ++i;
      }
      const std::string reports = out.substr(end + 2);
      // With badpage=2 the second round is rejected and the remote sends that page again in the
      // next round.
      const bool bad = std::string(c.faults) == "badpage=2" && page == 2;
      const std::string pts = c.c20 ? (bad ? "+FPS:2," : "+FPS:1,") : (bad ? "+FPTS:2" : "+FPTS:1");
      EXPECT_NE(reports.find(pts), std::string::npos) << reports;
      // The last-page check counts only accepted pages, so a rejected last page still expects
      // +FET:2.
      const bool last = got.size() + 1 == pages.size();
      EXPECT_NE(reports.find(last ? "+FET:2" : "+FET:0"), std::string::npos) << reports;
      // A rejected page is not kept; its resend fills that slot.
      if (!bad) got.push_back(DecodePage(data));
    }
    EXPECT_EQ(ComparePages(got, pages), "");
    // After the last page, one more AT+FDR gives the hangup report with code 0.
    said = bench.Command("AT+FDR", 30000);
    EXPECT_EQ(said, c.c20 ? "\r\n+FHS:00\r\n\r\nOK\r\n" : "\r\n+FHNG:0\r\n\r\nOK\r\n");
    ASSERT_EQ(bench.Remote().Calls().size(), 1u);
    EXPECT_EQ(bench.Remote().Calls()[0].code, 0);
    EXPECT_EQ(bench.Remote().Calls()[0].pages, 2);
  }
}

}  // namespace
}  // namespace orv::emu::test
