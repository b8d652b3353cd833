// The sender against spandsp's Class 1 modem and fax terminal (the peer fax
// line in answer mode), in real time: the far end must finish with T.30
// code 0 and hold every page pixel for pixel, under the 8 blank scan lines
// every page starts with. The far end offers two-dimensional coding, so the
// pages go MR (K = 2 standard, 4 fine, transcoded from the stored MH lines)
// and the far end must report MR and no damaged row; one far end offers
// 1-D only and gets MH. With error correction the far end takes T.6 (MMR)
// or, offering 1-D only, MH in frames; damaged page bytes between the sender
// and the modem must be mended by PPR and the frame sent again. And a far
// end that hangs up in the first page: the modem says NO CARRIER and the
// sender gives up at once.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"
#include "faxmodem/session/send_fax.h"
#include "peer/fax_pages.h"
#include "peer/faxline_run.h"
#include "peer/temp_dir.h"

namespace orv::peer {
namespace {

constexpr int kBlankRowsOnTop = 8;

// Codes the bitmaps into an OFA file of line records.
void WriteOfa(const std::string& path, const std::vector<FaxBitmap>& pages) {
  TOfaWriter writer;
  ASSERT_EQ(writer.Create(path), 0);
  uint8_t coded[kMaxCodedLineBytes];
  for (const auto& page : pages) {
    ASSERT_EQ(writer.StartPage(static_cast<uint16_t>((page.fine ? pfFine : 0) | pfLineRecords)), 0);
    for (int y = 0; y < page.height; ++y) {
      const size_t n = CodeRasterLine(std::span<const uint8_t>(page.Row(y), static_cast<size_t>(page.RowBytes())),
                                      TCodeLineOptions{}, coded);
      ASSERT_EQ(writer.WriteLineRecord(std::span<const uint8_t>(coded, n)), 0);
    }
    ASSERT_EQ(writer.EndPage(), 0);
  }
  ASSERT_EQ(writer.Finish("ORVELLE"), 0);
}

struct TPeerCase {
  const char* Name;
  int Bps;
  std::vector<bool> Fine;
  bool OneDimFarEnd = false;  // the far end offers 1-D coding only
  bool Ecm = false;           // error correction wanted (the far end offers it)
  int Corrupt = 0;            // page bytes damaged on the way to the modem
};

class SendFaxToSpandsp : public ::testing::TestWithParam<TPeerCase> {};

TEST_P(SendFaxToSpandsp, PagesArriveCompleteAndPixelIdentical) {
  TempDir dir;
  const std::vector<FaxBitmap> pages = MakeTestPages(GetParam().Fine);
  WriteOfa(dir.File("fax.ofa"), pages);

  FaxlineRun line;
  std::string error;
  std::vector<std::string> lineArgs = {"answer", "--rx", dir.File("received.tif"), "--log", dir.File("line.log"),
                                       "--timeout", "240"};
  if (GetParam().OneDimFarEnd) lineArgs.push_back("--1d-only");
  if (GetParam().Corrupt > 0) {
    lineArgs.push_back("--corrupt");
    lineArgs.push_back(std::to_string(GetParam().Corrupt));
  }
  ASSERT_TRUE(line.Start(lineArgs, dir.File("faxline.err"), error)) << error;

  TEventLoop loop;
  TFxComPort port;
  TFxSendFax fax(&loop);
  fax.SetComPort(&port);
  port.SetDevicePath(line.Device());
  port.SetPromptForPort(false);
  port.SetOpen(true);
  fax.SetFaxClass(fcClass1);
  fax.SetDesiredBPS(GetParam().Bps);
  fax.SetDesiredECM(GetParam().Ecm);
  fax.SetStationID("12345");
  fax.PhoneNumber = "5550100";
  fax.SetFaxFile(dir.File("fax.ofa"));
  bool finished = false;
  int code = 1;
  fax.OnFaxFinish = [&](TFxCustomAbstractFax&, int c) {
    finished = true;
    code = c;
  };
  fax.BeginTransmit();
  ASSERT_TRUE(loop.RunUntil([&] { return finished; }, 240000));
  port.SetOpen(false);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fax.SessionSpeed(), GetParam().Bps);
  const int coding = GetParam().OneDimFarEnd ? 0 : GetParam().Ecm ? 2 : 1;
  EXPECT_EQ(fax.SessionTwoDim(), coding);
  EXPECT_EQ(fax.SessionErrorCorrection(), GetParam().Ecm ? 1 : 0);

  std::map<std::string, std::string> result;
  int status = -1;
  ASSERT_TRUE(line.Finish(30, result, status, error)) << error;
  EXPECT_EQ(result["code"], "0") << result["status"];
  EXPECT_EQ(result["pages"], std::to_string(pages.size()));
  EXPECT_EQ(result["bit_rate"], std::to_string(GetParam().Bps));
  EXPECT_EQ(result["coding"], std::vector<std::string>({"1d", "2d", "t6"})[static_cast<size_t>(coding)]);
  EXPECT_EQ(result["ecm"], GetParam().Ecm ? "1" : "0");
  EXPECT_EQ(result["bad_rows"], "0");
  if (GetParam().Corrupt > 0) {
    EXPECT_EQ(result["damaged_to_modem"], std::to_string(GetParam().Corrupt));
    EXPECT_GE(std::stoi(result["ppr"]), 1) << "the damaged frames were asked for again";
  }

  std::vector<FaxBitmap> got, want;
  ASSERT_TRUE(ReadTiffPages(dir.File("received.tif"), got, error)) << error;
  for (const auto& page : pages) want.push_back(WithTopRows(page, kBlankRowsOnTop));
  EXPECT_EQ(ComparePages(got, want), "");
}

// The far end hangs up 2 s of line time into the first page's data. The
// sender ends with -8069 within 5 s of line time (the harness measures from
// the hang-up to the port's closing, which follows the end at once), and the
// modem answers AT afterwards.
TEST(SendFaxToSpandspHangup, FarEndHangsUpInThePage) {
  TempDir dir;
  WriteOfa(dir.File("fax.ofa"), MakeTestPages({true, true, true}));
  FaxlineRun line;
  std::string error;
  ASSERT_TRUE(line.Start({"answer", "--rx", dir.File("received.tif"), "--log", dir.File("line.log"), "--max-bps",
                          "9600", "--hangup-after", "2", "--timeout", "120"},
                         dir.File("faxline.err"), error))
      << error;
  TEventLoop loop;
  TFxComPort port;
  TFxSendFax fax(&loop);
  fax.SetComPort(&port);
  port.SetDevicePath(line.Device());
  port.SetPromptForPort(false);
  port.SetOpen(true);
  fax.SetFaxClass(fcClass1);
  fax.SetDesiredBPS(9600);
  fax.PhoneNumber = "5550100";
  fax.SetFaxFile(dir.File("fax.ofa"));
  bool finished = false;
  int code = 1;
  fax.OnFaxFinish = [&](TFxCustomAbstractFax&, int c) {
    finished = true;
    code = c;
  };
  fax.BeginTransmit();
  ASSERT_TRUE(loop.RunUntil([&] { return finished; }, 120000));
  EXPECT_EQ(code, ecFaxSessionError);
  port.Dispatcher().FlushInBuffer();
  port.QueueText("AT\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  port.SetOpen(false);

  std::map<std::string, std::string> result;
  int status = -1;
  ASSERT_TRUE(line.Finish(30, result, status, error)) << error;
  EXPECT_EQ(result["pages"], "0") << "the hang-up came after the first page";
  ASSERT_TRUE(result.count("hangup_time")) << "the far end did not hang up";
  const double endSeconds = std::stod(result["dte_closed_time"]) - std::stod(result["hangup_time"]);
  RecordProperty("hangup_to_end_ms", static_cast<int>(endSeconds * 1000));
  EXPECT_GE(endSeconds, 0);
  EXPECT_LE(endSeconds, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Calls, SendFaxToSpandsp,
                         ::testing::Values(TPeerCase{"OnePageStandard9600OneDimensionalFarEnd", 9600, {false}, true},
                                           TPeerCase{"OnePageFine14400", 14400, {true}},
                                           TPeerCase{"ThreePagesStandard14400", 14400, {false, false, false}},
                                           TPeerCase{"ThreePagesFine14400", 14400, {true, true, true}},
                                           TPeerCase{"ThreePagesMixed9600", 9600, {false, true, false}},
                                           TPeerCase{"OnePageFine14400EcmT6DamagedFrame", 14400, {true}, false, true, 1},
                                           TPeerCase{"OnePageStandard9600EcmOneDimensionalFarEnd", 9600, {false}, true,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orv::peer
