#include "far_end.h"

#include <spandsp.h>

#include <algorithm>

#include "line_log.h"

namespace orv::peer {
namespace {

// The DIS/DCS speed classes cannot name a single top speed: V.27ter covers
// 2400-4800, V.29 7200-9600 and V.17 7200-14400.
int ModemsUpTo(int maxBps) {
  int modems = T30_SUPPORT_V27TER;
  if (maxBps >= 7200) modems |= T30_SUPPORT_V29;
  if (maxBps >= 12000) modems |= T30_SUPPORT_V17;
  return modems;
}

void Configure(t30_state_t* t30, const FarEndSettings& s) {
  t30_set_tx_ident(t30, s.stationId.c_str());
  t30_set_supported_modems(t30, ModemsUpTo(s.maxBps));
  t30_set_ecm_capability(t30, s.ecm ? 1 : 0);
  // T.6 (MMR) goes with error correction only.
  int compressions = T30_SUPPORT_T4_1D_COMPRESSION;
  if (!s.oneDimensionalOnly) compressions |= T30_SUPPORT_T4_2D_COMPRESSION;
  if (!s.oneDimensionalOnly && s.ecm) compressions |= T30_SUPPORT_T6_COMPRESSION;
  t30_set_supported_compressions(t30, compressions);
  t30_set_supported_resolutions(t30, T30_SUPPORT_STANDARD_RESOLUTION | T30_SUPPORT_R8_RESOLUTION |
                                         (s.fineAllowed ? T30_SUPPORT_FINE_RESOLUTION : 0));
  // A4 length is not among spandsp's defaults.
  t30_set_supported_image_sizes(t30, T30_SUPPORT_215MM_WIDTH | T30_SUPPORT_UNLIMITED_LENGTH |
                                         T30_SUPPORT_A4_LENGTH | T30_SUPPORT_B4_LENGTH |
                                         T30_SUPPORT_US_LETTER_LENGTH | T30_SUPPORT_US_LEGAL_LENGTH);
  if (!s.rxFile.empty()) {
    t30_set_rx_file(t30, s.rxFile.c_str(), -1);
    // Received pages stay 1-D so they compare directly with MH pages.
    t30_set_rx_encoding(t30, T4_COMPRESSION_ITU_T4_1D);
  }
  if (!s.txFile.empty()) t30_set_tx_file(t30, s.txFile.c_str(), -1, -1);
}

}  // namespace

std::string ResolutionName(int yResolution) {
  if (yResolution >= T4_Y_RESOLUTION_SUPERFINE) return "superfine";
  if (yResolution >= T4_Y_RESOLUTION_FINE) return "fine";
  if (yResolution > 0) return "standard";
  return "none";
}

FarEnd::FarEnd(const FarEndSettings& settings) : settings_(settings) {
  fax_ = fax_init(nullptr, settings.callingParty ? 1 : 0);
  fax_set_transmit_on_idle(fax_, 1);
  t30_state_t* t30 = fax_get_t30_state(fax_);
  Configure(t30, settings);
  t30_set_phase_e_handler(t30, &FarEnd::OnPhaseE, this);
  t30_set_real_time_frame_handler(t30, &FarEnd::OnFrame, this);
  // spandsp keeps the tag pointers: they must live as long as the terminal.
  modemLogTag_ = settings_.logTag + "-MODEM";
  LineLog::Attach(t30_get_logging_state(t30), settings_.logTag.c_str());
  LineLog::Attach(fax_get_logging_state(fax_), modemLogTag_.c_str());
}

FarEnd::~FarEnd() { Release(); }

void FarEnd::Transmit(int16_t* out, int samples) {
  int made = fax_ != nullptr ? fax_tx(fax_, out, samples) : 0;
  std::fill(out + std::max(made, 0), out + samples, int16_t{0});
}

void FarEnd::Receive(int16_t* in, int samples) {
  if (fax_ != nullptr) fax_rx(fax_, in, samples);
}

void FarEnd::Terminate() {
  if (fax_ != nullptr && !result_.finished) t30_terminate(fax_get_t30_state(fax_));
}

void FarEnd::Release() {
  if (fax_ == nullptr) return;
  fax_free(fax_);
  fax_ = nullptr;
}

// Frames as they pass: address, control, control byte (its low bit is the
// sender's X bit).
void FarEnd::OnFrame(t30_state_t*, void* user, int incoming, const uint8_t* msg, int length) {
  auto* self = static_cast<FarEnd*>(user);
  if (length < 3) return;
  if (!incoming && (msg[2] & 0xFE) == T30_CFR) self->trainingConfirmed_ = true;
  if ((msg[2] & 0xFE) == T30_PPR) ++self->pprFrames_;
}

void FarEnd::OnPhaseE(t30_state_t* t30, void* user, int completionCode) {
  auto* self = static_cast<FarEnd*>(user);
  t30_stats_t stats{};
  t30_get_transfer_statistics(t30, &stats);
  FarEndResult& r = self->result_;
  r.finished = true;
  r.code = completionCode;
  r.status = t30_completion_code_to_str(completionCode);
  // A sender counts the pages confirmed, a receiver the pages it stored.
  r.pages = self->settings_.txFile.empty() ? stats.pages_rx : stats.pages_tx;
  r.bitRate = stats.bit_rate;
  r.yResolution = stats.y_resolution;
  r.ecm = stats.error_correcting_mode != 0;
  r.coding = stats.encoding == T4_COMPRESSION_ITU_T4_1D   ? "1d"
             : stats.encoding == T4_COMPRESSION_ITU_T4_2D ? "2d"
             : stats.encoding == T4_COMPRESSION_ITU_T6    ? "t6"
             : stats.encoding == T4_COMPRESSION_NONE      ? "none"
                                                          : "other";
  r.badRows = stats.bad_rows;
  const char* remote = t30_get_rx_ident(t30);
  r.remoteId = remote != nullptr ? remote : "";
  LineLog::Note(self->settings_.logTag + " phase E: " + std::to_string(completionCode) + " " +
                r.status);
}

}  // namespace orv::peer
