/*
 * Measures how far data edges lie from an ideal bit clock and feeds the differences to a
 * cJitterRun, which delivers status and value. ComputeDataTie builds the clock itself:
 * DataClockGrid gives unit interval and phase in samples, InitialWrap a starting wrap count, and a
 * last WalkTie collects the values. The two part functions use recovered clock times instead and
 * share RecoveredClockTie, which hands over to ComplianceStatistics for the PCI Express method.
 * Edge list, middle level and first slope are shared globals, so the clock part swaps in the data
 * part's parked ones and puts its own back afterwards.
 */
#include "measure/data_tie.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/user_messages.h"
#include "measure/clock_tie.h"
#include "measure/delta_phase.h"
#include "measure/edge_lists.h"
#include "measure/jitter_run.h"
#include "measure/marker_request.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_result_fields.h"
#include "measure/record_view.h"
#include "measure/recovered_clock.h"
#include "measure/serial_analysis_options.h"
#include "measure/serial_data_neighbours.h"
#include "measure/serial_record.h"
#include "measure/serial_results.h"
#include "measure/settings_echo.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "measure/unit_interval.h"
#include "quaver/quaver.h"

namespace data_tie {

constexpr int32_t kClockModeWord = 3;
constexpr int32_t kParkedSlopeWord = 0;  // in spare2 of a data part
constexpr double kSpanFactor = 2.0;
// A change of more than this share of a unit interval from one edge to the next counts as a slip
// to the neighbouring grid point, not as jitter.
constexpr double kWrapShare = 0.5;
constexpr double kCentredMean = 0.01;
constexpr int32_t kPartMissingMessage = 13;

// The 0 it returns lets a caller set the status and leave in one statement; the outcome of a
// measurement travels in *status.
int32_t Status(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

// NaN and infinity are refused along with 0 and negative values, so intervals and rates that pass
// can be used as divisors.
bool Usable(double v) { return std::isfinite(v) && v > 0.0; }

// One walk over the data edges in time order against the grid phase + k x u (samples), the wrap
// count starting at `wrap`. Without a run it only sums: *mean gets the mean TIE in unit
// intervals. With a run every TIE goes into it (in seconds, or unit intervals for units 31).
struct sTieWalk {
  sMeasInstance* i = nullptr;
  uint32_t newData = 0;
  bool refine = false;
  double u = 0.0;
  double phase = 0.0;
  int32_t wrap = 0;
  int32_t units = 0;
  sJitterTimebase tb;
};

// The grid only moves forward: one unit interval per edge, and further while the next point is
// nearer, which steps over runs of equal bits. If a crossing fails, its status is returned and
// *mean is not written.
int32_t WalkTie(const sTieWalk& w, cJitterRun* run, double* mean) {
  cEdgesInTimeOrder edges(g_MeasPassState.firstEdgeSlope);
  // The grid starts at its first point inside the record. Every edge is measured: a data edge is
  // not tied to one grid point, so none is passed over while the grid is moved up.
  double ideal = w.phase;
  // With a phase of -250 and u = 100, ceil(2.5) = 3 intervals are added and the grid starts at 50.
  if (ideal < 0.0) ideal += w.u * std::ceil(-ideal / w.u);
  int32_t s = 0;
  uint32_t n = 0;
  int32_t wrap = w.wrap;
  double previous = 0.0;
  double sum = 0.0;
  double count = 0.0;
  for (; edges.Next(&s, &n); ideal += w.u) {
    const sJitterEdge e = JitterCrossing(w.i, w.newData, n, s, w.refine);
    // The loop's increment still moves the grid on by one interval for a skipped edge; the search
    // at the next edge covers whatever distance remains.
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) return e.status;
    double distance = std::fabs(e.position - ideal);
    while (std::fabs(e.position - (ideal + w.u)) < distance) {
      ideal += w.u;
      distance = std::fabs(e.position - ideal);
    }
    const double a = e.position - ideal;
    // Slow drift past half an interval makes the nearest grid point change, and the raw distance
    // jumps by almost u. With u = 100, going from 45 to -45 is a step of -90, so wrap rises by 1
    // and the offset goes on from 45 to 55.
    if (a - previous > kWrapShare * w.u) --wrap;
    if (a - previous < -kWrapShare * w.u) ++wrap;
    previous = a;
    const double offset = a + wrap * w.u;
    if (run == nullptr) {
      sum += offset / w.u;
      count += 1.0;
      continue;
    }
    const double unit = w.u * w.tb.interval;
    double tie = offset * w.tb.interval;
    if (w.units == kTieUnitIntervals) tie /= unit;
    // The grid point the offset refers to is ideal - wrap x u: for u = 100, wrap 1, ideal 1100 and
    // an edge at 1055 the offset is 55, counted from 1000. The time reported is halfway between
    // that point and the edge.
    run->Add(tie, 0, 1, w.tb.Time((e.position + ideal - wrap * w.u) / 2.0),
             kSpanFactor * (std::abs(wrap) + 1) * unit, static_cast<int32_t>(ideal + 0.5));
    run->SetLastPosition(static_cast<int32_t>(e.position));
    // The first edge on screen supplies the displayed value and markers; later ones only add to
    // the run.
    if (!run->Chosen() && EdgeOnScreen(w.i->source, s, n, 0, 0))
      run->Choose(tie, 0, w.tb.Time(e.position), w.tb.Time(ideal), JitterLevel(w.tb, e.raw));
  }
  if (mean != nullptr) *mean = count > 0.0 ? sum / count : 0.0;
  return 0;
}

// The wrap count that centres the TIE values of a grid on 0.
int32_t InitialWrap(sTieWalk w, int32_t* wrap) {
  // The trial walk has to start from wrap 0, as its mean is turned directly into the count that
  // cancels it.
  w.wrap = 0;
  double m = 0.0;
  const int32_t st = WalkTie(w, nullptr, &m);
  if (st >= kMeasStatusFailed) return st;
  *wrap = 0;
  // Both casts truncate toward zero, so together with the 0.5 they round -m to the nearest
  // integer: a mean of -1.2 gives 1 and leaves -0.2, a mean of 0.7 gives -1 and leaves -0.3.
  if (m < -kCentredMean) *wrap = static_cast<int32_t>(0.5 - m);
  if (m > kCentredMean) *wrap = static_cast<int32_t>(-m - 0.5);
  return 0;
}

// The walks take their time order from the first edge's slope, so counted edges without a known
// first slope are not enough.
bool EnoughEdges() {
  return JitterEdgeCount(kSlopeBoth) >= 2 && g_MeasPassState.firstEdgeSlope != kSlopeNone;
}

}  // namespace data_tie


int32_t DataClockGrid(sMeasInstance* i, uint32_t newData, int32_t clockMode, double rate,
                      sDataClockGrid* grid) {
  // Marked as failed up front, so that every early return below leaves no stale phase looking
  // valid; only the end of the function clears it.
  g_ClockPhase.status = kMeasStatusFailed;
  if (!data_tie::EnoughEdges()) return kMeasStatusNoEdge;
  const sJitterTimebase tb = JitterTimebase(i->source);
  if (!data_tie::Usable(tb.interval)) return kMeasStatusFailed;
  const bool refine = UseCrossingRefinement(i);
  if (clockMode == kClockModeRate) {
    if (!data_tie::Usable(rate)) return kMeasStatusFailed;
    // Converts the rate to samples per bit: 1 Gbit/s at a sample interval of 50 ps gives 20. The
    // check that follows catches a quotient that overflowed to infinity.
    grid->unitInterval = 1.0 / (rate * tb.interval);
    if (!data_tie::Usable(grid->unitInterval)) return kMeasStatusFailed;
    // Walks a grid of phase 0 first. Its mean TIE is the average displacement of the edges from
    // that grid, so moving the grid by it centres the values: a mean of 0.25 with 20 samples per
    // bit gives a phase of 5 samples.
    data_tie::sTieWalk w{i, newData, refine, grid->unitInterval, 0.0, 0, 0, tb};
    double mean = 0.0;
    const int32_t st = data_tie::WalkTie(w, nullptr, &mean);
    if (st >= kMeasStatusFailed) return st;
    grid->phase = mean * grid->unitInterval;
  } else {
    // Any mode other than the rate mode comes here, and `rate` is then ignored. The rough estimate
    // is needed first because FitBitGrid takes it as input; the fit then supplies the interval and
    // origin that are kept.
    double estimate = 0.0;
    int32_t st = EstimateUnitInterval(i, newData, refine, &estimate);
    if (st >= kMeasStatusFailed) return st;
    if (!data_tie::Usable(estimate)) return kMeasStatusNoEdge;
    sBitGrid fit;
    st = FitBitGrid(i, newData, refine, estimate, &fit);
    if (st >= kMeasStatusFailed) return st;
    if (!data_tie::Usable(fit.unitInterval) || !std::isfinite(fit.origin)) return kMeasStatusFailed;
    grid->unitInterval = fit.unitInterval;
    grid->phase = fit.origin;
  }
  g_ClockPhase.phase = grid->phase;
  g_ClockPhase.status = 0;
  return 0;
}

// Grid and wrap count are settled before the run is opened, so a failure up to there only sets
// *status, whereas a failure in the final walk has to go through run.Fail.
int32_t ComputeDataTie(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!BeginJitterMeasurement(i, status, value)) return 0;
  if (!data_tie::EnoughEdges()) return data_tie::Status(status, kMeasStatusNoEdge);
  const sMeasParams& p = *i->params;
  sDataClockGrid grid;
  int32_t st = DataClockGrid(i, newData, p.words[data_tie::kClockModeWord], AuxValue1(p), &grid);
  if (st >= kMeasStatusFailed) return data_tie::Status(status, st);
  const sJitterTimebase tb = JitterTimebase(i->source);
  g_SettingsEcho.slope = kSlopeBoth;
  g_SettingsEcho.clockRate = 1.0 / (grid.unitInterval * tb.interval);
  data_tie::sTieWalk w{i, newData, UseCrossingRefinement(i), grid.unitInterval, grid.phase, 0,
             JitterUnitsWord(p), tb};
  // The walk parameters are passed by value, so InitialWrap can reset its own copy while the
  // result is written into this one for the final walk.
  st = data_tie::InitialWrap(w, &w.wrap);
  if (st >= kMeasStatusFailed) return data_tie::Status(status, st);
  cJitterRun run(i, newData);
  st = data_tie::WalkTie(w, &run, nullptr);
  if (st >= kMeasStatusFailed) {
    run.Fail(st, status, value);
    return 0;
  }
  run.Finish(status, value);
  return 0;
}

namespace data_tie {

// The compliance statistics of the PCI Express method, for the data part D.
void ComplianceStatistics(sMeasInstance* d, sMeasInstance* owner, int32_t* status,
                          double* value) {
  *value = 0.0;
  const sSerialDataSettings set = SerialDataNeighbours().Settings();
  g_SettingsEcho.slope = kSlopeBoth;
  g_SettingsEcho.clockRate = set.dataRate;
  const cKeptFullRecord full(d->source, &WritableSerialResults(d)->fullRecord);
  if (FindClockRecoveryInstance(d->source) == nullptr) {
    *status = kMeasStatusFailed;
    return;
  }
  const sJitterTimebase tb = JitterTimebase(d->source);
  const sSerialAnalysisOptions& o = SerialAnalysisOptions();
  if (!Usable(set.dataRate) || !Usable(tb.interval) || o.complianceUi <= 0) {
    *status = kMeasStatusFailed;
    return;
  }
  // Samples covered by complianceUi bits, rounded to the nearest by the 0.5 and the floor below:
  // 250 bits at 2.5 Gbit/s are 100 ns, which at 50 ps per sample needs 2000 samples.
  const double needed = o.complianceUi * (1.0 / set.dataRate) / tb.interval + 0.5;
  if (!(static_cast<double>(SerialRecordLength(d->source)) >= std::floor(needed))) {
    *status = kMeasStatusTooFewPoints;
    return;
  }
  std::vector<double> volts;
  if (!SerialRecordVolts(d->source, &volts)) {
    *status = kMeasStatusFailed;
    return;
  }
  double lo = volts[0], hi = volts[0];
  for (double v : volts) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (hi - lo < o.minVoltage) {
    *status = kMeasStatusAmplitudeLow;
    return;
  }
  const sMeasInstance* clock = FindClockRecoveryInstance(d->source);
  sQuaverWaveform wf{static_cast<int32_t>(volts.size()), volts.data(), tb.interval,
                     clock->params != nullptr ? JitterUnitsWord(*clock->params) : 0};
  sQuaverAnalysis a;
  a.bitPeriod = 1.0 / set.dataRate;
  a.jitterNormalizeMethod = o.jitterNormalizeMethod;
  a.interpMethod = o.interpMethod;
  a.interpPoints = o.interpPoints;
  a.clockRecoveryMethod = o.clockRecoveryMethod;
  a.clockRecoveryUi = o.clockRecoveryUi;
  a.jitterAnalysisUi = o.jitterAnalysisUi;
  a.ambiguousIntervalMethod = o.ambiguousIntervalMethod;
  a.jitterLimit = o.jitterLimit;
  a.minClockValue = o.minClockValue;
  a.maxClockValue = o.maxClockValue;
  a.clockIncrement = o.clockIncrement;
  a.jitterSumQueueLength = static_cast<int16_t>(o.jitterSumQueueLength);
  a.unitIntervalQueueLength = static_cast<int16_t>(o.unitIntervalQueueLength);
  // The width limits are multiplied by the samples per bit: at 8 samples per bit, 0.75 becomes 6.
  // The bit period above stays in seconds.
  a.minWidth = o.minWidth / (set.dataRate * tb.interval);
  a.maxWidth = o.maxWidth / (set.dataRate * tb.interval);
  a.minLimit = o.minLimit;
  a.maxLimit = o.maxLimit;
  a.preFilterMethod = o.preFilterMethod;
  a.eyeFailCriteria = o.eyeFailCriteria;
  a.complianceUi = o.complianceUi;
  a.clockRecoveryAdvanceUi = o.clockRecoveryAdvanceUi;
  sQuaverComplianceResult r;
  sQuaverComplianceOptions opt;
  opt.fractionUnitIntervalIncrementForUiBins = o.fractionUnitIntervalIncrementForUiBins;
  tQuaverHandle h = kQuaverNoHandle;
  const int32_t st =
      QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(0, wf, a, &r, &opt, nullptr, nullptr, &h);
  // Freed before the status is looked at, so the handle is also released when the call failed.
  QUAVER_HANDLE_FREE(h);
  g_EdgeValueCount = 0;
  MarkNone();
  if (st < 0) {
    *status = kMeasStatusFailed;
    return;
  }
  const uint32_t n = static_cast<uint32_t>(r.counts[0] + r.counts[1]);
  // The library's figures are multiplied by the sample interval to get seconds and go in as a
  // single batch of n. *value stays 0, as there is no single edge to show, which is why the status
  // says none on screen.
  AddEdgeBatch(owner->statistics, r.minimum * tb.interval, r.maximum * tb.interval,
               r.mean * tb.interval, n, true, 0);
  *status = kMeasStatusNoneOnScreen;
}

// The TIE of every data edge of D against the midpoints of the recovered clock of the clock
// source; the active edge list and middle level are D's. `owner` keeps the per-edge statistics,
// arrays and tracker: the data part, also when the clock part measures on its behalf.
void RecoveredClockTie(sMeasInstance* d, sMeasInstance* owner, int32_t clockSource,
                       int32_t* status, double* value, uint32_t newData) {
  *value = 0.0;
  if (!EnoughEdges()) {
    *status = kMeasStatusNoEdge;
    return;
  }
  cJitterRun run(owner, newData);
  if (SerialDataNeighbours().Settings().method == kRecoverPciExpress) {
    ComplianceStatistics(d, owner, status, value);
    return;
  }
  const sMeasInstance* clock = FindClockRecoveryInstance(clockSource);
  if (clock == nullptr || clock->params == nullptr) {
    run.Fail(kMeasStatusFailed, status, value);
    return;
  }
  const std::vector<double>& c = SerialResultsOf(clock).edges;
  // Two times are the least that give a midpoint. The check also protects c.size() - 2 below,
  // which is unsigned and would wrap to a huge index.
  if (c.size() < 2) {
    run.Fail(g_LastClockRecoveryStatus, status, value);
    return;
  }
  g_SettingsEcho.slope = kSlopeBoth;
  g_SettingsEcho.clockRate = AuxValue1(*clock->params);
  const cFullRecordScope full(d->source);
  const sJitterTimebase tb = JitterTimebase(d->source);
  if (!Usable(tb.interval)) {
    run.Fail(kMeasStatusFailed, status, value);
    return;
  }
  const int32_t units = JitterUnitsWord(*d->params);
  const bool refine = UseCrossingRefinement(d);
  struct sEdge {
    int32_t slope;
    uint32_t number;
    sJitterEdge e;
  };
  // All crossings are collected before the first TIE is added, so a failing crossing ends the
  // measurement with no values in the run.
  std::vector<sEdge> edges;
  cEdgesInTimeOrder walk(g_MeasPassState.firstEdgeSlope);
  int32_t s = 0;
  uint32_t n = 0;
  while (walk.Next(&s, &n)) {
    const sJitterEdge e = JitterCrossing(d, newData, n, s, refine);
    if (e.status == kMeasStatusEdgeUnusable) continue;
    if (e.status >= kMeasStatusFailed) {
      run.Fail(e.status, status, value);
      return;
    }
    edges.push_back({s, n, e});
  }
  // Only edges between the first and the last recovered time have a midpoint on each side to
  // be measured against: an edge outside would be taken a whole bit from its own.
  size_t k = 0;
  while (k < edges.size() && tb.Time(edges[k].e.position) < c[0]) ++k;
  const size_t last = c.size() - 2;
  // Edges and clock times both ascend, so m never has to go back. For clock times 0, 10, 20, 30
  // the midpoints are 5, 15, 25; an edge at 14 moves m from 0 to 1, stops there because 25 is
  // farther, and gets a TIE of -1.
  size_t m = 0;
  auto middle = [&](size_t j) { return (c[j] + c[j + 1]) / 2.0; };
  for (; k < edges.size(); ++k) {
    const double t = tb.Time(edges[k].e.position);
    if (t > c.back()) break;
    while (m < last && std::fabs(t - middle(m + 1)) < std::fabs(t - middle(m))) ++m;
    const double mid = (middle(m) - tb.origin) / tb.interval;
    // The clock interval around this midpoint serves as the bit length, so unit intervals follow a
    // clock of varying rate. If it is 0 the division is skipped.
    const double bit = c[m + 1] - c[m];
    double tie = (edges[k].e.position - mid) * tb.interval;
    if (units == kTieUnitIntervals && bit > 0.0) tie /= bit;
    run.Add(tie, 0, 1, tb.Time((mid + edges[k].e.position) / 2.0), kSpanFactor * bit,
            static_cast<int32_t>(mid + 0.5));
    run.SetLastPosition(static_cast<int32_t>(edges[k].e.position));
    // Edge and midpoint must both be on screen, since a marker goes to each of them.
    if (!run.Chosen() && EdgeOnScreen(d->source, edges[k].slope, edges[k].number, 0, 0) &&
        SerialTimeOnScreen(d->source, middle(m)))
      run.Choose(tie, 0, middle(m), t, JitterLevel(tb, edges[k].e.raw));
  }
  run.Finish(status, value);
}

sEdgeList* ParkedEdges(const sMeasInstance* i) {
  sMeasAlgorithmState* s = AlgorithmStateOf(i);
  return s != nullptr ? s->edgeList.get() : nullptr;
}

// Must come first in both part functions, because they write to i->params straight after it.
bool HasRecord(sMeasInstance* i, int32_t* status) {
  if (i != nullptr && i->params != nullptr) return true;
  ShowUserMessage(kPartMissingMessage);
  *status = kMeasStatusFailed;
  return false;
}

// A partner that is absent or has no record counts as stale too, so once this returns false the
// partner and its params can be dereferenced.
bool PartnerStale(const sMeasInstance* i) {
  const sMeasInstance* partner = PairPartner(i);
  return partner == nullptr || partner->params == nullptr ||
         partner->params->status == kMeasWaitingForPartner;
}

}  // namespace data_tie

int32_t ComputeDataTieDataPart(sMeasInstance* i, int32_t* status, double* value,
                               uint32_t newData) {
  *value = 0.0;
  if (!data_tie::HasRecord(i, status)) return 0;
  // Tells the other part, through its PartnerStale check, that this one has run.
  i->params->status = 0;
  sMeasInstance* clock = PairPartner(i);
  if (clock != nullptr && clock->source == i->source) {
    // On one source the clock part, which the engine runs first, has measured for both.
    *status = kMeasWaitingForPartner;
    return 0;
  }
  if (data_tie::PartnerStale(i)) {
    *status = kMeasWaitingForPartner;
    // The live edge list will not be there for the clock part's later run, so it is parked with
    // the instance. The first slope goes into spare2, from where the clock part reads it back.
    if (!ParkLiveEdges(i)) *status = kMeasStatusFailed;
    i->params->spare2[data_tie::kParkedSlopeWord] = g_MeasPassState.firstEdgeSlope;
    return 0;
  }
  data_tie::RecoveredClockTie(i, i, PairPartner(i)->source, status, value, newData);
  MarkPairStale(i);
  return 0;
}

// Runs on behalf of the data part, which is passed as both measured instance and owner, so
// statistics land there while status and value are returned here.
int32_t ComputeDataTieClockPart(sMeasInstance* i, int32_t* status, double* value,
                                uint32_t newData) {
  *value = 0.0;
  if (!data_tie::HasRecord(i, status)) return 0;
  i->params->status = 0;
  sMeasInstance* data = PairPartner(i);
  if (data != nullptr && data->params != nullptr && data->source == i->source) {
    // Both parts on one source: the live edge list is the data's own.
    data_tie::RecoveredClockTie(data, data, i->source, status, value, newData);
    MarkPairStale(i);
    return 0;
  }
  if (data_tie::PartnerStale(i)) {
    *status = kMeasWaitingForPartner;
    return 0;
  }
  // `data` cannot be null here, because PartnerStale has just ruled that out. Without a parked
  // list nothing can be measured, and the pair is marked stale as after a measurement.
  sEdgeList* parked = data_tie::ParkedEdges(data);
  if (parked == nullptr) {
    *status = kMeasStatusFailed;
    MarkPairStale(i);
    return 0;
  }
  // RecoveredClockTie reads edges, middle level and first slope from the globals, so all three
  // must be exchanged together: crossings searched at the clock's own level would not be the
  // data's. They are restored before returning whatever status came back.
  sEdgeList* live = ActiveEdgeList();
  const double middle = g_MeasPassState.middleLevel;
  const int32_t slope = g_MeasPassState.firstEdgeSlope;
  SetActiveEdgeList(parked);
  g_MeasPassState.middleLevel = AuxValue1(*data->params);
  g_MeasPassState.firstEdgeSlope = data->params->spare2[data_tie::kParkedSlopeWord];
  data_tie::RecoveredClockTie(data, data, i->source, status, value, newData);
  SetActiveEdgeList(live);
  g_MeasPassState.middleLevel = middle;
  g_MeasPassState.firstEdgeSlope = slope;
  MarkPairStale(i);
  return 0;
}
