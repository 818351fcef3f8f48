/*
 * Reads a source's current record and window: its sample count, its volts, the shown positions and
 * whether a time is on screen. Volts are converted point by point from an iterator over the whole
 * record. A source without a signal gives 0 or false.
 */
#include "measure/serial_record.h"

#include "measure/meas_iterators.h"
#include "measure/time_meas_support.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace serial_record {

// The whole record of a source, every point.
class cSerialWholeRecord final : public cMeasIter<short> {
 public:
  // The last index is inclusive, so the number of points is one more.
  explicit cSerialWholeRecord(cScopeSignal* s)
      : cMeasIter<short>(s, nullptr, 0, s->GetLastIndex(kContextCurrent) + 1,
                         kMeasFetchEveryPoint, -1, 1, 1) {}
};

}  // namespace serial_record

int32_t SerialRecordLength(int32_t source) {
  const cScopeSignal* s = MeasSignal(source);
  return s != nullptr ? s->GetLastIndex(kContextCurrent) + 1 : 0;
}

bool SerialRecordVolts(int32_t source, std::vector<double>* volts) {
  volts->clear();
  cScopeSignal* s = MeasSignal(source);
  if (s == nullptr || s->GetLastIndex(kContextCurrent) < 0) return false;
  const serial_record::cSerialWholeRecord it(s);
  if (it.Data() == nullptr || it.WalkCount() < 1) return false;
  volts->resize(static_cast<size_t>(it.WalkCount()));
  // The index is widened to 64 bits before it is multiplied by the stride, which keeps the product
  // from overflowing on long records.
  for (int32_t k = 0; k < it.WalkCount(); ++k)
    (*volts)[static_cast<size_t>(k)] =
        RawLevel(s, static_cast<double>(it.Data()[static_cast<int64_t>(k) * it.Stride()]), false);
  return true;
}

bool SerialShownRange(int32_t source, double* first, double* last) {
  const cScopeSignal* s = MeasSignal(source);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  // Both outputs keep their former values on this return.
  if (ws == nullptr) return false;
  *first = ws->X().attribute.first;
  *last = ws->X().attribute.last;
  return true;
}

bool SerialTimeOnScreen(int32_t source, double time) {
  const cScopeSignal* s = MeasSignal(source);
  double first = 0.0, last = 0.0;
  if (s == nullptr || !SerialShownRange(source, &first, &last)) return false;
  const double dt = s->GetSampleInterval(kContextCurrent);
  if (!(dt > 0.0)) return false;
  // Time becomes a fractional sample position: time 3 with origin 1 and interval 0.5 is position
  // 4. Both ends of the shown range count as on screen.
  const double x = (time - s->GetSampleOrigin(kContextCurrent)) / dt;
  return x >= first && x <= last;
}
