/*
 * Writes one process-wide log that all of LineLog's static methods share: the file, the line time
 * and a buffer of bytes bound for the DTE. Each entry starts with the line time in seconds.
 * Nothing is written until Open succeeds, so Attach must follow Open.
 */
#include "line_log.h"

#include <spandsp.h>

#include <cstdio>

namespace orv::peer {
namespace {

// spandsp's message handler has no user pointer, so the log is one per process.
FILE* logFile = nullptr;
int64_t lineSamples = 0;
std::string toDte;

void Stamp() {
  // This turns 8 kHz samples into seconds, so 12000 samples prints as 1.500.
  std::fprintf(logFile, "%9.3f ", static_cast<double>(lineSamples) / 8000.0);
}

void SpanMessage(int /*level*/, const char* text) {
  if (logFile == nullptr) return;
  Stamp();
  std::fputs(text, logFile);
}

}  // namespace

bool LineLog::Open(const std::string& path) {
  if (path.empty()) return true;
  logFile = std::fopen(path.c_str(), "w");
  // Line buffering puts each entry in the file as soon as its newline is written.
  if (logFile != nullptr) std::setvbuf(logFile, nullptr, _IOLBF, 0);
  return logFile != nullptr;
}

void LineLog::Close() {
  if (logFile != nullptr) std::fclose(logFile);
  logFile = nullptr;
}

bool LineLog::Enabled() { return logFile != nullptr; }

void LineLog::SetLineSamples(int64_t samples) { lineSamples = samples; }

void LineLog::Attach(logging_state_t* logging, const char* tag) {
  if (logFile == nullptr || logging == nullptr) return;
  span_log_set_level(logging, SPAN_LOG_SHOW_TAG | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW);
  span_log_set_tag(logging, tag);
  span_log_set_message_handler(logging, SpanMessage);
}

void LineLog::Bytes(const char* direction, const char* data, int length) {
  if (logFile == nullptr || length <= 0) return;
  Stamp();
  std::fprintf(logFile, "%s %d bytes: ", direction, length);
  constexpr int kShown = 96;
  for (int i = 0; i < length && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c < 0x7F) std::fputc(c, logFile);
    else if (c == '\r') std::fputs("<CR>", logFile);
    else if (c == '\n') std::fputs("<LF>", logFile);
    else std::fprintf(logFile, "<%02X>", c);
  }
  // A trailing ... marks that bytes past the first 96 were left out.
  std::fputs(length > kShown ? " ...\n" : "\n", logFile);
}

void LineLog::ToDte(const char* data, int length) {
  // Without an open file nothing is buffered, so the string cannot grow.
  if (logFile != nullptr) toDte.append(data, static_cast<size_t>(length));
}

void LineLog::FlushToDte() {
  Bytes("<DTE", toDte.data(), static_cast<int>(toDte.size()));
  toDte.clear();
}

void LineLog::Note(const std::string& text) {
  if (logFile == nullptr) return;
  // Bytes already sent towards the DTE are logged before the note, which keeps the entries in
  // order.
  FlushToDte();
  Stamp();
  std::fprintf(logFile, "LINE %s\n", text.c_str());
}

}  // namespace orv::peer
