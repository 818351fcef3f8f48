/*
 * Turns the edges of a record into a list of recovered clock times. ComputeClockRecovery decides
 * whether a run is due, and RecoverClockWith fills an sRecoveryRun and picks the method from the
 * settings. The loop methods gather edge positions, pass them through FollowEdges to RunClockLoop,
 * and let LoopOutcome explain an empty list; the constant-frequency and PCI Express methods lay
 * evenly spaced ticks instead. Positions are counted in samples and become times only when stored.
 * The edge data and g_MeasPassState are read here but not set, so they must be ready before a run.
 */
#include "measure/clock_recovery.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/signal_categories.h"
#include "core/user_messages.h"
#include "measure/crossing_times.h"
#include "measure/data_tie.h"
#include "measure/jitter_run.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/record_view.h"
#include "measure/recovered_clock.h"
#include "measure/serial_analysis_options.h"
#include "measure/serial_data_neighbours.h"
#include "measure/serial_record.h"
#include "measure/serial_results.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "quaver/quaver.h"
#include "signals/scope_signal.h"

namespace clock_recovery {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSettleMargin = 1.002;
constexpr int32_t kStatusNotRealTime = 18;
constexpr int32_t kStatusNoFreshData = 28;
// Seconds, applied whatever data rate is set: 0.4 ns (2.5 Gb/s) passes, while 0.2 ns (5 Gb/s) is
// refused.
constexpr double kPciUnitIntervalLow = 3e-10;
constexpr double kPciUnitIntervalHigh = 5e-10;
constexpr double kSpreadBandwidth = 1500000.0;
constexpr double kHalf = 0.5;

// Stricter than its name: zero and negative values fail along with NaN and infinity, because the
// callers divide by these values or need a positive rate.
bool Finite(double v) { return std::isfinite(v) && v > 0.0; }

void ShowRecoveryMessage(int32_t n, const std::string& substitution = std::string()) {
  ShowUserMessageWith(n, substitution.c_str(), kClockRecoveryMessageSlot);
}
void RemoveRecoveryMessage() { ShowUserMessage(-kClockRecoveryMessageSlot); }

// Everything the methods need of one run.
struct sRecoveryRun {
  sMeasInstance* i = nullptr;
  uint32_t newData = 0;
  sSerialDataSettings set;
  sJitterTimebase tb;
  // Index of the last sample, one less than the record length, so -1 for a length of 0.
  int32_t lastSample = 0;
  // Not owned: this is the caller's vector, which the methods fill directly.
  std::vector<double>* times = nullptr;
};

// The usable middle crossings of every edge in time order (alternating slopes), or of one slope.
int32_t EdgePositions(const sRecoveryRun& r, int32_t slope, std::vector<double>* positions,
                      double* level) {
  positions->clear();
  const bool refine = UseCrossingRefinement(r.i);
  auto take = [&](int32_t s, uint32_t n) {
    const sJitterEdge e = JitterCrossing(r.i, r.newData, n, s, refine);
    // An unusable edge is skipped without ending the search, while any other failing status stops
    // it. The level comes from the first usable crossing, so with none the caller's starting value
    // stays.
    if (e.status == kMeasStatusEdgeUnusable) return 0;
    if (e.status >= kMeasStatusFailed) return e.status;
    if (positions->empty()) *level = e.raw;
    positions->push_back(e.position);
    return 0;
  };
  if (slope == kSlopeBoth) {
    cEdgesInTimeOrder edges(g_MeasPassState.firstEdgeSlope);
    int32_t s = 0;
    uint32_t n = 0;
    while (edges.Next(&s, &n))
      if (const int32_t st = take(s, n); st != 0) return st;
    return 0;
  }
  const int32_t count = JitterEdgeCount(slope);
  // Edge numbers start at 1, so the count itself is the last valid number.
  for (int32_t n = 1; n <= count; ++n)
    if (const int32_t st = take(slope, static_cast<uint32_t>(n)); st != 0) return st;
  return 0;
}

// The end of a loop recovery: times, or why there are none.
int32_t LoopOutcome(const sRecoveryRun& r, double settle, double settleTime) {
  if (!r.times->empty()) {
    // The old message has to go first, or it would take the right-reference message below with it,
    // as both use one slot.
    RemoveRecoveryMessage();
    if (SerialDataNeighbours().RecoveredClockNeedsRightReference(settleTime))
      ShowRecoveryMessage(kMessageRightReference);
    return 0;
  }
  // Tells a record that is too short from a loop that failed on enough data. A settle length of
  // 12345 samples needs floor(12369.69) = 12369: a record at least that long reports no lock, a
  // shorter one names 12369 as the points required.
  const double needed = std::floor(kSettleMargin * settle);
  if (r.lastSample + 1.0 >= needed) {
    ShowRecoveryMessage(kMessageNoLock);
    return kMeasStatusNoLock;
  }
  ShowRecoveryMessage(kMessageTooFewPoints, std::to_string(static_cast<int64_t>(needed)));
  return kMeasStatusTooFewPoints;
}

// The phase-locked loops over edge positions (methods 0, 4, 5 and the phase-locked explicit
// clock), with the nominal rate f0.
int32_t FollowEdges(const sRecoveryRun& r, const std::vector<double>& positions, double f0,
                    bool secondOrder) {
  const sSerialDataSettings& set = r.set;
  if (!Finite(f0) || !Finite(set.loopBandwidth) || (secondOrder && !Finite(set.damping))) {
    ShowRecoveryMessage(kMessageNoLock);
    return kMeasStatusFailed;
  }
  const sSerialAnalysisOptions& o = SerialAnalysisOptions();
  sLoopFilter loop;
  loop.secondOrder = secondOrder;
  loop.omega = kTwoPi * set.loopBandwidth;
  if (secondOrder) {
    // Converts the loop bandwidth into the two gains through the damping. When the squared damping
    // is 0.5, g is 0 and wn equals omega, so k1 is about 1.414 * omega and k2 is omega squared. A
    // damping of 1 gives g = 1 and a smaller wn, omega / 1.554.
    const double g = 2.0 * set.damping * set.damping - 1.0;
    const double wn = loop.omega / std::sqrt(g + std::sqrt(g * g + 1.0));
    loop.k1 = 2.0 * set.damping * wn;
    loop.k2 = wn * wn;
  }
  loop.nominal = f0;
  // A tracking setting over a bandwidth is a time, and dividing by the sample interval makes it
  // samples: 2 / 1 MHz at 0.1 ns a sample is about 20000.
  loop.settle = std::floor(o.trackFreqToMemory / set.loopBandwidth / r.tb.interval);
  if (!std::isfinite(loop.settle)) loop.settle = 0.0;
  loop.centring = !secondOrder && set.centring != 0;
  RunClockLoop(positions, loop, {r.times, r.tb.interval, r.tb.origin, r.lastSample});
  // The loop settles that many samples after the first edge it follows.
  const double settleSample = positions.empty() ? loop.settle : loop.settle + std::floor(positions[0]);
  return LoopOutcome(r, loop.settle, settleSample * r.tb.interval + r.tb.origin);
}

int32_t LoopRecovery(const sRecoveryRun& r, bool secondOrder) {
  std::vector<double> positions;
  double level = g_MeasPassState.middleLevel;
  const int32_t st = EdgePositions(r, kSlopeBoth, &positions, &level);
  if (st >= kMeasStatusFailed) return st;
  // The edge count was checked before the method was chosen, but unusable crossings have been
  // dropped since, so it is checked again here.
  if (positions.size() < 2) {
    ShowRecoveryMessage(kMessageNoEdges);
    return kMeasStatusNoEdge;
  }
  SetAuxValue2(*r.i->params, level);
  return FollowEdges(r, positions, r.set.dataRate, secondOrder);
}

int32_t ConstantFrequency(const sRecoveryRun& r) {
  const bool automatic = r.set.automaticRate != 0;
  // An automatic rate is estimated from the data, so only a fixed rate has to be valid beforehand.
  if (!automatic && !Finite(r.set.dataRate)) return kMeasStatusFailed;
  sDataClockGrid grid;
  const int32_t st = DataClockGrid(r.i, r.newData, automatic ? kClockModeEstimate : kClockModeRate,
                                   r.set.dataRate, &grid);
  if (st == kMeasStatusNoEdge) ShowRecoveryMessage(kMessageNoEdges);
  if (st >= kMeasStatusFailed) return st;
  // The grid can succeed without a usable phase; no tick may be placed from the phase then.
  if (g_ClockPhase.status != 0) return g_ClockPhase.status;
  const double u = grid.unitInterval;
  double first = 0.0, last = static_cast<double>(r.lastSample);
  SerialShownRange(r.i->source, &first, &last);
  last = std::min(last, static_cast<double>(r.lastSample));
  double phase = g_ClockPhase.phase;
  // Moves a negative phase up by whole unit intervals, which keeps the grid: with u = 4, a phase
  // of -10 gains 3 * 4 and becomes 2.
  if (phase < 0.0) phase += u * std::ceil(-phase / u);
  // Ticks lie half a unit interval after the grid lines: phase 2 and u = 4 give 4, 8, 12 and so
  // on, up to the end of the shown range or of the record, whichever comes first.
  for (double tick = phase + kHalf * u;
       tick <= last && r.times->size() < static_cast<size_t>(kRecoveredClockCapacity); tick += u)
    r.times->push_back(r.tb.Time(tick));
  // Replaces the set rate stored by RecoverClockWith with the grid's own: 4 samples of 0.1 ns make
  // 2.5 GHz.
  SetAuxValue1(*r.i->params, 1.0 / (u * r.tb.interval));
  SetAuxValue2(*r.i->params, g_MeasPassState.middleLevel);
  RemoveRecoveryMessage();
  return 0;
}

int32_t ExplicitClock(const sRecoveryRun& r) {
  const int32_t slope = r.i->params->edgeDirection;
  std::vector<double> edges;
  double level = g_MeasPassState.middleLevel;
  // Any direction other than both or falling is taken as rising.
  const int32_t st = EdgePositions(r, slope == kSlopeBoth ? kSlopeBoth : (slope == kSlopeFalling ? kSlopeFalling : kSlopeRising), &edges, &level);
  if (st >= kMeasStatusFailed) return st;
  if (edges.size() < 2) {
    ShowRecoveryMessage(kMessageNoEdges);
    return kMeasStatusNoEdge;
  }
  const int32_t m = r.set.multiplier;
  if (m < 1) return kMeasStatusFailed;
  std::vector<double> positions;
  positions.push_back(edges[0]);
  for (size_t k = 1; k < edges.size(); ++k) {
    const double a = edges[k - 1], b = edges[k];
    // Divides the gap between two clock edges evenly: edges at 100 and 140 with m = 4 add 110, 120
    // and 130, and the edge at 140 follows after the loop.
    for (int32_t j = 1; j < m; ++j) positions.push_back(a + j * (b - a) / m);
    positions.push_back(b);
    if (positions.size() >= static_cast<size_t>(kRecoveredClockCapacity)) break;
  }
  // The capacity is tested only after a whole gap has been added, so the list can be a few
  // positions too long and is cut here.
  positions.resize(std::min(positions.size(), static_cast<size_t>(kRecoveredClockCapacity)));
  SetAuxValue2(*r.i->params, level);
  // The positions are already multiplied, so the loop's nominal rate has to be multiplied as well,
  // or it would start at the rate of the undivided clock.
  if (r.set.phaseLocked != 0) return FollowEdges(r, positions, m * r.set.dataRate, false);
  for (double p : positions) r.times->push_back(r.tb.Time(p));
  RemoveRecoveryMessage();
  return 0;
}

// Both kinds of failure return the same status and differ only in the message. The points named
// are the unit intervals wanted over those per sample: 1000 / (2.5 GHz * 0.1 ns) = 4000. A result
// that is not finite becomes 0, since casting it to an integer is undefined.
int32_t PciExpressFailure(const sRecoveryRun& r, bool tooFewPoints) {
  const sSerialAnalysisOptions& o = SerialAnalysisOptions();
  if (tooFewPoints) {
    const double points = o.clockRecoveryUi / (r.set.dataRate * r.tb.interval);
    ShowRecoveryMessage(kMessageTooFewPoints,
                        std::to_string(static_cast<int64_t>(std::isfinite(points) ? points : 0)));
  } else {
    ShowRecoveryMessage(kMessageNoEdges);
  }
  r.times->clear();
  return kMeasStatusNoEdge;
}

int32_t PciExpress(const sRecoveryRun& r) {
  const cKeptFullRecord full(r.i->source, &WritableSerialResults(r.i)->fullRecord);
  const sSerialAnalysisOptions& o = SerialAnalysisOptions();
  const double rate = r.set.dataRate;
  if (!Finite(rate)) return kMeasStatusFailed;
  std::vector<double> volts;
  if (!SerialRecordVolts(r.i->source, &volts)) return PciExpressFailure(r, true);
  const double wanted = std::floor(o.clockRecoveryUi / rate / r.tb.interval);
  // Only the start of the record is used, as many samples as the wanted unit intervals cover. A
  // wanted count that is not finite becomes 0 and fails the next test.
  const int32_t n = static_cast<int32_t>(
      std::min(std::isfinite(wanted) ? std::max(wanted, 0.0) : 0.0, static_cast<double>(volts.size())));
  if (n < 2) return PciExpressFailure(r, true);
  const auto range = std::minmax_element(volts.begin(), volts.end());
  if (*range.second - *range.first < o.minVoltage) return PciExpressFailure(r, true);
  cQuaverHandles handles;  // every handle the recovery gets is freed
  sQuaverRecord record{n, 0, r.tb.interval, volts.data()};
  if (o.interpMethod != kQuaverNoInterpolation) {
    sQuaverRecord up;
    if (QUAVER_INTERPOLATE_POINTS(o.interpMethod, record, n, 0, n - 1, o.trim, &up,
                                  handles.Next()) < 0)
      return PciExpressFailure(r, false);
    record = up;
  }
  // Interpolation may have changed the interval and the count, so everything below uses those of
  // the record in use and not r.tb.interval.
  const double dt = record.interval;
  int32_t count = 0;
  const double* p = nullptr;
  // The width limits are set in unit intervals and passed in samples: 0.5 at 2.5 GHz and 0.1 ns
  // becomes 0.5 / 0.25 = 2.
  const sQuaverWidthFilter filter{o.minWidth / (rate * dt), o.maxWidth / (rate * dt),
                                  static_cast<double>(o.minLimit),
                                  static_cast<double>(o.maxLimit)};
  if (QUAVER_FIND_CROSSOVERS_FILT(o.interpMethod, record, o.sampleThreshold, o.crossingValue,
                                  o.samplePointsAboveThreshold, filter, 0, record.count - 1,
                                  &count, &p, handles.Next()) < 0 ||
      count < 1)
    return PciExpressFailure(r, false);
  double ui = 0.0;
  if (QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(o.clockRecoveryMethod, count, p, 0, dt, 1.0 / rate, 0,
                                           count - 1, &ui) < 0 ||
      ui < kPciUnitIntervalLow || ui > kPciUnitIntervalHigh)
    return PciExpressFailure(r, false);
  // The jitter window is centred on the record: 250 unit intervals at 0.25 a sample reach 500
  // samples to each side, so 4000 samples give 1500 to 2500.
  const int32_t half = static_cast<int32_t>(o.jitterAnalysisUi * kHalf / rate / dt);
  const int32_t start = std::max(record.count / 2 - half, 0);
  const int32_t end = std::min(record.count / 2 + half, record.count - 1);
  const int32_t first = static_cast<int32_t>(std::lower_bound(p, p + count, start) - p);
  // The binary searches need the crossings in ascending order. stop is the first crossing at or
  // after the window's end and is itself excluded, so a record with no crossing there fails below.
  const int32_t stop = static_cast<int32_t>(std::lower_bound(p, p + count, end) - p);
  if (first >= count || stop >= count || stop - 1 < first) return PciExpressFailure(r, false);
  const sQuaverJitter* jitter = nullptr;
  double offset = 0.0;
  if (QUAVER_JITTER_VALUES(count, p, 0, first, stop - 1, ui, dt, &jitter, handles.Next()) < 0 ||
      QUAVER_NORMALIZED_JITTER_OFFSET(o.jitterNormalizeMethod, jitter, first, stop - 1, &offset) <
          0)
    return PciExpressFailure(r, false);
  const double u = ui / dt;
  // Starts half a unit interval after the first crossing in the window, shifted by the jitter
  // offset so that the ticks do not hang on that single crossing's own jitter.
  double position = kHalf * u + p[first] + offset;
  if (position < 0.0) position += u * std::ceil(-position / u);
  const double lastPosition = static_cast<double>(record.count - 1);
  for (; position <= lastPosition &&
         r.times->size() < static_cast<size_t>(std::min(o.jitterAnalysisUi, kRecoveredClockCapacity));
       position += u)
    r.times->push_back(r.tb.origin + position * dt);
  const cScopeSignal* s = MeasSignal(r.i->source);
  const double increment = s != nullptr ? s->GetVerticalIncrement(kContextCurrent) : 0.0;
  // The level reported is the code of 0 V, not that of a crossing: an offset of 0.2 V with an
  // increment of 0.01 gives -20. Without a signal or an increment it is 0.
  const double zero = s != nullptr && increment != 0.0
                          ? -s->GetVerticalOffset(kContextCurrent) / increment
                          : 0.0;
  SetAuxValue2(*r.i->params, zero);
  RemoveRecoveryMessage();
  return 0;
}

}  // namespace clock_recovery

bool SerialFreshData(const sMeasInstance* i, uint32_t newData) {
  if (i == nullptr) return false;
  return newData != 0 || i->newData != 0 || SignalCategoryOfId(i->source) == kCategoryFunction;
}

// Steps from edge to edge, keeping the clock's phase in phi and the whole bits seen in acc, so
// that acc - phi is the phase error that corrects the next rate. At 0.1 unit intervals a sample,
// edges at 100 and 131 are 3.1 apart and count as 3 bits; ticks fall at 115, 125 and 135, phi ends
// at 0.1, and the error of -0.1 slows the next step.
void RunClockLoop(const std::vector<double>& positions, const sLoopFilter& loop,
                  const sLoopOutput& out) {
  std::vector<double>& times = *out.times;
  times.clear();
  if (positions.size() < 2) return;
  const double dt = out.interval;
  const double settle = loop.settle + std::floor(positions[0]);
  double phi = 0.0, acc = 0.0, integrator = 0.0;
  double errorSum = 0.0, frequencySum = 0.0, counted = 0.0;
  for (size_t j = 1; j < positions.size(); ++j) {
    const double t = positions[j], p = positions[j - 1];
    const double e = acc - phi;
    const double f = loop.secondOrder ? (e * loop.k1 + integrator + loop.nominal) * dt
                                      : (e * loop.omega + loop.nominal) * dt;
    // A rate that is not positive means the loop has run away, and the divisions by f below could
    // not go on. The empty list is what LoopOutcome reads as no lock.
    if (!(f > 0.0) || !std::isfinite(f)) {
      times.clear();
      return;
    }
    const double u = (t - p) * f;
    const double b = p - phi / f;
    phi += u;
    acc += std::floor(u + clock_recovery::kHalf) - phi;
    double k = b + clock_recovery::kHalf / f;
    // The means used for centring leave out the edges before the loop has settled, whose errors
    // would shift the result.
    if (k >= settle) {
      errorSum += e;
      frequencySum += f;
      counted += 1.0;
    }
    // phi is reduced even when a tick is not stored, because the next step expects only the
    // fraction of a bit in it.
    while (phi >= 1.0) {
      k += 1.0 / f;
      if (k >= settle && times.size() < static_cast<size_t>(kRecoveredClockCapacity))
        times.push_back(k * dt + out.origin);
      phi -= 1.0;
    }
    acc += phi;
    if (loop.secondOrder) integrator += dt * (acc - phi) * (t - p) * loop.k2;
  }
  if (loop.centring && counted > 0.0) {
    const double meanError = errorSum / counted;
    const double meanFrequency = frequencySum / counted;
    // Whole bits are removed from the mean error, since only the fraction moves the ticks: 1.1
    // leaves 0.1, which at 0.1 unit intervals a sample is one sample interval.
    const double offset =
        (meanError - std::floor(meanError + clock_recovery::kHalf)) / meanFrequency * dt;
    for (double& time : times) time -= offset;
  }
  const double lastTime = out.origin + out.lastSample * dt;
  // Comes after the centring, which can move times past either end; a tick can also lie beyond the
  // last edge followed, and so beyond the record.
  times.erase(std::remove_if(times.begin(), times.end(),
                             [&](double x) { return x < out.origin || x > lastTime; }),
              times.end());
}

int32_t ComputeClockRecovery(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  using namespace clock_recovery;
  *value = 0.0;
  if (i == nullptr || i->params == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  sSerialResults* results = WritableSerialResults(i);
  // Tested before the fresh-data check, so times from an earlier run are dropped even when nothing
  // new has arrived.
  if (!SerialDataNeighbours().RealTimeSamples(i->source)) {
    RemoveRecoveryMessage();
    results->edges.clear();
    *status = kStatusNotRealTime;
    return 0;
  }
  if (!SerialFreshData(i, newData)) {
    *status = kStatusNoFreshData;
    return 0;
  }
  *status = RecoverClockWith(i, newData, SerialDataNeighbours().Settings(), &results->edges);
  return 0;
}

// The instance must have a parameter record and times must not be null, as both are used at once.
// Whatever the vector held is lost, even when the run fails.
int32_t RecoverClockWith(sMeasInstance* i, uint32_t newData, const sSerialDataSettings& settings,
                         std::vector<double>* times) {
  using namespace clock_recovery;
  sRecoveryRun r;
  r.i = i;
  r.newData = newData;
  r.set = settings;
  r.tb = JitterTimebase(i->source);
  r.lastSample = SerialRecordLength(i->source) - 1;
  r.times = times;
  r.times->clear();
  SetAuxValue1(*i->params, r.set.dataRate);
  int32_t st = kMeasStatusFailed;
  const bool enoughEdges =
      JitterEdgeCount(kSlopeBoth) >= 2 && g_MeasPassState.firstEdgeSlope != kSlopeNone;
  if (!Finite(r.tb.interval)) {
    st = kMeasStatusFailed;
  } else if (r.set.method == kRecoverExplicitClock) {
    st = ExplicitClock(r);
  } else if (r.set.method == kRecoverPciExpress) {
    st = PciExpress(r);
  } else if (!enoughEdges) {
    ShowRecoveryMessage(kMessageNoEdges);
    st = kMeasStatusNoEdge;
  } else if (r.set.method == kRecoverConstant || r.set.method == kRecoverConstantSata) {
    st = ConstantFrequency(r);
  } else {
    st = LoopRecovery(r, r.set.method == kRecoverSecondOrder);
  }
  // A method can fail after storing some times, so the list is emptied here for all of them.
  if (st >= kMeasStatusFailed) r.times->clear();
  g_LastClockRecoveryStatus = st;
  return st;
}
