/*
 * Runs an emulated fax modem session, with a remote fax machine, on a background thread. The
 * remote stores received faxes in the store folder. CallIn only queues one pending call and its
 * fault list under the mutex. The thread hands the call to the remote once the remote and the line
 * are both free, then steps the session with RunOnce on every pass. Stop sets the atomic flag and
 * joins the thread, and the destructor calls Stop. FaxesStored counts the stored files.
 */
#include "emulator/virtual_fax_line.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <utility>

#include "faximage/ofa_file.h"
#include <thread>

#include "emulator/emu_session.h"
#include "emulator/fault_script.h"

namespace orv::emu {

// State shared by the caller's thread and the line's thread: pendingCall and pendingFaults are
// read and written only under mutex, and stop is polled once per loop pass.
struct TVirtualFaxLine::TImpl {
  std::unique_ptr<TEmuSession> session;
  std::string storeFolder;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  // Empty means no call is waiting; while it is set, CallIn refuses another call.
  std::string pendingCall;
  TFaults pendingFaults;
  std::thread thread;
};

TVirtualFaxLine::~TVirtualFaxLine() { Stop(); }

std::unique_ptr<TVirtualFaxLine> TVirtualFaxLine::Start(const std::string& storeFolder, std::string& error,
                                                        double timeScale) {
  auto line = std::unique_ptr<TVirtualFaxLine>(new TVirtualFaxLine);
  line->impl_ = std::make_unique<TImpl>();
  TImpl& impl = *line->impl_;
  impl.storeFolder = storeFolder;
  std::error_code ec;
  std::filesystem::create_directories(storeFolder, ec);
  TSessionOptions options;
  options.timeScale = timeScale;
  impl.session = std::make_unique<TEmuSession>(options);
  TRemoteConfig remote;
  remote.storeDir = storeFolder;
  remote.stationId = "Virtual fax line";
  // An empty result means the remote started; otherwise returning null destroys the line, whose
  // Stop finds no joinable thread yet.
  error = impl.session->StartRemote("", remote);
  if (!error.empty()) return nullptr;
  // Capturing impl by reference holds because impl lives in the line's impl_ until Stop joins this
  // thread.
  impl.thread = std::thread([&impl] {
    // Keeps the busy message to one per waiting call; it is reset once that call is placed.
    bool waitLogged = false;
    while (!impl.stop.load()) {
      // A call asked for while the remote machine or the line is still
      // ending the last one (the hang-up comes a moment after the fax is
      // stored) waits until both are free: dropped, the DTE would wait for
      // rings that never come.
      std::string call;
      {
        std::lock_guard<std::mutex> lock(impl.mutex);
        // Both checks are made under the same lock that guards pendingCall, so a call is taken
        // only when it can be placed at once.
        const bool free = !impl.session->Remote()->Busy() && impl.session->Line().Idle();
        if (!impl.pendingCall.empty() && free) {
          call.swap(impl.pendingCall);
          // Each call has its own faults: none unless this call asked.
          impl.session->Line().Faults() = std::exchange(impl.pendingFaults, TFaults{});
        } else if (!impl.pendingCall.empty() && !std::exchange(waitLogged, true))
          impl.session->Log("virtual line: the remote machine is busy, the call waits");
      }
      if (!call.empty()) {
        waitLogged = false;
        // Placed outside the lock, so CallIn can queue the next call meanwhile; that call then
        // waits until the line is free again.
        const std::string error = impl.session->Remote()->CallWith(call);
        if (!error.empty()) impl.session->Log("virtual line: " + error);
      }
      // Runs on every pass, with or without a call, so the emulated modem and remote keep
      // progressing while a call waits.
      impl.session->RunOnce(5);
    }
  });
  return line;
}

const std::string& TVirtualFaxLine::DevicePath() const { return impl_->session->SlavePath(0); }

// The file and the fault list are checked before the lock is taken, so a bad request leaves any
// pending call untouched.
std::string TVirtualFaxLine::CallIn(const std::string& ofaFile, const std::string& faults) {
  // The line's own thread places the call.
  if (!TOfaReader::IsOfaFile(ofaFile)) return ofaFile + " is not an OFA fax file";
  TFaults parsed;
  std::string error;
  if (!ParseFaults(faults, parsed, error)) return error;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->pendingCall.empty()) return "the virtual line is busy";
  impl_->pendingCall = ofaFile;
  impl_->pendingFaults = parsed;
  return {};
}

// Only the ".ofa" extension, compared case-sensitively, is counted. With the error_code form, a
// missing or unreadable folder gives 0 instead of throwing.
int TVirtualFaxLine::FaxesStored() const {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(impl_->storeFolder, ec))
    if (entry.path().extension() == ".ofa") ++count;
  return count;
}

// Safe to repeat: a second call finds the thread already joined and not joinable.
void TVirtualFaxLine::Stop() {
  if (!impl_) return;
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string StartVirtualFaxLine(const std::string& storeFolder) {
  // The static keeps the line alive until the program ends. A second call destroys, and so stops,
  // the previous line; a failed start returns "".
  static std::unique_ptr<TVirtualFaxLine> line;
  std::string error;
  line = TVirtualFaxLine::Start(storeFolder, error);
  return line ? line->DevicePath() : std::string();
}

}  // namespace orv::emu
