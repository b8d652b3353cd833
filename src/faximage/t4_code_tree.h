// File: faximage/t4_code_tree.h
//
// The binary code trees a T.4 decoder walks, one per colour, built once from
// the code tables of t4_tables.h and the EOL code. A walk starts at the root
// and takes one bit at a time (in packed order, bit 0 of each byte first);
// it ends at a leaf (a terminating code, a make-up code or EOL) or at a
// missing branch, which is a coding error. The node reached by eleven 0 bits
// leads back to itself on a further 0 bit, so any number of fill zeros
// before the 1 of an EOL is one EOL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "faximage/t4_tables.h"

namespace orv {

enum class TT4CodeKind : uint8_t { Inner, Terminating, MakeUp, Eol };

struct TT4TreeNode {
  int16_t next[2] = {-1, -1};  // child on a 0 bit and on a 1 bit; -1 = no code
  uint16_t run = 0;            // run length of a leaf
  TT4CodeKind kind = TT4CodeKind::Inner;
};

class TT4CodeTree {
 public:
  static constexpr int kRoot = 0;

  // The tree of one colour, built on first use.
  static const TT4CodeTree& For(TFaxColour colour);

  const TT4TreeNode& Node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  // The node reached by eleven 0 bits (it loops to itself on a 0 bit).
  int ZeroLoop() const { return zeroLoop_; }

 private:
  explicit TT4CodeTree(TFaxColour colour);
  void Add(TT4Code code, TT4CodeKind kind, int run);

  std::vector<TT4TreeNode> nodes_;
  int zeroLoop_ = 0;
};

}  // namespace orv
