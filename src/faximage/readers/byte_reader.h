// File: faximage/readers/byte_reader.h
//
// Bounds-checked little- and big-endian reads from a byte buffer. Every read
// of an offset or length taken from a file goes through here, so a damaged
// file can never make a reader step outside its data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"

namespace orv {

class TByteReader {
 public:
  TByteReader(const uint8_t* data, size_t size, bool bigEndian = false)
      : data_(data), size_(size), bigEndian_(bigEndian) {}

  size_t Size() const { return size_; }
  bool Has(size_t offset, size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // Each returns false (leaving `value` alone) when the bytes are not there.
  bool U8(size_t offset, uint32_t& value) const {
    if (!Has(offset, 1)) return false;
    value = data_[offset];
    return true;
  }
  bool U16(size_t offset, uint32_t& value) const {
    if (!Has(offset, 2)) return false;
    value = bigEndian_ ? LoadBe16(data_ + offset) : LoadLe16(data_ + offset);
    return true;
  }
  bool U32(size_t offset, uint32_t& value) const {
    if (!Has(offset, 4)) return false;
    value = bigEndian_ ? LoadBe32(data_ + offset) : LoadLe32(data_ + offset);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool bigEndian_;
};

}  // namespace orv
