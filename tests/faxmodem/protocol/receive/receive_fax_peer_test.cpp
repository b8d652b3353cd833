// The receiver against spandsp's Class 1 modem and fax terminal (the peer fax
// line in call mode, which rings and sends a TIFF-F file), in real time: the
// far end must finish with T.30 code 0 and the stored OFA file must hold
// every page pixel for pixel. The receiver offers two-dimensional coding, so
// the far end sends MR (stored as MH); with the offer switched off it sends
// MH. With error correction offered the far end uses it and sends T.6 (MMR),
// or MH when it codes one-dimensionally only; with data damaged on the way
// to the receiver it has to send frames again (PPR) and the pages still
// arrive whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "faximage/ofa_file.h"
#include "faxmodem/session/receive_fax.h"
#include "peer/fax_pages.h"
#include "peer/faxline_run.h"
#include "peer/temp_dir.h"

namespace orv::peer {
namespace {

// Collects decoded rows into a FaxBitmap.
class TBitmapSink : public TRowSink {
 public:
  explicit TBitmapSink(FaxBitmap& page) : page_(page) {}
  bool PutRow(std::span<const uint8_t> row) override {
    const size_t bytes = static_cast<size_t>(page_.RowBytes());
    page_.bits.insert(page_.bits.end(), row.begin(), row.begin() + std::min(bytes, row.size()));
    page_.bits.resize(static_cast<size_t>(page_.height + 1) * bytes);
    ++page_.height;
    return true;
  }

 private:
  FaxBitmap& page_;
};

std::vector<FaxBitmap> ReadOfa(const std::string& path) {
  std::vector<FaxBitmap> pages;
  TOfaReader reader;
  if (reader.Open(path) != 0) return pages;
  for (int n = 1; n <= reader.Header().pageCount; ++n) {
    TOfaPageHeader header;
    if (reader.LocatePage(n, &header) != 0) break;
    FaxBitmap page(kFaxWidth, 0, header.Fine());
    TBitmapSink sink(page);
    if (reader.DecodePage(n, sink) != 0) break;
    pages.push_back(page);
  }
  return pages;
}

struct TPeerCase {
  const char* Name;
  int Bps;
  std::vector<bool> Fine;
  const char* OwnName = nullptr;  // the name OnFaxName gives, when set
  bool OneDim = false;            // two-dimensional coding switched off
  bool Ecm = false;               // the receiver offers error correction
  bool FarOneDim = false;         // the far end codes one-dimensionally only (--1d-only)
  int Corrupt = 0;                // bytes damaged each way in the first page's carrier (--corrupt)
  // The coding on the line the far end reports.
  std::string Coding() const { return Ecm ? (FarOneDim ? "1d" : "t6") : OneDim ? "1d" : "2d"; }
};

class ReceiveFaxFromSpandsp : public ::testing::TestWithParam<TPeerCase> {};

TEST_P(ReceiveFaxFromSpandsp, PagesArrivePixelIdenticalAndTheFarEndReportsSuccess) {
  TempDir dir;
  const std::vector<FaxBitmap> pages = MakeTestPages(GetParam().Fine);
  std::string error;
  ASSERT_TRUE(WriteTiffF(dir.File("send.tif"), pages, error)) << error;
  std::filesystem::create_directories(dir.File("in"));

  std::vector<std::string> args = {"call", "--tx", dir.File("send.tif"), "--max-bps", std::to_string(GetParam().Bps),
                                   "--log", dir.File("line.log"), "--timeout", "240"};
  if (GetParam().FarOneDim) args.emplace_back("--1d-only");
  if (GetParam().Corrupt > 0) {
    args.emplace_back("--corrupt");
    args.push_back(std::to_string(GetParam().Corrupt));
  }
  FaxlineRun line;
  ASSERT_TRUE(line.Start(args, dir.File("faxline.err"), error)) << error;

  TEventLoop loop;
  TFxComPort port;
  TFxReceiveFax fax(&loop);
  fax.SetComPort(&port);
  port.SetDevicePath(line.Device());
  port.SetPromptForPort(false);
  port.SetOpen(true);
  fax.SetFaxClass(fcClass1);
  fax.SetDesiredBPS(14400);
  fax.SetDesiredTwoDim(!GetParam().OneDim);
  fax.SetDesiredECM(GetParam().Ecm);
  fax.SetStationID("ORVELLE RX");
  fax.SetOneFax(true);
  fax.SetDestinationDir(dir.File("in"));
  std::vector<TFaxLogCode> logs;
  std::string file;
  fax.OnFaxLog = [&](TFxCustomAbstractFax&, TFaxLogCode code) {
    logs.push_back(code);
    if (code == LogReceiveStart) file = fax.FaxFile();
  };
  if (GetParam().OwnName)
    fax.OnFaxName = [&](TFxCustomReceiveFax&, std::string& name) { name = dir.File(GetParam().OwnName); };
  int acceptQueries = 0;
  fax.OnFaxAccept = [&](TFxCustomReceiveFax& f, bool& accept) {
    ++acceptQueries;
    EXPECT_EQ(f.RemoteStationId(), "+1 555 0100");  // known when the call is offered
    accept = true;
  };
  bool finished = false;
  int code = 1;
  fax.OnFaxFinish = [&](TFxCustomAbstractFax&, int c) {
    finished = true;
    code = c;
  };
  fax.BeginReceive();
  ASSERT_TRUE(loop.RunUntil([&] { return finished; }, 240000));
  port.SetOpen(false);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(logs, (std::vector<TFaxLogCode>{LogReceiveStart, LogReceiveOk}));
  EXPECT_EQ(file, GetParam().OwnName ? dir.File(GetParam().OwnName) : dir.File("in") + "/FAX0001.OFA");
  EXPECT_EQ(acceptQueries, 1);
  EXPECT_EQ(fax.FaxFile(), "");  // cleared after LogReceiveOk
  EXPECT_EQ(fax.RemoteStationId(), "+1 555 0100");
  EXPECT_EQ(fax.SessionSpeed(), GetParam().Bps);
  const std::string coding = GetParam().Coding();
  EXPECT_EQ(fax.SessionTwoDim(), coding == "t6" ? 2 : coding == "2d" ? 1 : 0);
  EXPECT_EQ(fax.SessionErrorCorrection(), GetParam().Ecm ? 1 : 0);

  std::map<std::string, std::string> result;
  int status = -1;
  ASSERT_TRUE(line.Finish(30, result, status, error)) << error;
  EXPECT_EQ(result["code"], "0") << result["status"];
  EXPECT_EQ(result["pages"], std::to_string(pages.size()));
  EXPECT_EQ(result["coding"], coding);
  EXPECT_EQ(result["ecm"], GetParam().Ecm ? "1" : "0");
  if (GetParam().Corrupt > 0) {
    EXPECT_GE(std::atoi(result["damaged_to_dte"].c_str()), 1) << "nothing was damaged";
    EXPECT_GE(std::atoi(result["ppr"].c_str()), 1) << "no frame was asked for again";
  }
  // CSI carries the id padded to 20 characters.
  EXPECT_EQ(result["remote_id"].substr(0, result["remote_id"].find_last_not_of(' ') + 1), "ORVELLE RX");
  EXPECT_EQ(ComparePages(ReadOfa(file), pages), "");
}

INSTANTIATE_TEST_SUITE_P(Calls, ReceiveFaxFromSpandsp,
                         ::testing::Values(TPeerCase{"OnePageStandard9600OneDimensional", 9600, {false}, nullptr, true},
                                           TPeerCase{"ThreePagesFine14400", 14400, {true, true, true}},
                                           TPeerCase{"OnePageFine9600NamedByOnFaxName", 9600, {true}, "mine.ofa"},
                                           TPeerCase{"ThreePagesStandard14400", 14400, {false, false, false}},
                                           TPeerCase{"TwoPagesFine14400EcmMmr", 14400, {true, true}, nullptr, false, true},
                                           TPeerCase{"OnePageStandard9600EcmOneDimensional", 9600, {false}, nullptr,
                                                     false, true, true},
                                           TPeerCase{"TwoPagesStandard14400EcmDamagedFramesSentAgain", 14400,
                                                     {false, false}, nullptr, false, true, false, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orv::peer
