/*
 * Finds the DAC code whose measured value comes closest to a target by halving the step, and uses
 * that search to tune an oscillator to a frequency. TuneOscillator sets up channel, timebase,
 * trigger and acquisition, then gives DacSearch a setter that writes the installed DAC and a
 * comparer that acquires and measures an average frequency. The DAC, the cycle count and the
 * attempt count reach those callbacks through shared variables, so InstallTrigCalIF and
 * SetOscCompareCycles have to come before the search. Other functions prepare edge measurement
 * requests, time an edge and give the delay of a trigger source.
 */
#include "calibration/trig_cal_if.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "acquisition/acq_if.h"
#include "acquisition/calibrator.h"
#include "acquisition/dac.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_step.h"
#include "core/signal_set.h"
#include "measure/meas_statistics.h"
#include "measure/measure_engine_if.h"
#include "measure/one_shot.h"
#include "platform/os/clock.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/measure_setup.h"
#include "settings/timebase.h"
#include "trigger/trig_driver.h"

namespace trig_cal_if {

constexpr float kBaseTuneOffset = -0.125f;
// A search step of 0 or ±1 never halves down to ±1: such a range is refused.
constexpr int32_t kLeastSearchStep = 2;
// Measurements: the edge time and the delta time between two edges.
constexpr int32_t kMeasEdgeTime = 42;
constexpr int32_t kMeasDeltaTime = 43;
constexpr int32_t kAcquireTenths = 600;
constexpr int32_t kRisingSlope = 2;
constexpr int32_t kGivenEdge = 1;
constexpr int32_t kTriggerRisingSlope = 0;  // the channel's slope control
// The tuning set-up.
constexpr double kTuneRecordMargin = 1.45;
constexpr double kTuneRangeMargin = 1.02;
constexpr double kTriggerTimeSetting = 1e-5;
constexpr int32_t kStartableOscMode = 8;
constexpr int32_t kTuneTimer = 5;
constexpr float kLowerThreshold = 20, kMiddleThreshold = 50, kUpperThreshold = 80;
constexpr int32_t kAllControlGroups = 44;
constexpr float kFrequencyResolution = 10000.0f, kCodeResolution = 1.0f;
constexpr int32_t kPlainStyle = 0, kIntegerStyle = 2;
// A software timer that never expires does not hold a calibration longer than this.
constexpr uint64_t kTimerWaitLimitMs = 5000;

std::unique_ptr<cTrigCalIF>& Installed() {
  static std::unique_ptr<cTrigCalIF> calIF;
  return calIF;
}
// Not owned: whoever installs it must keep it alive while it is installed. With null, code writes
// are dropped and the failure log shows code 0.
cDac* g_OscTuneDac = nullptr;
int32_t g_CompareCycles = 1;
int32_t g_CompareAttempts = 0;

// Spins until the timer expires or the limit passes, and returns the same way for both, so callers
// cannot tell which it was.
void WaitForTimer(int32_t id) {
  const uint64_t limit = plat::clock::Now() + kTimerWaitLimitMs;
  while (!g_ScopeTimerTable.IsExpired(id) && plat::clock::Now() < limit) {
  }
}

// Each call also invokes the progress callback. No manager or no callback counts as not cancelled.
bool Cancelled() {
  if (!g_pCalMgr) return false;
  CalProgressFn progress = *g_pCalMgr->GetProgressCallback();
  return progress && progress(0) == kCalAborted;
}

// Measures the prepared request once; the result cell of the one-shot group.
sMeasResultCell MeasureRequest(const sMeasurementSlot& request) {
  // The result group is shared between one-shot measurements, hence the cell is returned as a
  // copy.
  MeasureOnce(request, kOneShotNoTimeout, 0);
  return OneShotResult.groups[0].records[kCellValue];
}

}  // namespace trig_cal_if


float cTrigCalIF::TuneOffset(int32_t, int32_t, int32_t, float* out) {
  if (out) *out = trig_cal_if::kBaseTuneOffset;
  return trig_cal_if::kBaseTuneOffset;
}

// Installing another object destroys the previous one, so a reference kept from here must not be
// used across InstallTrigCalIF. Installing null brings the base back.
cTrigCalIF& TrigCalIF() {
  static cTrigCalIF base;
  return trig_cal_if::Installed() ? *trig_cal_if::Installed() : base;
}

void InstallTrigCalIF(std::unique_ptr<cTrigCalIF> calIF, cDac* oscTuneDac) {
  trig_cal_if::Installed() = std::move(calIF);
  trig_cal_if::g_OscTuneDac = oscTuneDac;
}

cDac* OscTuneDac() { return trig_cal_if::g_OscTuneDac; }

// The low end must measure not above the target and the high end above it; a failed measurement at
// either end refuses the range. A falling DAC is searched with low > high and a negative step.
// With 10 units per code, high 7, low 0, step 4 and target 25, code 4 reads 40, code 2 reads 20
// and code 3 reads 30; 2 and 3 tie, and 3 is returned. On success the DAC is left at the returned
// code.
int32_t DacSearch(int32_t channel, const sDacRange* range, const DacSetFn& setDac,
                  const DacCompareFn& compare, float target, float* measured, int32_t* code) {
  if (!range || !measured || !code || std::abs(range->initialStep) < trig_cal_if::kLeastSearchStep) return 0;
  setDac(channel, range->low);
  *measured = target;
  if (compare(channel, target, measured) != kDacCompareNotAbove) return 0;
  setDac(channel, range->high);
  if (compare(channel, target, measured) != kDacCompareAbove) return 0;
  int32_t g = range->low + range->initialStep;
  setDac(channel, g);
  int32_t step = range->initialStep;
  for (;;) {
    // Division truncates toward zero, so a step of at least 2 in size ends at 1 or -1: 2048 gets
    // there after eleven halvings.
    step /= 2;
    const int32_t atG = compare(channel, target, measured);
    // A failed measurement moves toward the high end, just as not above does. A negative step
    // turns both signs round, so above still leads toward low.
    const int32_t next = atG == kDacCompareAbove ? g - step : g + step;
    setDac(channel, next);
    if (step == 1 || step == -1) {
      const float atGValue = *measured;
      float atNext = target;
      const int32_t last = compare(channel, target, &atNext);
      const float d1 = std::fabs(atGValue - target), d2 = std::fabs(atNext - target);
      // On a tie the new code wins only if it measured above: for target 55, code 6 (60) is kept
      // over code 5 (50).
      const bool keepG = last == kDacCompareAbove ? d1 < d2 : d1 <= d2;
      if (keepG) {
        setDac(channel, g);
        *measured = atGValue;
        *code = g;
      } else {
        *measured = atNext;
        *code = next;
      }
      return 1;
    }
    // Polled once per halving except the last; a cancel leaves the DAC at the last code written.
    if (trig_cal_if::Cancelled()) return 0;
    g = next;
  }
}

void SetTuneDac(int32_t /*channel*/, int32_t code) {
  if (trig_cal_if::g_OscTuneDac) trig_cal_if::g_OscTuneDac->Write(code);
}

void SetOscCompareCycles(int32_t cycles) { trig_cal_if::g_CompareCycles = cycles; }
int32_t OscCompareAttempts() { return trig_cal_if::g_CompareAttempts; }

int32_t CompareOscFrequency(int32_t channel, float target, float* measured) {
  trig_cal_if::WaitForTimer(channel);
  ++trig_cal_if::g_CompareAttempts;
  if (!MeasureAverageFrequency(channel, trig_cal_if::g_CompareCycles, measured)) {
    CalLogPrintf("Meas OSC Frequency failed, attempt %d, hw val is %d", trig_cal_if::g_CompareAttempts,
                 trig_cal_if::g_OscTuneDac ? trig_cal_if::g_OscTuneDac->GetLastCode() : 0);
    return kDacCompareFailed;
  }
  return *measured > target ? kDacCompareAbove : kDacCompareNotAbove;
}

int32_t MeasureAverageFrequency(int32_t channel, int32_t cycles, float* frequency) {
  if (RunAcquisitionAbortable(trig_cal_if::kAcquireTenths) != 0) {
    CalLogPrintf("Meas Ave Freq, Acquire Failed");
    return 0;
  }
  sMeasurementSlot request{};
  // Edge 1 to edge cycles + 1 spans exactly that many periods: with 10 cycles, edges 1 and 11
  // lying 50 ns apart give 10 / 50 ns = 200 MHz.
  InitTrigCalRequest(&request, channel, trig_cal_if::kMeasDeltaTime, trig_cal_if::kRisingSlope, trig_cal_if::kGivenEdge, cycles + 1);
  const sMeasResultCell cell = trig_cal_if::MeasureRequest(request);
  if (cell.status >= 0 && cell.status < kMeasStatusInvalid && cell.value > 0) {
    *frequency = static_cast<float>(cycles / cell.value);
    CalLogPrintf("Ave Freq %e", static_cast<double>(*frequency));
    return 1;
  }
  CalLogPrintf("Meas Ave Freq, Cal Result State Invalid ,[%d]", cell.status);
  return 0;
}

// Returns 0 with *value set, 1 when the acquisition failed, or 2 when the measurement was invalid.
// The optional state and raw are written only in the last case.
int32_t MeasureEdgeTime(int32_t channel, float* value, int32_t* state, float* raw) {
  if (RunAcquisitionAbortable(trig_cal_if::kAcquireTenths) != 0) return 1;
  sMeasurementSlot request{};
  InitTrigCalRequest(&request, channel, trig_cal_if::kMeasEdgeTime, trig_cal_if::kRisingSlope, trig_cal_if::kGivenEdge, 1);
  const sMeasResultCell cell = trig_cal_if::MeasureRequest(request);
  if (cell.status < 0 || cell.status >= kMeasStatusInvalid) {
    if (state) *state = cell.status;
    if (raw) *raw = static_cast<float>(cell.value);
    return 2;
  }
  *value = static_cast<float>(cell.value);
  return 0;
}

// Returns 0 on success and 1 on failure, the reverse of DacSearch, and leaves *code alone on
// failure.
int32_t TuneOscillator(int32_t channel, float frequency, float sampleRate, int32_t cycles,
                       float scale, float offset, int32_t low, int32_t high, int32_t step,
                       uint16_t* code) {
  const double input[5] = {1, 0, 1.0, 0, 0};
  SetChannelInput(channel, input);
  SetOscCompareCycles(cycles);
  trig_cal_if::g_CompareAttempts = 0;
  // The margin leaves room beyond the wanted cycles: 10 cycles at 200 MHz and 4e9 samples/s take
  // 200 samples, and 1.45 times that is about 290. The time range is then 72.5 ns x 1.02, about 74
  // ns.
  const int32_t points =
      static_cast<int32_t>(cycles / static_cast<double>(frequency) * sampleRate * trig_cal_if::kTuneRecordMargin);
  const double timeRange = points / static_cast<double>(sampleRate) * trig_cal_if::kTuneRangeMargin;
  sSignalSet only(4);
  only.Add(channel);
  SetChannelsDisplayed(only, 1);
  SetChannelScaleOffset(channel, 1, scale, offset);
  SetTimebaseState(1, timeRange, 0);
  SetEdgeTrigger(channel, trig_cal_if::kTriggerRisingSlope, offset);
  SetAcquisitionState(points, 0, 1, 100, 1, sampleRate);
  SetMeasureThresholds(trig_cal_if::kLowerThreshold, trig_cal_if::kMiddleThreshold, trig_cal_if::kUpperThreshold);
  UpdateControls(0, trig_cal_if::kAllControlGroups);
  if (g_pTrigDriver) {
    g_pTrigDriver->SetHoldoffTime(trig_cal_if::kTriggerTimeSetting);
    g_pTrigDriver->Apply(0, -1);
  }
  if (g_pCalibrator) g_pCalibrator->SetMode(trig_cal_if::kStartableOscMode);
  trig_cal_if::WaitForTimer(trig_cal_if::kTuneTimer);
  // The aggregate takes high before low; with the two swapped, the end checks in DacSearch would
  // refuse a working range.
  const sDacRange range{high, low, step};
  float measured = frequency;
  int32_t found = 0;
  if (!DacSearch(channel, &range, SetTuneDac, CompareOscFrequency, frequency, &measured, &found)) {
    CalLogPrintf("Cal Failed");
    return 1;
  }
  *code = static_cast<uint16_t>(found);
  CalLogValue("Osc Freq = %s%s", measured, trig_cal_if::kFrequencyResolution, trig_cal_if::kPlainStyle, "Hz");
  CalLogValue("dac value = %s", static_cast<float>(found), trig_cal_if::kCodeResolution, trig_cal_if::kIntegerStyle,
              nullptr);
  return 0;
}

// The driver's offset is negated, so 2.5 ns gives -2.5 ns, while the external source's offset
// keeps its sign. Without the driver or the acquisition object the delay is 0.
float GetTrigSourceDelay(int32_t source) {
  if (source < 0 || source == kTrigSourceAux) return 0;
  if (source == kTrigSourceExternal)
    return g_pAcqIF ? static_cast<float>(g_pAcqIF->GetExtTrigTimeOffset()) : 0;
  return g_pTrigDriver ? -g_pTrigDriver->GetTrigDelayOffset() : 0;
}

// The assignments follow MakeOneShotRequest so that they override what it filled in; when it
// fails, they build on a cleared request instead.
void InitTrigCalRequest(sMeasurementSlot* request, int32_t source, int32_t measurement,
                        int32_t mode, int32_t flag, int32_t count) {
  if (!request) return;
  if (!MakeOneShotRequest(measurement, source, source, request)) *request = sMeasurementSlot{};
  request->w.kind = measurement;
  request->w.source1 = request->w.source2 = source;
  request->limits.upper = DBL_MAX;
  request->limits.lower = -DBL_MAX;
  request->markerA = request->markerB = -1;
  for (sMeasEdgeSettings* edges : {&request->params1, &request->params2}) {
    edges->slope = mode;
    edges->slopeMode = flag;
  }
  request->params1.edgeNumber = 1;
  request->params2.edgeNumber = count;
}

void InitTrigCalRequestWithThreshold(sMeasurementSlot* request, int32_t source,
                                     int32_t measurement, float threshold) {
  InitTrigCalRequest(request, source, measurement, trig_cal_if::kRisingSlope, trig_cal_if::kGivenEdge, 1);
  // InitTrigCalRequest returns quietly on null, but the write below needs its own check.
  if (!request) return;
  request->params1.auxValue1 = request->params2.auxValue1 = threshold;
}
