// The stepping loop of the test rigs that drive an engine on a manual clock:
// a rig derives from TSteppedRig and supplies Step() (one pump of its
// dispatcher, the bytes both ways, the clock moved on).
#pragma once

namespace orv::test {

template <class Rig, int DefaultMaxSteps>
class TSteppedRig {
 public:
  // Steps until `done` or `maxSteps`; true when done.
  template <class F>
  bool RunUntil(F done, int maxSteps = DefaultMaxSteps) {
    for (int i = 0; i < maxSteps; ++i) {
      if (done()) return true;
      static_cast<Rig*>(this)->Step();
    }
    return done();
  }
};

}  // namespace orv::test
