/*
 * Evaluates derived signals when a source reports. RunDependents finds the definitions that depend
 * on the source, EvaluateDerived picks the one-source, two-source or N-source path, and that path
 * collects the change bits and decides whether the operands are complete. ApplyOperator then runs
 * the kind's routine, and CheckRunLimits handles rescaling, run limits and the throttle before the
 * output signal is analysed. State that outlasts a call is in the definition (arrival, accumulate,
 * change words) and in g_DerivedEval (pending reports, stop request, analysis times).
 */
#include "math/derived_eval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "core/time_stamp.h"
#include "core/signal_categories.h"
#include "core/string_helpers.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "platform/os/clock.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

sDerivedEvalState g_DerivedEval;

namespace {

cContract<cDerivedEvalNeighbours> g_neighbours;

constexpr uint32_t kChangeMask = 0x1FFF;    // bits 0-12 of the change words
constexpr uint32_t kFlagRunLimited = 0x20;  // run-limited accumulation active or finished
constexpr uint32_t kFlagStrategyChoice = 0x400;
constexpr uint32_t kSecondWindowShown = 0x2;
constexpr int32_t kRunUntilMessage = 124;
constexpr int32_t kMaxEvaluatedIds = kDerivedIdCount;
constexpr size_t kStatusLineSize = 96;
constexpr int kStatusDigits = 5;

cScopeSignal* Sig(int32_t id) { return MathSignal(id); }
cScopeSignal* Output(const sDerivedDef& d) { return DerivedOutput(d); }

uint32_t Flags(const cScopeSignal* s) { return s ? s->GetSignalFlags(kContextCurrent) : 0; }
bool HasData(const cScopeSignal* s) { return s && s->GetAcquiredDataCount() != 0; }

// A missing output signal gives the waiting result, so callers need no null check of their own.
int32_t Analyse(cScopeSignal* f, int32_t a, int32_t force) {
  return f ? f->Analyze(a, force, nullptr) : kEvalWaiting;
}

// Takes the reporting source's news into the definition; returns whether it counts as arrived.
bool Collect(sDerivedDef& d, const cScopeSignal& x, int32_t id, int32_t newData) {
  const uint32_t h = x.GetHorizontalChangeBits(kContextCurrent);
  const uint32_t v = x.GetVerticalChangeBits(kContextCurrent);
  // This and newData are set but not cleared here, so news from a report that does not lead to an
  // evaluation is kept.
  if ((h | v) & 0x6u) d.changed[id] = 6;
  if (newData) d.newData[id] = 1;
  d.hadData[id] = HasData(&x);
  // Bits are gathered over several reports until ClearChange, because an evaluation may have to
  // wait for other operands and must still see the earlier changes.
  d.horizontalChange[id] |= h & kChangeMask;
  if (DerivedEvalNeighbours().DisplayWindowFlags() & kSecondWindowShown)
    d.horizontalChange[id] |= x.GetHorizontalChangeBits(kContextWindow2) & kChangeMask;
  d.verticalChange[id] |= v & kChangeMask;
  // Passed on to the output at once, even if the evaluation itself has to wait.
  if (d.verticalChange[id] & 0x100u)
    if (cScopeSignal* f = Output(d)) f->SetVerticalChangeBitsOr(0x100, kContextCurrent);
  // Without newDataOnly a report counts as arrived. With it, the source must be empty or
  // run-limited, have bit 0 set in its gathered changes, or belong to a new definition.
  return d.newDataOnly == 0 || !HasData(&x) || (Flags(&x) & kFlagRunLimited) != 0 ||
         ((d.horizontalChange[id] | d.verticalChange[id]) & 1u) != 0 || d.isNew != 0;
}

bool SourceAcceptable(const sDerivedDef& d, int32_t id) {
  const cScopeSignal* x = Sig(id);
  // The signal has to be valid, and the operator must accept the kind that produced it, since a
  // source may itself be a derived signal.
  return x && x->GetValidFlag() != 0 &&
         KindAcceptsSource(d.operatorKind, x->GetOperatorKind(kContextCurrent));
}

void ClearChange(sDerivedDef& d, int32_t id) {
  d.horizontalChange[id] = 0;
  d.verticalChange[id] = 0;
}

bool BothRunLimited(const sDerivedDef& d, int32_t id) {
  return (Flags(Output(d)) & kFlagRunLimited) && (Flags(Sig(id)) & kFlagRunLimited);
}

void ResetArrival(sDerivedDef& d, int32_t id) {
  // A static source goes to the always-arrived state and not back to waiting, so later sets are
  // complete without a report from it.
  d.arrival[id] = d.isStatic[id] ? kAlwaysArrived : kNotArrived;
}

// Empties the derived signal, hands it the sources' change bits and analyses it.
int32_t EmptyOutput(sDerivedDef& d, std::initializer_list<int32_t> ids) {
  // Used when the operands cannot be processed. The change bits are still handed over, so the
  // analysis of the emptied signal sees what changed in the sources.
  cScopeSignal* f = Output(d);
  if (f == nullptr) return kEvalWaiting;
  f->SetAcquiredDataCount(0);
  for (int32_t id : ids) {
    f->SetVerticalChangeBitsOr(d.verticalChange[id], kContextCurrent);
    f->SetHorizontalChangeBits(f->GetHorizontalChangeBits(kContextCurrent) | d.horizontalChange[id],
                               kContextCurrent);
  }
  return Analyse(f, 1, 1);
}

// A newDataOnly definition reports 0 whatever happened, and RunDependents turns one such 0 into
// its own result.
int32_t Report(const sDerivedDef& d, int32_t result) { return d.newDataOnly ? 0 : result; }

int32_t OneSource(sDerivedDef& d, int32_t newData, int32_t force) {
  const int32_t x = d.sources[0];
  cScopeSignal* xs = Sig(x);
  if (xs == nullptr) return Report(d, kEvalWaiting);
  // For a measurement source each report counts as new data, whatever the caller passed.
  if (d.operandMode == kModeMeasurementSlot) newData = 1;
  Collect(d, *xs, x, newData);
  if (d.isNew) d.accumulate |= 2;
  if (newData) d.accumulate |= 1;
  int32_t result = kEvalThrottled;
  // The exact opposite of what Collect returns. It implies newDataOnly, so the throttled value set
  // above does not reach the caller: Report turns it into 0.
  const bool quiet = d.newDataOnly && HasData(xs) && !(Flags(xs) & kFlagRunLimited) &&
                     !((d.horizontalChange[x] | d.verticalChange[x]) & 1u) && !d.isNew;
  if (!quiet) {
    if (!IsRollModeSkipped(&d) &&
        (d.operandMode == kModeMeasurementSlot || SourceAcceptable(d, x))) {
      result = ApplyOperator(d, d.accumulate, force);
      // An accumulating definition stays new until its source is run-limited; others are new for
      // one evaluation.
      if (d.newDataOnly == 0 || (Flags(xs) & kFlagRunLimited)) d.isNew = 0;
      d.accumulate = 0;
    } else {
      // The accumulate bits are not cleared on this path, so they carry over to the next
      // evaluation that applies the operator.
      result = EmptyOutput(d, {x});
    }
  }
  // Accumulating definitions keep their gathered change bits until both the source and the output
  // are run-limited.
  if (d.newDataOnly == 0 || BothRunLimited(d, x)) ClearChange(d, x);
  return Report(d, result);
}

// An operand's report without a new record (its record analysed again: a stopped instrument's
// scale or offset change, a definition, a marker's measurement) is no arrival: the sets of new
// records that come later stay in step. Unless a new record of some operand waits for the
// others', the operands hold records of one acquisition, and the function is evaluated at once on
// them (a stopped instrument sends no partner's report to wait for). An accumulating definition
// counts its operands' reports as it always did. Taken by every arity.
bool RecordHeld(const sDerivedDef& d, bool operand, int32_t newData) {
  return operand && newData == 0 && d.newDataOnly == 0;
}

// Whether a new record of some operand waits for the others'. A stored waveform's record pairs
// with any record, so it never waits.
bool NewRecordWaits(const sDerivedDef& d, const int32_t* ids, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (d.arrival[ids[i]] == kArrived && d.isStatic[ids[i]] == 0) return true;
  return false;
}

int32_t TwoSource(sDerivedDef& d, int32_t s, int32_t newData, int32_t force) {
  const int32_t s1 = d.sources[0], s2 = d.sources[1];
  cScopeSignal* reporting = Sig(s);
  if (d.operatorKind == kKindMeasurement) newData = 1;
  const bool operand = s == s1 || s == s2;
  const bool recordHeld = RecordHeld(d, operand, newData);
  if (reporting) {
    const bool arrived = Collect(d, *reporting, s, newData);
    // A held record still had its change bits collected above, but it does not count towards the
    // pair.
    if (operand && arrived && !recordHeld) d.arrival[s] = kArrived;
  }
  // Bit 0 tells whether the present report brought new data, so it starts afresh, unlike in
  // OneSource where it gathers. Bit 1 stays until the operator has been applied.
  d.accumulate &= ~1u;
  if (d.isNew) d.accumulate = 2;
  if (newData) d.accumulate |= 1;
  // With operands 3 and 7, a new record of 3 sets its arrival and the call returns as waiting. The
  // record of 7 completes the pair, and both arrivals are reset after the operator has run.
  const bool paired = d.arrival[s1] != kNotArrived && d.arrival[s2] != kNotArrived;
  const int32_t operands[2] = {s1, s2};
  // An incomplete pair is still evaluated when an old record was analysed again and no new one is
  // pending. If 7 already has a new record waiting, a repeated analysis of 3 does not use it
  // early.
  if (!paired && !(recordHeld && !NewRecordWaits(d, operands, 2)))
    return Report(d, kEvalWaiting);
  int32_t result;
  // Failing either test leads to the branch that empties the output, so a definition skipped in
  // roll mode shows no stale record.
  if (!IsRollModeSkipped(&d) && (d.operandMode == kModeMeasurementSlot ||
                                 (SourceAcceptable(d, s1) && SourceAcceptable(d, s2)))) {
    result = ApplyOperator(d, d.accumulate, force);
    ResetArrival(d, s1);
    ResetArrival(d, s2);
    if (d.newDataOnly == 0 ||
        ((Flags(Sig(s1)) & kFlagRunLimited) && (Flags(Sig(s2)) & kFlagRunLimited)))
      d.isNew = 0;
    d.accumulate = 0;
  } else {
    ResetArrival(d, s1);
    ResetArrival(d, s2);
    result = EmptyOutput(d, {s1, s2});
  }
  if (d.newDataOnly == 0 || BothRunLimited(d, s1)) ClearChange(d, s1);
  if (d.newDataOnly == 0 || BothRunLimited(d, s2)) ClearChange(d, s2);
  return Report(d, result);
}

int32_t NSource(sDerivedDef& d, int32_t s, int32_t extra, int32_t newData, int32_t force);

}  // namespace

// The throttle, the decay and the long-run guard all read the platform's monotonic clock.
int64_t cDerivedEvalNeighbours::NowSeconds() {
  // Integer division drops the fraction. The values come from a monotonic clock, so just the
  // differences between them are meaningful.
  return static_cast<int64_t>(plat::clock::NowNs() / 1000000000u);
}
int64_t cDerivedEvalNeighbours::NowMilliseconds() {
  return static_cast<int64_t>(plat::clock::NowNs() / 1000000u);
}
void cDerivedEvalNeighbours::PostAction(int32_t code) { PostSystemAction(code); }
uint64_t cDerivedEvalNeighbours::NowNs() { return plat::clock::NowNs(); }
void cDerivedEvalNeighbours::HoldBusyNotice(bool hold) {
  constexpr int32_t kBusyMessage = 170;
  ShowUserMessage(hold ? kBusyMessage : -kBusyMessage);
}
void cDerivedEvalNeighbours::ShowMessageWith(int32_t number, const char* text) {
  ShowUserMessageWith(number, text, -1);
}
cDerivedEvalNeighbours& DerivedEvalNeighbours() { return g_neighbours.Get(); }
void InstallDerivedEvalNeighbours(std::unique_ptr<cDerivedEvalNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

int32_t RunDependents(int32_t source, int32_t newData, int32_t force, int32_t twoWindows) {
  // Becomes 0 once a definition from the row returns 0. Other results are not passed on
  // individually.
  int32_t result = kEvalWaiting;
  bool evaluated[kMaxEvaluatedIds] = {};
  const cScopeSignal* src = Sig(source);
  // The window context being processed for the source, compared below with the window each kind
  // prefers.
  const int32_t context = src ? src->GetCurrentContext() : 0;
  // The row may change under an evaluation: walk a copy and re-check each id before its turn.
  int32_t ids[kDependentsRowCapacity];
  const int32_t n = DependentsOf(source, ids, kDependentsRowCapacity);
  for (int32_t i = 0; i < n; ++i) {
    int32_t now[kDependentsRowCapacity];
    const int32_t m = DependentsOf(source, now, kDependentsRowCapacity);
    // An earlier evaluation in this loop may have taken the id out of the row, for example when a
    // marked source was removed.
    if (std::find(now, now + m, ids[i]) == now + m) continue;
    sDerivedDef* d = FindDerived(ids[i]);
    const sOperatorKind* k = d ? OperatorKind(d->operatorKind) : nullptr;
    if (k == nullptr) continue;
    const int32_t window = static_cast<int32_t>(k->preferredWindow);
    // A kind runs in the pass of its preferred window. If it prefers window 1 and twoWindows is 0,
    // it runs in whatever context is current, as no pass for window 1 would reach it.
    if (window == context || (window == 1 && !twoWindows)) {
      if (EvaluateDerived(*d, source, 0, newData, force) == 0) result = 0;
      evaluated[d->id] = true;
    }
  }
  // Second pass for definitions that watch the source without being evaluated above. They are
  // called with extra set, and their results do not affect the return value. The lookup by
  // position starts anew at each step, so no iterator can go stale when the store changes.
  for (int32_t pos = 0; sDerivedDef* d = DerivedAt(pos); ++pos)
    if (!evaluated[d->id] && d->extraSources.Contains(source))
      EvaluateDerived(*d, source, 1, newData, force);
  return result;
}

int32_t EvaluateDerived(sDerivedDef& d, int32_t source, int32_t extra, int32_t newData,
                        int32_t force) {
  // Brings the buffers to the default strategy first; ApplyOperator refines it once the sources
  // are known.
  if (cScopeSignal* f = Output(d)) {
    if (cSignalBufferMgr* mgr = f->GetBufferMgr()) mgr->InitStrategy();
  }
  switch (d.operandMode) {
    case kModeSignalSignal: return TwoSource(d, source, newData, force);
    case kModeMeasurementSlot:
      return d.sourceCount >= 2 ? TwoSource(d, source, newData, force)
                                : OneSource(d, newData, force);
    case kModeNSignals: return NSource(d, source, extra, newData, force);
    case kModeSignalConstant:
    case kModeConstantSignal:
    case kModeOneSignal: return OneSource(d, newData, force);
    // Constant definitions have no operands to wait for, so the operator runs at once, forced,
    // whatever source and flags were passed.
    default: {
      const int32_t r = ApplyOperator(d, 1, 1);
      d.isNew = 0;
      return Report(d, r);
    }
  }
}

int32_t ApplyOperator(sDerivedDef& d, uint32_t accumulate, int32_t force) {
  const sOperatorKind* k = OperatorKind(d.operatorKind);
  // The mode is an index into the kind's routine table, so it is checked before use.
  if (k == nullptr || d.operandMode < 0 || d.operandMode >= kOperandModeCount) return kEvalRefused;
  // A refused definition returns before the routine and the limit checks, so this function leaves
  // its output and counters alone.
  if (k->validate(d) == 0) return kEvalRefused;
  const int32_t e = k->routines[d.operandMode](d);
  // The routine may have rewritten the kind; the strategy follows the real sources.
  cScopeSignal* f = Output(d);
  const int32_t s1 = d.sources[0], s2 = d.sources[1];
  const cScopeSignal* a = s1 < kNoSource ? Sig(s1) : nullptr;
  // N-source definitions choose the strategy by their first source alone.
  const cScopeSignal* b = s2 < kNoSource && d.operandMode != kModeNSignals ? Sig(s2) : nullptr;
  if (f && f->GetBufferMgr() && (a || b)) {
    const cScopeSignal* p = a ? a : b;
    // With one source q equals p, so the tests on both operands become tests on that source.
    const cScopeSignal* q = a && b ? b : p;
    const int32_t averaged = p->IsAveraged(kContextCurrent) && q->IsAveraged(kContextCurrent);
    const uint32_t flag10 = Flags(p) & Flags(q) & kFlagStrategyChoice;
    f->GetBufferMgr()->InitStrategyFor(averaged, flag10);
  }
  return CheckRunLimits(d, accumulate, force, e);
}

int32_t CheckRunLimits(sDerivedDef& d, uint32_t accumulate, int32_t force, int32_t e) {
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  cScopeSignal* f = Output(d);
  // Non-zero from the routine asks for a rescale. The id goes into a set, so repeated requests
  // before it is emptied count once.
  if (e != 0) {
    // One action for every rescale before the GUI thread empties the set.
    const bool wasEmpty = g_DerivedEval.autoScaleReports.IsEmpty();
    g_DerivedEval.autoScaleReports.Add(d.id);
    if (wasEmpty) nb.PostAction(kActionApplyAutoScales);
  }
  if (!nb.StatusLineSuppressed()) {
    char text[kStatusLineSize];
    FormatRunLimitStatus(d, nb.NowSeconds(), text, sizeof text);
    if (text[0] != '\0') nb.WriteStatusLine(text);
  }
  // With no accumulate bits nothing was added in this round, so the limits are not tested and the
  // run-limited flag stays as it was.
  if (accumulate != 0) {
    struct sLimit {
      uint32_t bit;
      int32_t counter;
      int32_t limit;
      int32_t action;  // -1: unchanged
    };
    // Counter 5 holds the start time in seconds, not a count. The lower bound of 0 keeps a start
    // later than now from turning into a huge value in the unsigned comparison below.
    const int64_t elapsed =
        std::max<int64_t>(0, nb.NowSeconds() - static_cast<int64_t>(d.runCounters[5]));
    // The order matters when several limits are reached together, because a later entry overwrites
    // the action of an earlier one: samples and failures reached at once leave the action for
    // failures. The counter indices follow sRunLimits, not this table.
    const sLimit limits[] = {
        {kRunLimitWaveforms, d.runCounters[0], d.runLimits.waveforms, 2},
        {kRunLimitSamples, d.runCounters[3], d.runLimits.samples, 0},
        {kRunLimitHits, d.runCounters[4], d.runLimits.hits, -1},
        {kRunLimitFailures, d.runCounters[2], d.runLimits.failures, 2},
        {kRunLimitSecondFailures, d.runCounters[1], d.runLimits.secondFailures, 1},
    };
    bool reached = false;
    for (const sLimit& l : limits) {
      // A limit of 0 is reached at the first check, since the counter does not have to exceed it.
      if ((d.runLimitFlags & l.bit) && l.counter >= l.limit) {
        reached = true;
        if (l.action >= 0) g_DerivedEval.runLimitAction = nb.RunLimitAction(l.bit, l.action);
      }
    }
    // Tested last, so a time limit that has run out decides the action over the counters. The
    // limit is read as unsigned, which makes -1 a very long time and not an immediate stop.
    if ((d.runLimitFlags & kRunLimitTime) &&
        static_cast<uint64_t>(elapsed) >= static_cast<uint32_t>(d.runLimits.seconds)) {
      reached = true;
      g_DerivedEval.runLimitAction = 1;
    }
    if (reached) {
      if (f) f->SetSignalFlagBits(kFlagRunLimited, kContextCurrent);
      g_DerivedEval.runLimitReached.Add(d.id);
      // Picked up once by RunLimitStopHook, which ends the running cycle.
      g_DerivedEval.runLimitStop = 1;
      // In a digitize cycle the stop is handled right here, between stopping the acquisition and
      // marking it as running again. Otherwise it is posted as an action for later.
      if (nb.DigitizeCycleInUse()) {
        nb.StopAcquisition();
        RunLimitReached();
        nb.SetAcquisitionRunning();
      } else {
        nb.PostAction(kActionRunLimitReached);
      }
    } else if (f) {
      // Without limits the flag is cleared. With a real limit it is set as soon as the output
      // holds data, so it means accumulating as well as finished. Accumulate-only definitions and
      // empty outputs keep the flag they have.
      if (d.runLimitFlags == 0)
        f->ClearSignalFlagBits(kFlagRunLimited, kContextCurrent);
      else if (d.runLimitFlags != kRunLimitAccumulateOnly && HasData(f))
        f->SetSignalFlagBits(kFlagRunLimited, kContextCurrent);
    }
  }
  const int32_t interval = d.updateInterval;
  int64_t& last = g_DerivedEval.lastAnalysis[d.id];
  // No interval, or a forced call, analyses at once and also restarts the interval.
  if (interval == 0 || force) {
    last = nb.NowSeconds();
    return Analyse(f, static_cast<int32_t>(accumulate), force);
  }
  // Zero was dealt with above, so this concerns a negative interval: without a rescale there is
  // nothing to analyse.
  if (e == 0 && interval < 1) return kEvalWaiting;
  int32_t percent = 0, periodMs = 0;
  if (nb.ColourGradeDecay(&percent, &periodMs)) {
    const int64_t ms = nb.NowMilliseconds();
    int64_t& tick = g_DerivedEval.decayTick;
    // A negative tick means that no decay period has started, so the first call just sets its
    // beginning.
    if (tick < 0) tick = ms;
    // The period must be exceeded: with a tick of 1000 and a period of 500, 1500 is too early and
    // 1501 decays.
    if (f && f->GetOperatorKind(kContextCurrent) == kKindDatabase && percent != 0 &&
        ms - tick > periodMs) {
      // The percentage is what the database loses, so 20 gives a factor of 0.8.
      nb.DecayDatabase(1.0 - percent * 0.01);
      last = nb.NowSeconds();
      tick = ms;
    }
    // While the decay is active, the update interval does not hold back the analysis.
    return Analyse(f, static_cast<int32_t>(accumulate), 0);
  }
  const int64_t now = nb.NowSeconds();
  // Strictly greater: with an interval of 5 and a last analysis at 100, second 105 is still
  // throttled and 106 is analysed.
  if (now - last > interval) {
    last = now;
    return Analyse(f, static_cast<int32_t>(accumulate), 0);
  }
  return kEvalThrottled;
}

int32_t RunLimitStopHook() {
  constexpr int32_t kEndCycle = 9, kGoOn = 2;
  if (g_DerivedEval.runLimitStop == 0) return kGoOn;
  // The request is used up by reading it, so one reached limit ends one cycle and later calls go
  // on.
  g_DerivedEval.runLimitStop = 0;
  return kEndCycle;
}

void FormatRunLimitStatus(const sDerivedDef& d, int64_t nowSeconds, char* text, size_t size) {
  if (size == 0) return;
  // An empty text is the answer for a definition without a counter or time limit, and the caller
  // then writes no status line.
  text[0] = '\0';
  struct sCounter {
    uint32_t bit;
    int32_t counter;
    const char* unit;
  };
  const sCounter counters[] = {
      {kRunLimitWaveforms, d.runCounters[0], "wfm"}, {kRunLimitSamples, d.runCounters[3], "Sa"},
      {kRunLimitHits, d.runCounters[4], "hits"},     {kRunLimitFailures, d.runCounters[2], "Fail"},
      {kRunLimitSecondFailures, d.runCounters[1], "Fail"},
  };
  char value[kNumberTextSize] = "";
  const char* unit = nullptr;
  // The first active limit in table order supplies the line, even if several are set.
  for (const sCounter& c : counters) {
    if (!(d.runLimitFlags & c.bit)) continue;
    FormatEngineering(c.counter, value, sizeof value, kStatusDigits, 1.0, kStyleSiPrefix);
    // The prefix style leaves a blank where a count below a thousand has no prefix.
    for (size_t n = std::strlen(value); n > 0 && value[n - 1] == ' ';) value[--n] = '\0';
    unit = c.unit;
    break;
  }
  // The time is shown when no counter limit is active. For 3725 elapsed seconds the fields become
  // 1 hour, 2 minutes and 5 seconds.
  if (unit == nullptr && (d.runLimitFlags & kRunLimitTime)) {
    const int64_t elapsed = std::max<int64_t>(0, nowSeconds - d.runCounters[5]);
    sTimeStamp t{};
    t.seconds = static_cast<uint8_t>(elapsed % 60);
    t.minutes = static_cast<uint8_t>(elapsed / 60 % 60);
    t.hours = static_cast<uint8_t>(elapsed / 3600 % 24);
    FormatTime(t, value, sizeof value, true, false, true, true);
    // Non-null but empty: it marks the value as present and leaves out the blank before the unit.
    unit = "";
  }
  if (unit == nullptr) return;
  std::snprintf(text, size, "Mask: %s%s%s          ", value, *unit ? " " : "", unit);
}

// Follows the acquired signals through their dependents while roll mode runs. Point-by-point kinds
// pass the search on to their outputs, and the first dependent of another kind stops it. With null
// the question is whether such a definition exists at all, otherwise whether d is one.
bool IsRollModeSkipped(sDerivedDef* d) {
  if (!DerivedEvalNeighbours().RollModeRunning()) return false;
  sSignalSet work(128, 0, kAcquiredSignalCount - 1);
  // Remembers outputs already queued, so a signal reached on two paths is handled once and the
  // search ends even if definitions form a loop.
  sSignalSet seen = work;
  // Another sweep is needed because an added output can have a lower number than the signal being
  // handled: a bus at 36 fed by function 48 is missed by the sweep that finds it.
  for (bool grew = true; grew;) {
    grew = false;
    for (int32_t s = 0; s < kNoSource; ++s) {
      if (!work.Contains(s)) continue;
      work.Remove(s);
      int32_t ids[kDependentsRowCapacity];
      const int32_t n = DependentsOf(s, ids, kDependentsRowCapacity);
      for (int32_t i = 0; i < n; ++i) {
        sDerivedDef* dep = FindDerived(ids[i]);
        if (dep == nullptr) continue;
        if (KindHasFlag(dep->operatorKind, kKindFlagPointByPoint)) {
          const int32_t out = DerivedSignalId(dep->id);
          if (!seen.Contains(out)) {
            seen.Add(out);
            work.Add(out);
            grew = true;
          }
        } else if (d == nullptr) {
          return true;
        } else if (dep == d) {
          // When roll mode ends, the skipped definition is then evaluated as new.
          d->isNew = 1;
          return true;
        }
      }
    }
  }
  return false;
}

void RunLimitReached() {
  // Several limits may have posted the action before it runs. The first call empties the set, and
  // later ones return here without pausing again.
  if (g_DerivedEval.runLimitReached.IsEmpty()) return;
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  if (nb.AcquisitionRunning()) nb.PauseAcquisition();
  g_DerivedEval.runLimitReached = sSignalSet(16);
  const char* what = g_DerivedEval.runLimitAction == 1   ? "mask test"
                     : g_DerivedEval.runLimitAction == 0 ? "histogram"
                                                         : nullptr;
  // Actions other than 0 and 1 pause the acquisition without a message.
  if (what == nullptr) return;
  char text[32];
  CapitalizeWords(text, sizeof text, what, false);
  nb.ShowMessageWith(kRunUntilMessage, text);
}

namespace {

int32_t NSource(sDerivedDef& d, int32_t s, int32_t extra, int32_t newData, int32_t force) {
  const int32_t count = d.sourceCount;
  const bool listed = std::find(d.sources, d.sources + count, s) != d.sources + count;
  // The list contains the placeholder, so being listed is not enough to be an operand. A report
  // marked extra collects nothing but may still find the set complete.
  const bool operand = extra == 0 && listed && s < kNoSource;
  const bool recordHeld = RecordHeld(d, operand, newData);
  if (operand) {
    if (cScopeSignal* xs = Sig(s)) {
      const bool arrived = Collect(d, *xs, s, newData);
      // Tells the coming analysis of a change even if the leaving source reported none.
      if (d.removeMark[s]) d.verticalChange[s] |= 0x80;
      if (arrived && !recordHeld) d.arrival[s] = kArrived;
    }
  }
  if (d.isNew) d.accumulate |= 2;
  if (newData) d.accumulate |= 1;
  // Returns before the output is touched. The bits gathered so far stay for the evaluation after
  // roll mode.
  if (IsRollModeSkipped(&d)) return Report(d, kEvalWaiting);
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = d.sources[i];
    // A source marked for removal may have stopped reporting, so the set does not wait for it.
    if (d.arrival[x] == kNotArrived && !d.removeMark[x]) complete = false;
  }
  if (!complete && !(recordHeld && !NewRecordWaits(d, d.sources, count)))
    return Report(d, kEvalWaiting);
  int32_t result;
  bool acceptable = true;
  for (int32_t i = 0; i < count; ++i)
    if (d.sources[i] < kNoSource && !SourceAcceptable(d, d.sources[i])) acceptable = false;
  // One unacceptable source empties the output for the whole definition. Marked sources are not
  // removed on this path and keep their marks.
  if (!acceptable) {
    cScopeSignal* f = Output(d);
    for (int32_t i = 0; i < count; ++i) ResetArrival(d, d.sources[i]);
    if (f) {
      f->SetAcquiredDataCount(0);
      for (int32_t i = 0; i < count; ++i) {
        f->SetVerticalChangeBitsOr(d.verticalChange[d.sources[i]], kContextCurrent);
        f->SetHorizontalChangeBits(
            f->GetHorizontalChangeBits(kContextCurrent) | d.horizontalChange[d.sources[i]],
            kContextCurrent);
      }
    }
    result = Analyse(f, 1, 1);
  } else {
    result = ApplyOperator(d, d.accumulate, force);
    for (int32_t i = 0; i < count; ++i) ResetArrival(d, d.sources[i]);
    // Cleared before the removals, because a removal sets it again so that the next evaluation
    // starts with the shorter list as new.
    d.isNew = 0;
    // Goes from the back, so closing a gap does not move entries still to be visited. With 3
    // marked, {3, 7, 55} becomes {7, 55, 55} with a count of 2.
    for (int32_t i = d.sourceCount - 1; i >= 0; --i) {
      const int32_t x = d.sources[i];
      if (x >= kNoSource || !d.removeMark[x]) continue;
      std::copy(d.sources + i + 1, d.sources + d.sourceCount, d.sources + i);
      d.sources[--d.sourceCount] = kNoSource;
      d.removeMark[x] = 0;
      d.isNew = 1;
      d.extraSources.Remove(x);
      // Runs after the list has shrunk, so usage is given back for the pairs of the removed source
      // with those that remain.
      for (int32_t j = 0; j < d.sourceCount; ++j)
        if (d.sources[j] < kNoSource) UpdateSourceUsage(0, d.sources[j], x);
      if (!UnlinkDerivedSource(d.id, x)) {
        ShowUserMessage(13);
        return kEvalWaiting;
      }
    }
    d.accumulate = 0;
  }
  // Uses the present count and not the one from the start, as removals may have shortened the
  // list.
  for (int32_t i = 0; i < d.sourceCount; ++i) {
    const int32_t x = d.sources[i];
    if (d.newDataOnly == 0 || x == kNoSource || BothRunLimited(d, x)) ClearChange(d, x);
  }
  return Report(d, result);
}

}  // namespace
