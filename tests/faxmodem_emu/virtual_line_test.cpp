// The virtual fax line: the emulator started in-process on a
// pseudo-terminal with the remote machine storing into a folder, and the
// remote calling in.
#include "emulator/virtual_fax_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sys/stat.h>

#include "dte_scripts.h"
#include "emu_pages.h"

namespace orv::emu::test {
namespace {

class VirtualLine : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("orv-virtual-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(VirtualLine, StoresWhatItIsSentAndCallsIn) {
  std::string error;
  // Start returns null on failure and puts the reason in error, which the assertion prints.
  auto line = TVirtualFaxLine::Start((folder_ / "virtual-line").string(), error, 10);
  ASSERT_NE(line, nullptr) << error;
  struct stat st {};
  // The device must exist as a character device, a pseudo-terminal the DTE opens the way it would
  // open a serial port.
  ASSERT_EQ(stat(line->DevicePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  TPtyDte dte;
  ASSERT_TRUE(dte.Open(line->DevicePath()));
  const std::vector<TRasterBitmap> pages = {MakePage(1, 80), MakePage(2, 60)};
  const TScriptResult sent = SendFax(dte, TDteClass::Class1, pages, "ME");
  ASSERT_TRUE(sent.ok) << sent.failure;
  EXPECT_EQ(sent.remoteId, "Virtual fax line");
  // The fax is stored some time after SendFax returns, so this polls up to 100 times at 50 ms
  // (about five seconds) before the count is checked.
  for (int i = 0; i < 100 && line->FaxesStored() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(line->FaxesStored(), 1);
  // The first fax stored is expected as fax0001.ofa inside the folder handed to Start.
  const std::string stored = (folder_ / "virtual-line" / "fax0001.ofa").string();
  EXPECT_EQ(ComparePages(ReadOfaPages(stored), pages), "");

  // Told to call in, the remote machine sends a file to the DTE.
  EXPECT_NE(line->CallIn((folder_ / "missing.ofa").string()), "");
  // ReceiveFax has to be running while CallIn places the call, so it starts on its own thread
  // first and get() waits for it afterwards. The receiving side uses Class20 and the sending side
  // used Class1, so both classes are exercised.
  auto receiver = std::async(std::launch::async, [&] { return ReceiveFax(dte, TDteClass::Class20, "ME"); });
  ASSERT_EQ(line->CallIn(stored), "");
  const TScriptResult got = receiver.get();
  ASSERT_TRUE(got.ok) << got.failure;
  EXPECT_EQ(ComparePages(got.pages, pages), "");
  line->Stop();
}

// The one-call form returns only the device path, empty on failure, and creates the storage folder
// it was given.
TEST_F(VirtualLine, SimpleStartGivesADevice) {
  const std::string path = StartVirtualFaxLine((folder_ / "virtual-line").string());
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "virtual-line"));
}

}  // namespace
}  // namespace orv::emu::test
