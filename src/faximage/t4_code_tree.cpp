/*
 * Builds one binary code tree per colour, each created once on first use by For. The constructor
 * inserts every terminating code (runs 0 to 63), every make-up code and EOL through Add, which
 * walks a code's bits from its most significant bit down and appends nodes for missing branches.
 * It then makes the node reached by eleven 0 bits loop to itself.
 */
#include "faximage/t4_code_tree.h"

namespace orv {

const TT4CodeTree& TT4CodeTree::For(TFaxColour colour) {
  static const TT4CodeTree white(TFaxColour::White);
  static const TT4CodeTree black(TFaxColour::Black);
  return colour == TFaxColour::White ? white : black;
}

TT4CodeTree::TT4CodeTree(TFaxColour colour) {
  nodes_.emplace_back();  // the root
  for (int run = 0; run < 64; ++run)
    Add(T4TerminatingCode(colour, run), TT4CodeKind::Terminating, run);
  for (int run = kT4MakeUpStep; run <= kT4MaxMakeUp; run += kT4MakeUpStep)
    Add(T4MakeUpCode(colour, run), TT4CodeKind::MakeUp, run);
  Add(kT4Eol, TT4CodeKind::Eol, 0);

  int node = kRoot;
  // Follows the EOL's eleven leading zeros from the root; their path exists because EOL was added
  // above.
  for (int i = 0; i < 11; ++i) node = nodes_[static_cast<std::size_t>(node)].next[0];
  zeroLoop_ = node;
  nodes_[static_cast<std::size_t>(zeroLoop_)].next[0] = static_cast<int16_t>(zeroLoop_);
}

void TT4CodeTree::Add(TT4Code code, TT4CodeKind kind, int run) {
  int node = kRoot;
  for (int i = code.length - 1; i >= 0; --i) {
    const int bit = (code.bits >> i) & 1;
    int next = nodes_[static_cast<std::size_t>(node)].next[bit];
    // The new node's index is the vector's size before emplace_back; nodes are always reached by
    // index because emplace_back may reallocate.
    if (next < 0) {
      next = static_cast<int>(nodes_.size());
      nodes_[static_cast<std::size_t>(node)].next[bit] = static_cast<int16_t>(next);
      nodes_.emplace_back();
    }
    node = next;
  }
  nodes_[static_cast<std::size_t>(node)].kind = kind;
  nodes_[static_cast<std::size_t>(node)].run = static_cast<uint16_t>(run);
}

}  // namespace orv
