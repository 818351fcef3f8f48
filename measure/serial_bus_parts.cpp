/*
 * Runs one part of a ring of linked instances and, once no part of the ring is waiting any more,
 * turns the edges they parked into a bit list. Each run parks its own edges and slope first; the
 * run that completes the ring replays the parked lists into crossing times, samples the data
 * source's volts and passes both to the frame extractors. The replay works through the active edge
 * list and g_MeasPassState, which the other measurement code shares, so both are saved before it
 * and put back afterwards.
 */
#include "measure/serial_bus_parts.h"

#include <vector>

#include "core/user_messages.h"
#include "measure/clock_recovery.h"
#include "measure/crossing_times.h"
#include "measure/delta_phase.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/jitter_run.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_result_fields.h"
#include "measure/serial_bit_extract.h"
#include "measure/serial_record.h"
#include "measure/serial_results.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"

namespace serial_bus_parts {

constexpr int32_t kPartMissingMessage = 13;
constexpr int32_t kSlopeWord = 2;
constexpr int32_t kParkedSlopeWord = 0;
constexpr int32_t kRingLimit = 4;
constexpr int32_t kStatusNoFreshData = 28;

struct sParts {
  sMeasInstance* clock = nullptr;
  sMeasInstance* data = nullptr;
  sMeasInstance* select = nullptr;
  std::vector<sMeasInstance*> all;
};

// Collects the instances by following partner links, with i first. The walk ends when it returns
// to i, at a missing instance or parameter record, or after four steps, so a chain that never
// closes cannot loop forever. Each entry of `all` has a parameter record, which the later loops
// rely on.
sParts Ring(sMeasInstance* i) {
  sParts p;
  sMeasInstance* at = i;
  for (int32_t n = 0; at != nullptr && at->params != nullptr && n < kRingLimit; ++n) {
    p.all.push_back(at);
    switch (at->type) {
      case 183:
      case 187:
      case 190: p.clock = at; break;
      case 184:
      case 188:
      case 191: p.data = at; break;
      case 185: p.select = at; break;
      default: break;
    }
    at = at->params->partner;
    if (at == i) break;
  }
  return p;
}

// The return value carries nothing; callers drop it in a comma expression and return 0 themselves.
bool Missing(int32_t* status) {
  ShowUserMessage(kPartMissingMessage);
  *status = kMeasStatusFailed;
  return true;
}

// The list stays owned by the algorithm state; null when there is no state or no list.
sEdgeList* Parked(const sMeasInstance* i) {
  sMeasAlgorithmState* s = AlgorithmStateOf(i);
  return s != nullptr ? s->edgeList.get() : nullptr;
}

// The crossing times of every edge of one slope on a part's parked list.
int32_t EdgeTimes(const sMeasInstance* part, int32_t slope, std::vector<double>* times) {
  times->clear();
  sEdgeList* list = Parked(part);
  if (list == nullptr) return kMeasStatusFailed;
  // The crossing search is handed no list or level, so the part's parked ones are made current
  // first. They are not restored here; Part does that after the extraction.
  SetActiveEdgeList(list);
  g_MeasPassState.middleLevel = AuxValue1(*part->params);
  g_MeasPassState.firstEdgeSlope = part->params->spare2[kParkedSlopeWord];
  const int32_t count = slope == kSlopeRising ? list->risingCount : list->fallingCount;
  const cScopeSignal* s = MeasSignal(part->source);
  for (int32_t n = 1; n <= count; ++n) {
    int32_t st = 0;
    double position = 0.0;
    RawCrossingPosition(part->source, static_cast<uint32_t>(n), kLevelMiddle, slope,
                        kMeasNoTime, false, &st, &position);
    // An edge that cannot be refined is left out and the rest go on; this test has to precede the
    // general failure test below.
    if (st == kCrossingRefineFailed) continue;
    if (st >= kMeasStatusFailed) return st;
    times->push_back(PositionTime(s, position));
  }
  return 0;
}

// The level of a part's source at a time against its parked middle level.
class cLevelSampler {
 public:
  // The record is converted to volts once, so that each later bit costs only an interpolation. The
  // parked middle level goes through RawLevel like the samples do, which puts both in the same
  // unit.
  explicit cLevelSampler(const sMeasInstance* part) : signal_(MeasSignal(part->source)) {
    SerialRecordVolts(part->source, &volts_);
    threshold_ = RawLevel(signal_, AuxValue1(*part->params), false);
  }
  int32_t Bit(double t, uint8_t* bit) const {
    *bit = 0;
    if (signal_ == nullptr || volts_.empty()) return kMeasStatusFailed;
    const double dt = signal_->GetSampleInterval(kContextCurrent);
    const double x = (t - signal_->GetSampleOrigin(kContextCurrent)) / dt;
    // Written as a negated range test so that a NaN position, as from a zero interval, is turned
    // away along with times outside the record.
    if (!(x >= 0.0 && x <= static_cast<double>(volts_.size() - 1))) return kCrossingRefineFailed;
    const size_t j = static_cast<size_t>(x);
    // Interpolates between the two neighbouring samples: position 2.25 between 1.0 V and 3.0 V
    // gives 1.5 V. The last sample has no right neighbour and stands alone. A level equal to the
    // threshold reads as 1.
    const double v = j + 1 < volts_.size() ? volts_[j] + (volts_[j + 1] - volts_[j]) * (x - j)
                                           : volts_[j];
    *bit = v >= threshold_ ? 1 : 0;
    return 0;
  }

 private:
  const cScopeSignal* signal_;
  std::vector<double> volts_;
  double threshold_ = 0.0;
};

// Any slope word other than rising counts as falling.
int32_t ClockSlope(const sMeasInstance* clock) {
  return clock->params->words[kSlopeWord] == kSlopeRising ? kSlopeRising : kSlopeFalling;
}

double SampleTime(int32_t source, double index) {
  return PositionTime(MeasSignal(source), index);
}

// Returns 0 or the first status that stops the work; the data part's list is emptied before
// anything can fail.
int32_t Extract(const sParts& p, bool i2c) {
  std::vector<sSerialBit>& bits = WritableSerialResults(p.data)->bits;
  bits.clear();
  const cLevelSampler data(p.data);
  const tSerialBitAt sampler = [&data](double t, uint8_t* b) { return data.Bit(t, b); };
  if (i2c) {
    sI2cEdges in;
    std::vector<double> rising, falling;
    int32_t st = EdgeTimes(p.data, kSlopeRising, &rising);
    if (st == 0) st = EdgeTimes(p.data, kSlopeFalling, &falling);
    if (st == 0) st = EdgeTimes(p.clock, kSlopeRising, &in.sclRising);
    if (st != 0) return st;
    if (rising.size() + falling.size() < 2 || in.sclRising.size() < 2) return kMeasStatusNoEdge;
    size_t r = 0, f = 0;
    while (r < rising.size() || f < falling.size()) {
      // Merges the two sorted lists into one in time order, the falling edge first on a tie.
      // Rising {3, 8} and falling {1, 8} give 1 falling, 3 rising, 8 falling, 8 rising.
      const bool takeRising = f >= falling.size() || (r < rising.size() && rising[r] < falling[f]);
      in.sda.push_back({takeRising ? rising[r++] : falling[f++], takeRising});
    }
    const cScopeSignal* scl = MeasSignal(p.clock->source);
    in.sclInterval = scl != nullptr ? scl->GetSampleInterval(kContextCurrent) : 0.0;
    const cLevelSampler clock(p.clock);
    // A failed sample counts as low, so an SDA edge at such a time is not taken for a start or
    // stop.
    const auto high = [&clock](double t) {
      uint8_t b = 0;
      return clock.Bit(t, &b) == 0 && b != 0;
    };
    return ExtractI2cFrames(in, high, sampler, &bits);
  }
  std::vector<double> clock;
  int32_t st = EdgeTimes(p.clock, ClockSlope(p.clock), &clock);
  if (st != 0) return st;
  if (clock.size() < 2) return kMeasStatusNoEdge;
  if (p.select == nullptr) {
    // The last sample's index is the length less one; the second auxiliary value of the clock part
    // supplies the frame gap.
    const sSpiClock in{clock, SampleTime(p.clock->source, 0.0),
                       SampleTime(p.clock->source, SerialRecordLength(p.clock->source) - 1.0),
                       AuxValue2(*p.clock->params)};
    return ExtractSpiFrames(in, sampler, &bits);
  }
  sSpiSelect in;
  in.clock = clock;
  const int32_t opening = p.select->params->words[kSlopeWord] == kSlopeRising ? kSlopeRising
                                                                              : kSlopeFalling;
  st = EdgeTimes(p.select, opening, &in.opening);
  if (st == 0) st = EdgeTimes(p.select, OppositeSlope(opening), &in.closing);
  if (st != 0) return st;
  // One kind of select edge is enough, since the window limits stand in for a missing opening or
  // closing.
  if (in.opening.empty() && in.closing.empty()) return kMeasStatusNoEdge;
  double first = 0.0, last = 0.0;
  SerialShownRange(p.select->source, &first, &last);
  in.windowStart = SampleTime(p.select->source, first);
  in.windowEnd = SampleTime(p.select->source, last);
  return ExtractSpiSelectFrames(in, sampler, &bits);
}

// Gives its outcome through *status; the return value and *value are 0 on every path.
int32_t Part(sMeasInstance* i, int32_t* status, double* value, uint32_t newData, bool i2c) {
  *value = 0.0;
  if (i == nullptr || i->params == nullptr) return Missing(status), 0;
  const sParts p = Ring(i);
  const bool needsSelect = i->type >= 183 && i->type <= 185;
  if (p.data == nullptr || p.clock == nullptr || (needsSelect && p.select == nullptr))
    return Missing(status), 0;
  // Marks this part as having run, so that the ring check below does not find it waiting.
  i->params->status = 0;
  *status = kMeasWaitingForPartner;
  // New data makes the old bits stale at once, even if this run ends up waiting.
  if (SerialFreshData(i, newData)) WritableSerialResults(p.data)->bits.clear();
  if (!ParkLiveEdges(i)) return Missing(status), 0;
  // EdgeTimes reads the slope back from here when another part's run does the extraction.
  i->params->spare2[kParkedSlopeWord] = g_MeasPassState.firstEdgeSlope;
  // With all three parts of a chip-select ring waiting, the first two runs return here and the
  // third extracts.
  for (const sMeasInstance* part : p.all)
    if (part->params->status == kMeasWaitingForPartner) return 0;
  sEdgeList* live = ActiveEdgeList();
  const double middle = g_MeasPassState.middleLevel;
  const int32_t slope = g_MeasPassState.firstEdgeSlope;
  // I2C keeps its earlier bit list when neither this part nor the data and clock parts have fresh
  // data.
  if (i2c && !SerialFreshData(i, newData) && !SerialFreshData(p.data, p.data->newData) &&
      !SerialFreshData(p.clock, p.clock->newData)) {
    *status = kStatusNoFreshData;
  } else {
    *status = Extract(p, i2c);
    if (*status != 0) WritableSerialResults(p.data)->bits.clear();
  }
  SetActiveEdgeList(live);
  g_MeasPassState.middleLevel = middle;
  g_MeasPassState.firstEdgeSlope = slope;
  // Sets the ring up for the next round, in which each of these parts must run again. A waveform
  // memory's part keeps its status and so does not hold the others up.
  for (sMeasInstance* part : p.all)
    if (!IsWaveformMemory(part->source)) part->params->status = kMeasWaitingForPartner;
  return 0;
}

}  // namespace serial_bus_parts

int32_t DecodeSpiPart(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return serial_bus_parts::Part(i, status, value, newData, false);
}

int32_t DecodeI2cPart(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return serial_bus_parts::Part(i, status, value, newData, true);
}
