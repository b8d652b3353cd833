// Helpers shared by the fax image tests: bit streams written the way the
// standard prints codes, sinks that collect rows, and page coding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "faximage/raster.h"
#include "faximage/t4_coder.h"
#include "faximage/t4_decoder.h"
#include "faximage/t4_reference_decoder.h"
#include "faximage/t4_tables.h"

namespace orv::test {

using Bytes = std::vector<uint8_t>;

// Builds a packed bit stream (first bit into bit 0) from codes written as
// the standard prints them, e.g. Bits().Add("000000000001").
class TBitStream {
 public:
  TBitStream& Add(std::string_view bits) {
    for (char c : bits) {
      if (c != '0' && c != '1') continue;  // spaces allowed for reading
      if (count_ % 8 == 0) bytes_.push_back(0);
      if (c == '1') bytes_.back() |= static_cast<uint8_t>(1u << (count_ % 8));
      ++count_;
    }
    return *this;
  }
  TBitStream& Code(TT4Code code) {
    std::string s;
    for (int i = code.length - 1; i >= 0; --i) s += ((code.bits >> i) & 1) ? '1' : '0';
    return Add(s);
  }
  TBitStream& Eol() { return Code(kT4Eol); }
  // A run of one colour: make-up codes as needed, then the terminating code.
  TBitStream& Run(TFaxColour colour, int run) {
    while (run > kT4MaxMakeUp) {
      Code(T4MakeUpCode(colour, kT4MaxMakeUp));
      run -= kT4MaxMakeUp;
    }
    if (run >= 64) Code(T4MakeUpCode(colour, run - run % 64));
    return Code(T4TerminatingCode(colour, run % 64));
  }
  TBitStream& White(int run) { return Run(TFaxColour::White, run); }
  TBitStream& Black(int run) { return Run(TFaxColour::Black, run); }
  TBitStream& AlignByte() {
    count_ = (count_ + 7) / 8 * 8;
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  size_t bitCount() const { return count_; }

 private:
  Bytes bytes_;
  size_t count_ = 0;
};

struct TCollectSink : TRowSink {
  std::vector<Bytes> rows;
  int stopAfter = -1;  // rows after which PutRow answers false
  bool PutRow(std::span<const uint8_t> row) override {
    rows.emplace_back(row.begin(), row.end());
    return stopAfter < 0 || static_cast<int>(rows.size()) < stopAfter;
  }
};

struct TDecoded {
  std::vector<Bytes> rows;
  TT4DecodeStats stats;
  bool ended = false;
  bool operator==(const TDecoded&) const = default;
};

// Decodes with the fast decoder, feeding pieces of the given sizes in turn
// (all at once when empty).
inline TDecoded DecodeFast(std::span<const uint8_t> data, std::span<const size_t> pieces = {}) {
  TCollectSink sink;
  TT4Decoder decoder(sink);
  TDecoded out;
  size_t at = 0, i = 0;
  while (at < data.size()) {
    size_t n = pieces.empty() ? data.size() : pieces[i++ % pieces.size()];
    n = std::min(n, data.size() - at);
    out.ended = decoder.Feed(data.subspan(at, n));
    at += n;
  }
  out.rows = std::move(sink.rows);
  out.stats = decoder.Stats();
  return out;
}

inline TDecoded DecodeReference(std::span<const uint8_t> data) {
  TCollectSink sink;
  TT4ReferenceDecoder decoder(sink);
  TDecoded out;
  out.ended = decoder.Feed(data);
  out.rows = std::move(sink.rows);
  out.stats = decoder.Stats();
  return out;
}

// The rows of a bitmap coded line by line, each in coded-line form, joined
// into one stream and closed with the end-of-page sequence.
inline Bytes CodePageStream(const TRasterBitmap& page) {
  Bytes stream;
  uint8_t coded[kMaxCodedLineBytes];
  TCodeLineOptions options;
  options.width = page.width;
  for (int y = 0; y < page.height; ++y) {
    const size_t n = CodeRasterLine(page.Row(y), options, coded);
    stream.insert(stream.end(), coded, coded + n);
  }
  stream.insert(stream.end(), std::begin(kT4EndOfPage), std::end(kT4EndOfPage));
  return stream;
}

inline TRasterBitmap BitmapFromRows(int width, const std::vector<Bytes>& rows) {
  TRasterBitmap b;
  b.width = width;
  for (const Bytes& r : rows) b.AppendRow(r);
  return b;
}

std::string TempPath(const std::string& name);

}  // namespace orv::test
