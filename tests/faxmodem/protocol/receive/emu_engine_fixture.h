// What the tests of Orvelle's engines on the emulated line share: a scratch
// folder for the case (with "in" for received files), the engine set up on
// the rig (14400 bps, station id, stepping and state trace), and on failure
// the last states and the end of the emulator's log in the report.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/fault_script.h"
#include "faxmodem/protocol/receive_engine.h"
#include "faxmodem/protocol/send_engine.h"
#include "receive_rig.h"

namespace orv::test {

class TEmuEngineFixture {
 protected:
  // The case's folder: <temp>/<prefix>-<pid>-<name>, emptied.
  void MakeFolder(const std::string& prefix, const std::string& name) {
    folder = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "in");
  }
  // Reports the last 30 states and the end of the emulator's log when the
  // test failed; removes the rig and the folder.
  void EndTest(bool failed, size_t logTail = 4000) {
    if (failed && rig) {
      std::string states;
      for (size_t i = trace.size() > 30 ? trace.size() - 30 : 0; i < trace.size(); ++i) states += trace[i] + "\n";
      ADD_FAILURE() << "states:\n" << states << "emulator:\n"
                    << rig->EmuLog.substr(rig->EmuLog.size() > logTail ? rig->EmuLog.size() - logTail : 0);
    }
    rig.reset();
    std::filesystem::remove_all(folder);
  }
  // The rig with the faults of `faultText` and a remote machine that stores
  // in the case's folder (no PBM files); `remote` may set more.
  void MakeRig(const std::string& faultText, emu::TRemoteConfig remote = {}) {
    emu::TFaults faults;
    std::string error;
    ASSERT_TRUE(emu::ParseFaults(faultText, faults, error)) << error;
    remote.storeDir = (folder / "store").string();
    remote.writePbm = false;
    rig = std::make_unique<TEmuReceiveRig>(faults, remote);
  }
  // The engine sends; true once it finished and the remote has the call.
  void RunSender(TFaxSendEngine& sender, const TSenderNotifier& tx) {
    ASSERT_EQ(sender.Start(), 0);
    ASSERT_TRUE(rig->RunUntil([&] { return tx.Finished && !rig->Remote->Calls().empty(); }));
  }
  // The engine waits (one fax), the remote calls with `fax`, until the engine
  // finished and the remote has the call.
  void RunReceiver(TFaxReceiveEngine& receiver, const TReceiveNotifier& rx, const std::string& fax) {
    receiver.OneFax = true;
    ASSERT_EQ(receiver.Start(), 0);
    ASSERT_TRUE(rig->RunUntil([&] { return receiver.State() == rfWaiting; }, 3000));
    ASSERT_EQ(rig->Remote->CallWith(fax), "");
    ASSERT_TRUE(rig->RunUntil([&] { return rx.Finished && !rig->Remote->Calls().empty(); }));
  }
  template <class Engine>
  void Configure(Engine& engine, uint8_t faxClass) {
    engine.FaxClass = faxClass;
    engine.DesiredBps = 14400;
    engine.StationId = "ORVELLE";
    engine.Idle = [this] { rig->Step(); };
    engine.TraceState = [this](const std::string& t) { trace.push_back(t); };
  }

  std::filesystem::path folder;
  std::unique_ptr<TEmuReceiveRig> rig;
  std::vector<std::string> trace;
};

}  // namespace orv::test
