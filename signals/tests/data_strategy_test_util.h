// Signals for the tests of the data strategies: a plain displayable signal of a given id and
// category with a 16-bit record of its own and the geometry the tests give it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace datatest {

// A record of 16-bit samples with lastIndex + 1 points, one acquisition.
inline sSignalTemplate Template(int32_t lastIndex) {
  sSignalTemplate st;
  st.lastIndex = lastIndex;
  st.averagingCount = 1;
  return st;
}
// 1 us per sample over 1 ms horizontally, 1 mV per code over 8 V vertically.
inline sAxisTemplate Axis(bool horizontal) {
  sAxisTemplate a;
  a.range = horizontal ? 1e-3 : 8.0;
  a.increment = horizontal ? 1e-6 : 0.001;
  a.format = FormatDescriptorForType(kFormatSigned16);
  a.units = sUnits{horizontal ? kUnitSecond : kUnitVolt, kUnitConstant, 1, 0};
  return a;
}

class Signal : public cScopeSignal {
 public:
  Signal(int32_t id, int32_t category, int32_t lastIndex = 999)
      : cScopeSignal(id, 0, category, Template(lastIndex), Axis(true), Axis(false), 0, nullptr) {}

  // Binds `samples` as the record (type 2 and the main record) and `valid` as type 5.
  void BindRecord(std::vector<int16_t>& samples, std::vector<int16_t>* valid = nullptr) {
    if (GetBufferMgr() == nullptr) AdoptNewBufferMgr(new cNonAcquiredSignalBufferMgr(this, nullptr));
    cSignalBufferMgr* m = GetBufferMgr();
    m->SetTypedBuffer(reinterpret_cast<uint8_t*>(samples.data()), static_cast<int32_t>(samples.size() * 2), 2);
    m->AliasTypedBuffer(2, kMainRecord);
    if (valid) m->SetTypedBuffer(reinterpret_cast<uint8_t*>(valid->data()), static_cast<int32_t>(valid->size() * 2), 5);
  }
  void SetGeometry(double interval, double origin) {
    SetSampleInterval(interval, kContextCurrent);
    SetSampleOrigin(origin, kContextCurrent);
  }
};

}  // namespace datatest
