// The far end of the line: a spandsp T.30 fax terminal with its own V.21,
// V.27ter, V.29 and V.17 modems, exchanging 8 kHz audio with the emulated
// modem (or, for the baseline, with a second far end).
#pragma once

#include <cstdint>
#include <string>

struct fax_state_s;
struct t30_state_s;

namespace orv::peer {

struct FarEndSettings {
  bool callingParty = false;
  std::string stationId;
  int maxBps = 14400;
  bool fineAllowed = true;
  bool ecm = true;
  bool oneDimensionalOnly = false;  // no 2-D T.4 coding offered or used
  std::string rxFile;  // received pages go here (1-D MH coded TIFF-F)
  std::string txFile;  // pages to send
  std::string logTag;  // tag of this terminal's lines in the log
};

struct FarEndResult {
  bool finished = false;  // the T.30 session reached phase E
  int code = -1;          // T.30 completion code, 0 = OK
  std::string status;
  int pages = 0;
  int bitRate = 0;
  int yResolution = 0;  // pixels per metre
  bool ecm = false;
  std::string coding = "none";  // page coding used: "1d" (MH), "2d" (MR), "t6" (MMR)
  int badRows = 0;              // rows a receiver found damaged
  std::string remoteId;
};

class FarEnd {
 public:
  explicit FarEnd(const FarEndSettings& settings);
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;
  ~FarEnd();

  // One block of line audio each way: fills `out` (silence when idle) and
  // takes `in`.
  void Transmit(int16_t* out, int samples);
  void Receive(int16_t* in, int samples);
  // Ends the call from outside (the line dropped); phase E reports it.
  void Terminate();
  // Closes the files; the result is final afterwards.
  void Release();

  const FarEndResult& Result() const { return result_; }
  // A receiver has sent CFR: the page data follows.
  bool TrainingConfirmed() const { return trainingConfirmed_; }
  // PPR frames sent or received: error correction repeating frames.
  int PprFrames() const { return pprFrames_; }

 private:
  static void OnPhaseE(t30_state_s* t30, void* user, int completionCode);
  static void OnFrame(t30_state_s* t30, void* user, int incoming, const uint8_t* msg, int length);

  fax_state_s* fax_ = nullptr;
  FarEndSettings settings_;
  std::string modemLogTag_;
  FarEndResult result_;
  bool trainingConfirmed_ = false;
  int pprFrames_ = 0;
};

// "standard", "fine" or "superfine" for a T.30 vertical resolution in pixels
// per metre.
std::string ResolutionName(int yResolution);

}  // namespace orv::peer
