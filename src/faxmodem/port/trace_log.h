// File: faxmodem/port/trace_log.h
//
// The port's two in-memory records of what happened, each a ring that keeps
// the newest entries and is written to a text file (CR LF lines) on demand:
//   - the trace: every byte that passed the port, as (type, byte) with type
//     'T' transmit, 'R' receive, other letters for special entries;
//   - the dispatch log: the dispatcher's events (reads, writes, triggers,
//     thread starts and stops) with their data.
// Both follow the Tracing/Logging states: tlOn starts recording (resumes
// after tlPause), tlOff stops and drops the ring, tlDump writes the file
// anew and tlAppend appends to it (both then drop the ring and turn
// recording off), tlClear empties the ring and keeps recording, tlPause
// stops recording and keeps the ring.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum TTraceLogState { tlOff, tlOn, tlDump, tlAppend, tlClear, tlPause };

inline constexpr uint32_t kMaxTraceLogSize = 4000000;
inline constexpr uint32_t kDefaultTraceLogSize = 10000;

// The file a trace or log is written to: `name` itself when absolute, else
// `folder` + `name` (the folder ends in '/', or is empty for the working
// folder).
std::string TraceLogPath(const std::string& folder, const std::string& name);

// A ring of at most `capacity` entries, oldest dropped first.
template <typename T>
class TRing {
 public:
  void Reset(uint32_t capacity) {
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = capacity;
    head_ = 0;
  }
  void Push(const T& item) {
    if (capacity_ == 0) return;
    if (items_.size() < capacity_) {
      items_.push_back(item);
    } else {
      items_[head_] = item;
      head_ = (head_ + 1) % capacity_;
    }
  }
  std::vector<T> OldestFirst() const {
    std::vector<T> out(items_.begin() + head_, items_.end());
    out.insert(out.end(), items_.begin(), items_.begin() + head_);
    return out;
  }
  size_t Size() const { return items_.size(); }

 private:
  std::vector<T> items_;
  uint32_t capacity_ = 0;
  size_t head_ = 0;
};

struct TTraceEntry {
  char Type;  // 'T', 'R', or another letter for special entries
  uint8_t Byte;
};

// The trace file's text: one block per run of one type, runs separated by
// an empty line, lines wrapped before they would pass 78 columns.
std::string FormatTrace(const std::vector<TTraceEntry>& entries, bool hex);
// One byte as the trace writes it: the character itself when printable
// (from ' ', or from '!' with hex, up to '~'), else "[0D]" / "[13]".
std::string TraceByteText(uint8_t byte, bool hex);

// Writes `text` to `path`, anew or appended; 0 or the negated system error.
int WriteTextFile(const std::string& path, const std::string& text, bool append);

// A ring of entries that follows the Tracing/Logging states and dumps itself
// through `Format`.
template <typename T, std::string (*Format)(const std::vector<T>&, bool)>
class TRecorder {
 public:
  // Ring size in entries; above kMaxTraceLogSize gives -1002.
  int SetSize(uint32_t entries) {
    if (entries > kMaxTraceLogSize) return -1002;
    std::lock_guard lock(mutex_);
    size_ = entries;
    if (state_ != tlOff) ring_.Reset(size_);
    return 0;
  }
  uint32_t Size() const { return size_; }
  // Applies a state; dumping writes `path` (bytes as hex when `hex`).
  // Returns 0 or the negated system error of the file write.
  int SetState(TTraceLogState state, const std::string& path, bool hex) {
    std::lock_guard lock(mutex_);
    int result = 0;
    switch (state) {
      case tlOn:
        if (state_ != tlPause) ring_.Reset(size_);
        state_ = tlOn;
        break;
      case tlOff:
        ring_.Reset(0);
        state_ = tlOff;
        break;
      case tlDump:
      case tlAppend:
        if (state_ != tlOff) result = WriteTextFile(path, Format(ring_.OldestFirst(), hex), state == tlAppend);
        ring_.Reset(0);
        state_ = tlOff;
        break;
      case tlClear:
        if (state_ != tlOff) ring_.Reset(size_);
        break;
      case tlPause:
        if (state_ == tlOn) state_ = tlPause;
        break;
    }
    return result;
  }
  TTraceLogState State() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  bool Recording() const { return State() == tlOn; }
  void Add(T entry) {
    std::lock_guard lock(mutex_);
    if (state_ == tlOn) ring_.Push(std::move(entry));
  }
  std::vector<T> Entries() const {
    std::lock_guard lock(mutex_);
    return ring_.OldestFirst();
  }

 protected:
  mutable std::mutex mutex_;
  TRing<T> ring_;
  uint32_t size_ = kDefaultTraceLogSize;
  TTraceLogState state_ = tlOff;
};

class TTraceRecorder : public TRecorder<TTraceEntry, FormatTrace> {
 public:
  using TRecorder::Add;
  void Add(char type, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (state_ != tlOn) return;
    for (char c : bytes) ring_.Push({type, static_cast<uint8_t>(c)});
  }
};

// Dispatch log entry types (string table rows 15001 + type) and subtypes
// (rows 15101 + subtype).
enum TDispatchType : uint16_t {
  dtNone, dtDispatch, dtTrigger, dtError, dtThread, dtAlloc, dtDispose, dtHandler,
  dtTimer, dtStatus, dtData, dtModem, dtLine, dtOutput, dtFlow, dtPort, dtFax,
  dtProtocol, dtScript, dtUser
};
enum TDispatchSubType : uint16_t {
  dstNone, dstReadData, dstWriteData, dstModemStatus, dstLineStatus, dstAvail,
  dstDataTrigger, dstTimerTrigger, dstStatusTrigger, dstStart, dstStop, dstEvent,
  dstTimeout, dstWake, dstHandler, dstTimer, dstStatus, dstData, dstSetBaud,
  dstSetDTR, dstSetRTS, dstFlushIn, dstFlushOut, dstXOff, dstXOn, dstSuspend,
  dstRestore, dstDeviceGone, dstOther
};

// What the last column of a dispatch log row shows.
enum class TLogOther : uint8_t { None, Bytes, TriggerKind, ModemStatus };

struct TDispatchLogEntry {
  uint32_t TimeMs = 0;
  TDispatchType Type = dtNone;
  TDispatchSubType SubType = dstNone;
  uint32_t Data = 0;
  TLogOther OtherKind = TLogOther::None;
  uint32_t OtherValue = 0;  // trigger kind or modem status byte
  std::string Bytes;        // bytes read or written
};

// Modem status byte bits, as the dispatch log names them.
inline constexpr uint8_t kMsrDeltaCTS = 0x01, kMsrDeltaDSR = 0x02, kMsrTrailingRI = 0x04,
                         kMsrDeltaDCD = 0x08, kMsrCTS = 0x10, kMsrDSR = 0x20, kMsrRI = 0x40,
                         kMsrDCD = 0x80;

// "(DCTS DCD)" for the bits set in `status`.
std::string ModemStatusNames(uint8_t status);
// "(Not active)", "(Modem status)", ... for status trigger kinds 0..5.
std::string TriggerKindName(uint32_t kind);
// The whole dispatch log file text: header, column headings, one row each.
std::string FormatDispatchLog(const std::vector<TDispatchLogEntry>& entries, bool hex);

using TDispatchLogger = TRecorder<TDispatchLogEntry, FormatDispatchLog>;

}  // namespace orv
