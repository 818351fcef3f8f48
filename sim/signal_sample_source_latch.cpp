// The signal source's side of the primary trigger chip's latch (sim/velmar_trigger_latch.h): what
// the routed comparator sees.
#include <mutex>

#include "platform/os/clock.h"
#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/hs_serial_bus.h"
#include "sim/signal_sample_source.h"

namespace sim {
namespace signal_sample_source_latch {

// Works out what the trigger latch's comparators see at a moment of simulated input, and passes
// that to latch_. Clearing and looking follow the same path: registers are decoded into a route or
// a pattern, the time is read, then lock_ is taken and the snapshot evaluated. A plain route
// yields one comparator with its next crossing; a pattern yields a truth value built from
// comparators whose outputs persist in memberOutputs_. The setters at the end change shared
// settings under the same lock.
constexpr long double kNsPerSecond = 1e9;
// An input stuck low: far below every level its comparators reach.
constexpr double kStuckLowVolts = -1e3;

// Long double keeps the fine steps that crossing times need: at 1e6 s a double already moves in
// steps of about 0.1 ns.
long double Now() { return static_cast<long double>(plat::clock::NowNs()) / kNsPerSecond; }

}  // namespace signal_sample_source_latch

namespace ssl = signal_sample_source_latch;

// Reads auxTrigOffset_ and, through CrossingAfter, writes crossingMemos_ although it is const, so
// callers hold lock_. An unrouted comparator comes back as default-constructed.
sLatchComparator cSignalSampleSource::LatchComparator(const sSnapshot& snap,
                                                      const sLatchRoute& route,
                                                      long double now) const {
  sLatchComparator c;
  if (!route.routed) return c;
  if (route.aux) {
    // The aux trigger input sees Aux Out when the cable reaches it, else nothing.
    const bool cabled = auxOut_ && (auxOut_->Connected() & cAuxOut::kAuxTrigIn) != 0;
    // Without a cable the input sits at 0 V but is still compared with the level.
    c.volts = cabled ? auxOut_->Volts() : 0.0;
    const int32_t code = dacs_ ? dacs_->Code(cVelmarTriggerLatch::kAuxLevelChip,
                                             cVelmarTriggerLatch::kAuxLevelChannel)
                               : cAd5532Ports::kNoCode;
    // With no code written the DAC counts as centred, so the first term is 0 and the level is
    // auxTrigOffset_ alone.
    const double levelCode =
        code == cAd5532Ports::kNoCode ? cVelmarTriggerLatch::kAuxLevelCentreCode : code;
    c.centre = (levelCode - cVelmarTriggerLatch::kAuxLevelCentreCode) /
                   cVelmarTriggerLatch::kAuxLevelCodesPerVolt +
               auxTrigOffset_;
    // The aux branch sets neither width nor crossing; both keep their defaults.
    c.falling = route.inverted;
    return c;
  }
  const size_t n = static_cast<size_t>(route.input);
  const sVelmarInput& in = snap.inputs[n];
  const cInputSignal& signal = snap.signals[n];
  c.centre = in.TriggerLevel(route.path);
  c.width = in.HysteresisVolts(route.path);
  // Two inversions cancel: a falling comparator on an inverted route triggers on the rising edge.
  c.falling = in.comparators[static_cast<size_t>(route.path)].falling != route.inverted;
  // Returns before the crossing search, so a stuck input never reports a crossing.
  if (in.error.triggerStuckLow) {
    c.volts = ssl::kStuckLowVolts;
    return c;
  }
  c.volts = signal.Volts(now) + in.biasVolts;
  // The search runs on the signal without its bias, so the bias comes off the level: a switch
  // level of 0.5 V with 0.1 V bias is sought at 0.4 V. It starts at the latch's last look, so an
  // edge between two looks is found.
  c.crossing = CrossingAfter(snap, n, latch_.LastLook(), c.SwitchLevel() - in.biasVolts, !c.falling);
  return c;
}

std::optional<long double> cSignalSampleSource::CrossingAfter(const sSnapshot& snap, size_t n,
                                                              long double from, double level,
                                                              bool rising) const {
  // One memo per input. A crossing found from 1.0 s at 1.4 s also answers a query from 1.2 s, as
  // nothing crosses in between; a query from 1.4 s searches again. A new build, level or direction
  // also misses.
  sCrossingMemo& memo = crossingMemos_[n];
  if (memo.builds == snap.builds && memo.level == level && memo.rising == rising &&
      memo.from <= from && memo.crossing > from)
    return memo.crossing;
  const std::optional<long double> crossing = snap.signals[n].CrossingAfter(from, level, rising);
  // Only a found crossing is kept; a search that finds none is repeated on the next call.
  if (crossing) memo = {snap.builds, level, rising, from, *crossing};
  return crossing;
}

sLatchPattern cSignalSampleSource::LatchPattern() const {
  // Without a serial bus the logic registers stay 0 and are decoded as such.
  LogicTriggerRegisters logic{};
  if (serial_)
    for (int32_t i = 0; i < kLogicTriggerRegisters; ++i)
      logic[static_cast<size_t>(i)] = serial_->LogicTriggerRegister(i);
  return DecodeLatchPattern(Banks(), logic);
}

bool cSignalSampleSource::PlainComparator(const sSnapshot& snap, int32_t input, int32_t path,
                                          long double now) {
  sLatchRoute route;
  route.routed = true;
  route.input = input;
  route.path = path;
  const sLatchComparator c = LatchComparator(snap, route, now);
  // Two slots per input, so path must be 0 or 1: input 3, path 1 uses slot 7. The previous output
  // is fed back in, which gives the hysteresis its memory.
  bool& output = memberOutputs_[static_cast<size_t>(input * 2 + path)];
  // A pattern has no slope: its inputs compare the input with the level as it is.
  output = VelmarComparatorOutput(c.volts, c.centre, c.width, false, output);
  return output;
}

bool cSignalSampleSource::PatternHolds(const sSnapshot& snap, const sLatchPattern& pattern,
                                       long double now) {
  // The comparator call stands before && holds so that each member's stored output is updated even
  // after an earlier one has failed.
  bool holds = true;
  for (const sPatternMember& m : pattern.members)
    holds = PlainComparator(snap, m.input, m.path, now) != m.inverted && holds;
  return holds;
}

bool cSignalSampleSource::StateClock(const sSnapshot& snap, const sLatchPattern& pattern,
                                     long double now) {
  const sPatternMember& clock = pattern.clock;
  // A negative input means no clock: the test comes first, which also keeps it from being used as
  // an index.
  return clock.input >= 0 && PlainComparator(snap, clock.input, clock.path, now) != clock.inverted;
}

void cSignalSampleSource::ClearTriggerLatch() {
  const std::array<uint32_t, 4> banks = Banks();  // before the source is held (see Trigger)
  const sLatchPattern pattern = LatchPattern();
  const long double now = ssl::Now();
  std::lock_guard<std::mutex> hold(lock_);
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  // State must be tested before the general pattern case, since it too differs from kNone.
  if (pattern.qualifier == ePatternQualifier::kState) {
    latch_.ClearState(StateClock(snap, pattern, now), now);
    return;
  }
  if (pattern.qualifier != ePatternQualifier::kNone) {
    latch_.ClearPattern(PatternHolds(snap, pattern, now), now);
    return;
  }
  latch_.Clear(LatchComparator(snap, DecodeLatchRoute(banks), now), now);
}

bool cSignalSampleSource::TriggerLatched() {
  const std::array<uint32_t, 4> banks = Banks();
  const sLatchPattern pattern = LatchPattern();
  const long double now = ssl::Now();
  std::lock_guard<std::mutex> hold(lock_);
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  if (pattern.qualifier == ePatternQualifier::kState)
    return latch_.SeeState(pattern, PatternHolds(snap, pattern, now),
                           StateClock(snap, pattern, now), now);
  if (pattern.qualifier != ePatternQualifier::kNone)
    return latch_.SeePattern(pattern, PatternHolds(snap, pattern, now), now);
  return latch_.See(LatchComparator(snap, DecodeLatchRoute(banks), now), now);
}

void cSignalSampleSource::LookAtTriggerPattern() {
  const sLatchPattern pattern = LatchPattern();
  // Plain routes need no look here: their crossing search reaches back to the last look, while
  // patterns are only sampled at each look.
  if (pattern.qualifier == ePatternQualifier::kNone) return;
  const long double now = ssl::Now();
  std::lock_guard<std::mutex> hold(lock_);
  const sSnapshot& snap = SnapshotFor(snap_.acquisition);
  if (pattern.qualifier == ePatternQualifier::kState) {
    latch_.SeeState(pattern, PatternHolds(snap, pattern, now), StateClock(snap, pattern, now),
                    now);
    return;
  }
  latch_.SeePattern(pattern, PatternHolds(snap, pattern, now), now);
}

void cSignalSampleSource::SetAuxTrigOffset(double volts) {
  std::lock_guard<std::mutex> hold(lock_);
  auxTrigOffset_ = volts;
}

void cSignalSampleSource::SetTriggerFamily(eTriggerFamily family) {
  std::lock_guard<std::mutex> hold(lock_);
  triggerFamily_ = family;
}

void cSignalSampleSource::SetRefClockError(double ppm) {
  std::lock_guard<std::mutex> hold(lock_);
  refClockErrorPpm_ = ppm;
  // Changed under the same lock as the value, so a holder of lock_ sees both or neither.
  ++version_;
}

void cSignalSampleSource::SetLogicOscError(double share) {
  std::lock_guard<std::mutex> hold(lock_);
  logicOscError_ = share;
  ++version_;
}

void cSignalSampleSource::SetLogicDelayError(double ns) {
  std::lock_guard<std::mutex> hold(lock_);
  logicDelayErrorNs_ = ns;
  ++version_;
}

double cSignalSampleSource::LogicOscHz(double seededError, int32_t code) {
  // A negative code counts as nominal, leaving just the seeded error; 0.01 then gives a frequency
  // 1 % high.
  const int32_t from = code < 0 ? kNominalLogicOscCode : code;
  return kLogicOscHz * (1 + seededError + kLogicOscPerCode * (from - kNominalLogicOscCode));
}

void cSignalSampleSource::SetVexTimers(const sVexTimers& timers) {
  std::lock_guard<std::mutex> hold(lock_);
  vexTimers_ = timers;
}

sVexTimers cSignalSampleSource::VexTimers() const {
  std::lock_guard<std::mutex> hold(lock_);
  return vexTimers_;
}

double cSignalSampleSource::RefClockError(double seededPpm, int32_t code) {
  constexpr double kPerPpm = 1e-6;
  const int32_t from = code < 0 ? kNominalRefClockCode : code;
  // Adds in ppm, then returns a fraction: 2 ppm seeded at the nominal code gives 2e-6.
  return (seededPpm + kRefClockPpmPerCode * (from - kNominalRefClockCode)) * kPerPpm;
}

}  // namespace sim
