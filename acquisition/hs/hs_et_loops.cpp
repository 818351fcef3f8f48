/*
 * Builds equivalent-time records from repeated triggers by polling the acquisition status.
 * StartPass binds each source's buffers; each completed trigger then goes through AcquireOne,
 * which reads the trigger timing, places the samples on the record's finer grid and scatters them
 * into bins. A time-out or stop request closes the record through FinishRecord. Bins and tags
 * outlive a run, so later runs refine the same record until its geometry changes. The qualifying
 * loop scatters nothing: it polls until an acquisition is accepted, then leaves that one to the
 * record's own loop.
 */
#include "acquisition/hs/hs_et_loops.h"

#include <algorithm>
#include <cmath>

#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_rt_loops.h"
#include "acquisition/scope_timer.h"
#include "acquisition/trigger_search.h"
#include "acquisition/window_template.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/acq_record_words.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

// The signal buffers of an equivalent-time record.
constexpr int32_t kHighBuffer = 2;
constexpr int32_t kLowBuffer = 3;
constexpr int32_t kTagBuffer = 5;
// The status bits an explicit record keeps: forced, and acquired (which it also sets).
constexpr uint32_t kForcedBit = 0x8;
constexpr uint32_t kETKeptStatus = kForcedBit | kRecordAcquired;

cScopeSignal* SignalOf(int32_t id) { return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr; }

// The buffer of `type` with room for `count` elements of `element` bytes (null when none can be
// had).
uint8_t* BufferFor(cSignalBufferMgr* m, int32_t type, int32_t count, int32_t element) {
  if (!m || count <= 0) return nullptr;
  // Capacity is counted in bytes, so 2000 bytes hold 1000 two-byte bins. It is read again after
  // growing, because a successful EnsureCapacity alone does not prove that the elements fit.
  if (m->GetTypedCapacity(type) / element < count && m->EnsureCapacity(type, count) == 0)
    return nullptr;
  return m->GetTypedCapacity(type) / element >= count ? m->GetTypedBuffer(type) : nullptr;
}

}  // namespace

// ---- the polling loop

int32_t cHSExplAcqLoop::Run(sAcqRecord* record) {
  StartPass(record);
  if (!g_pAcqStatus) return kAcqStopped;
  for (;;) {
    const uint32_t s = PollStatus();
    if (g_pAcqStatus->IsAcqDoneImplicit(s)) {
      // A result of 0 ends the run; any other goes straight back to polling, so stop and time-out
      // are looked at only on a status without an implicit done.
      if (AcquireOne() == 0) return kAcqGoOn;
      continue;
    }
    if (!g_pAcqStatus->IsAcqEventPending(s)) continue;
    // A nonzero OnDone falls through to the stop and time-out tests, so this trigger's samples are
    // in the record before either can finish it.
    if (g_pAcqStatus->IsAcqDone(s) && OnDone() == 0) return kAcqGoOn;
    if (g_pAcqStatus->GetStopRequest()) {
      const int32_t r = OnStopRequest();
      if (r != kAcqGoOn) return r;
      continue;
    }
    if (g_pAcqStatus->GetTimeoutFlag() && OnTimeout() != 0) return kAcqGoOn;
  }
}

bool cHSExplAcqLoop::BindBuffers(int32_t source, bool low) {
  sSourceRecord& r = RecordOf(source);
  cScopeSignal* s = SignalOf(source);
  cSignalBufferMgr* m = s ? s->GetBufferMgr() : nullptr;
  // Without a window the length is 0, BufferFor gives null, and the function returns before
  // window_ is dereferenced below.
  const int32_t bins = window_ && source < kWindowSources ? window_->recordLength[source] : 0;
  r.high = reinterpret_cast<int16_t*>(BufferFor(m, kHighBuffer, bins, 2));
  if (m && r.high) m->AliasTypedBuffer(kHighBuffer, kMainRecord);
  r.tags = reinterpret_cast<uint16_t*>(BufferFor(m, kTagBuffer, bins, 2));
  r.low = low ? reinterpret_cast<uint16_t*>(BufferFor(m, kLowBuffer, bins, 2)) : nullptr;
  const bool bound = r.high && r.tags && (!low || r.low);
  // Zero bins mark an unbound source; AcquireOne skips it instead of writing through null
  // pointers.
  r.bins = bound ? bins : 0;
  if (!bound) return false;
  // A fresh signal, or a record of another geometry, starts empty.
  const double interval = window_->outputInterval[source], origin = window_->delay[source];
  if (s->GetAcquisitionCount() == 0 || r.interval != interval || r.origin != origin) {
    ClearETRecord(r.high, r.low, r.tags, bins);
    r.interval = interval;
    r.origin = origin;
  }
  return true;
}

void cHSExplAcqLoop::Prepare(sAcqRecord* record) {
  cHSAcqInnerLoop::Prepare(record);
  // No source takes samples until StartPass has bound its buffers for the new window.
  for (sSourceRecord& r : records_) r.bins = 0;
  if (!window_) return;
  // The bound is inclusive: passList_ holds analogCount_ + 1 sources, here and in the other loops
  // over it.
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    cScopeSignal* s = SignalOf(source);
    if (!s) continue;
    const double interval = window_->outputInterval[source];
    const double origin = window_->delay[source];
    const int32_t last = window_->recordLength[source] - 1;
    for (const int32_t c : {kContextCurrent, kContextStored}) {
      s->SetSampleOrigin(origin, c);
      s->SetSampleInterval(interval, c);
      s->SetLastIndex(last, c);
    }
    s->SetVerticalIncrement(s->GetVerticalIncrement(kContextCurrent), kContextStored);
    s->SetVerticalOffset(s->GetVerticalOffset(kContextCurrent), kContextStored);
  }
}

void cHSExplAcqLoop::StartPass(sAcqRecord*) {
  SetTrigKind(0);
  for (int32_t i = 0; i <= analogCount_; ++i) {
    current_ = passList_[i];
    // The averaging loop binds again with the low words. If the geometry changed, this first call
    // has already emptied the record without them, which is enough: a tag of 0 makes
    // ScatterETAverage start the bin afresh and ignore its old low word.
    if (BindBuffers(current_, false)) SetupSourceBuffers(sumMode_);
  }
  acquisitions_ = 0;
  autoTrigPending_ = 1;
}

// Works on current_, which the caller must set first. The returned pointer is into samples_ and
// holds only until the next call.
const int16_t* cHSExplAcqLoop::PlaceSamples(double origin, int32_t bins, bool reseed) {
  const int32_t source = current_;
  ReadTriggerAddress();
  PlaceFirstSample(window_->delay[source], true);
  const int32_t step = window_->etStep[source];
  const uint16_t fraction = window_->etStepFraction[source];
  if (!PlaceETAcquisition(firstSampleTime_, origin, window_->outputInterval[source], step,
                          fraction, bins, &placement_))
    return nullptr;
  cHSChip* chip = ChipOf(source);
  const int32_t g = chip ? MemCtlGranularity(chip->GetMode()) : 1;
  // Samples before bin 0 are skipped in memory too. With a step of 4 bins and a position of -10,
  // three samples are skipped and the fourth lands in bin 2, so the start moves by 3 * g
  // addresses. For 100 bins readCount is then 26; the last falls on bin 102 and the scatter drops
  // it.
  const int64_t start = static_cast<int64_t>(startAddress_) + int64_t{placement_.skipped} * g;
  samples_.resize(static_cast<size_t>(placement_.readCount));
  if (!ReadRecordSamples(source, RecordStart(source, start),
                         static_cast<uint32_t>(placement_.readCount), reseed, samples_.data()))
    return nullptr;
  return samples_.data();
}

int32_t cHSExplAcqLoop::ScatterSamples(const int16_t* samples, int32_t source) {
  sSourceRecord& r = RecordOf(source);
  return ScatterETNormal(placement_, samples, placement_.readCount, r.high, r.tags, r.bins);
}

int32_t cHSExplAcqLoop::AcquireOne() {
  // Counts triggers, not stored samples: it rises even when no source's samples reach the record,
  // and the stop and time-out handlers finish a record only when it is above 0.
  ++acquisitions_;
  ReadTriggerTiming();
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    current_ = source;
    const sSourceRecord& r = RecordOf(source);
    if (r.bins <= 0) continue;
    const cScopeSignal* s = SignalOf(source);
    // Bins are counted from the signal's own origin, while PlaceSamples places the first sample
    // from the window's delay; the difference becomes the bin offset.
    const double origin = s ? s->GetSampleOrigin(kContextCurrent) : window_->delay[source];
    if (const int16_t* samples = PlaceSamples(origin, r.bins, false))
      ScatterSamples(samples, source);
  }
  AdvanceDither();
  SetTrigKindFromStatus(lastStatus_);
  // Re-armed: the master chip restarts with the boards, and an auto-trigger the pass started is
  // no longer due.
  FinishPass(false);
  return 1;
}

int32_t cHSExplAcqLoop::OnStopRequest() {
  // Before the first trigger a stop is put off until a trigger or time-out comes. Run does not
  // reach its own time-out test while the stop request stands, so the flag has to be tested here.
  if (g_FirstTriggerSeen.load() == 0 && g_pAcqStatus && g_pAcqStatus->GetTimeoutFlag() == 0)
    return kAcqGoOn;
  if (acquisitions_ == 0) return kAcqStopped;
  FinishRecord(sumMode_);
  return kAcqStopWhileWaiting;
}

int32_t cHSExplAcqLoop::OnDone() {
  AcquireOne();
  return 1;
}

int32_t cHSExplAcqLoop::OnTimeout() {
  // With nothing acquired the time-out is ignored and polling goes on. Otherwise the record is
  // finished before the hardware is aborted.
  if (acquisitions_ == 0) return 0;
  FinishRecord(sumMode_);
  AbortAcquisition();
  return 1;
}

void cHSExplAcqLoop::MarkETSignalAcquired(int32_t source, int32_t sumMode) {
  sAcqRecordWords& w = AcqRecordWords(source);
  // Clears every status bit except forced and acquired, so marks from an earlier use of the record
  // do not survive.
  w.statusWord = (w.statusWord & kETKeptStatus) | kRecordAcquired;
  if (sumMode) w.statusWord |= kRecordAveraged;
  w.postProcessing = -1;
  cScopeSignal* s = SignalOf(source);
  if (!s) return;
  if (cSignalBufferMgr* m = s->GetBufferMgr()) m->ReleaseBuffers();
  StampRecord(source, s->GetSampleOrigin(kContextCurrent));
}

// ---- the normal loop

void cHSExplNormAcqLoop::FinishRecord(int32_t sumMode) {
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    MarkETSignalAcquired(source, sumMode);
    if (markSet_.Contains(source)) CountAcquisition(source);
  }
}

// ---- the averaging loop

int32_t cHSExplAvgAcqLoop::GetSumMode(sAcqRecord* record) {
  if (!record || !record->averaging) return 0;
  record->postProcess = NormaliseRecord;
  return 1;
}

void cHSExplAvgAcqLoop::NormaliseRecord(sAcqRecord* record, int32_t source) {
  // The callback is static, so it finds the bins through the record's main loop; if that is no
  // averaging loop, nothing is changed.
  auto* loop = dynamic_cast<cHSExplAvgAcqLoop*>(record ? record->MainLoop() : nullptr);
  if (!loop) return;
  sSourceRecord& r = loop->RecordOf(source);
  NormaliseETBins(r.high, r.low, r.tags, r.bins);
}

void cHSExplAvgAcqLoop::CountAcquisition(int32_t source) { CountUpToAverage(source); }

void cHSExplAvgAcqLoop::SetupSourceBuffers(int32_t sumMode) {
  const int32_t source = current_;
  sSourceRecord& r = RecordOf(source);
  if (!BindBuffers(source, true)) return;
  const cScopeSignal* s = SignalOf(source);
  const bool fresh = s && s->GetAcquisitionCount() == 0;
  // A record summed per bin freezes once every bin holds its average count: only a fresh
  // record sums, and only while a bin sees few samples per acquisition.
  r.perBinSum = fresh && (sumMode != 0 || window_->etStep[source] < kPerBinSumSteps);
}

int32_t cHSExplAvgAcqLoop::ScatterSamples(const int16_t* samples, int32_t source) {
  sSourceRecord& r = RecordOf(source);
  const cScopeSignal* s = SignalOf(source);
  const int32_t averages = s ? std::max(s->GetAveragingCount(kContextCurrent), 1) : 1;
  // With 4 averages, a bin at 100 that already has 4 hits moves to 105 on a sample of 120, since
  // the weight stays 1/4. In per-bin mode a full bin ignores the sample.
  return ScatterETAverage(placement_, samples, placement_.readCount, r.high, r.low, r.tags, r.bins,
                          averages, r.perBinSum);
}

void cHSExplAvgAcqLoop::FinishRecord(int32_t sumMode) {
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    if (markSet_.Contains(source)) CountAcquisition(source);
    MarkETSignalAcquired(source, sumMode);
    sSourceRecord& r = RecordOf(source);
    // Only summed bins need dividing by their tags: four samples summing to 400 become 100 in the
    // high word. Dividing a running average would corrupt it, which is why the flag is dropped
    // afterwards.
    if (!r.perBinSum) continue;
    if (record_ && record_->postProcess)
      record_->postProcess(record_, source);
    else
      NormaliseETBins(r.high, r.low, r.tags, r.bins);
    // Normalised: the next acquisitions go on as a running average.
    r.perBinSum = false;
  }
}

// ---- trigger qualification

namespace {
// Rounds half away from zero.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
}  // namespace

void cHSExplTrigQualAcqLoop::Prepare(sAcqRecord* record) {
  cHSExplAvgAcqLoop::Prepare(record);
  if (!window_) return;
  cHSNeighbours& n = HSNeighbours();
  const int32_t source = std::clamp(n.QualifyingSource(), 0, kPassSources - 1);
  const double dt = window_->hwInterval[source] > 0 ? window_->hwInterval[source]
                                                    : window_->outputInterval[source];
  const double span = n.QualifierSearchSpan() > 0 ? n.QualifierSearchSpan() : window_->recordTime;
  // The search begins one sample early, but not before the record's delay.
  searchStart_ = std::max(n.QualifierSearchStart() - dt, window_->delay[source]);
  // A span of 1 us at 10 ns with factor 1 gives 100 + 2 = 102 samples. A count of 0 makes
  // AcquireOne accept without searching.
  searchCount_ = dt > 0 ? RoundAway(span / dt * n.QualifierSpanFactor()) + 2 : 0;
  searchCount_ = std::clamp(searchCount_, 0, kMaxSearchSamples);
}

void cHSExplTrigQualAcqLoop::StartPass(sAcqRecord* record) {
  cHSExplAvgAcqLoop::StartPass(record);
  acquisitionId_ = DrawAcquisitionId();
  PrepareChips(true, acquisitionId_);
  // Cleared before the timer starts; a forced acceptance left from an earlier pass would let this
  // pass's first candidate through.
  g_QualForcedAccept = 0;
  g_ScopeTimerTable.Stop(kTimerQualification);
  g_ScopeTimerTable.Start(kTimerQualification, kQualificationPeriod, QualTimerProc);
  accept_ = false;
}

int32_t cHSExplTrigQualAcqLoop::AcquireOne() {
  cHSNeighbours& n = HSNeighbours();
  const int32_t source = n.QualifyingSource();
  // Acceptance is the default, so an inactive search or an unusable source or window lets the
  // acquisition through.
  bool accept = true;
  if (n.CommTriggerActive() && source >= 0 && source < kPassSources && window_ &&
      searchCount_ > 0) {
    current_ = source;
    ReadTriggerTiming();
    ReadTriggerAddress();
    PlaceFirstSample(searchStart_, true);
    scratch_.resize(static_cast<size_t>(searchCount_));
    // The pattern is searched only if the read succeeded; a failed read counts as a rejection
    // unless acceptance is forced below.
    accept = ReadSourceSamples(source, RecordStart(source, startAddress_),
                               static_cast<uint32_t>(searchCount_), scratch_.data()) &&
             n.FindQualifierPattern(scratch_.data(), searchCount_, firstSampleTime_,
                                    window_->hwInterval[source]);
    if (cScopeSignal* scratch = SignalOf(kQualScratchSignal)) {
      scratch->SetSampleInterval(window_->hwInterval[source], kContextCurrent);
      scratch->SetSampleOrigin(firstSampleTime_, kContextCurrent);
    }
    if (g_QualForcedAccept) {
      if (g_pAcqStatus) g_pAcqStatus->ForceTrigger();
      accept = true;
    }
  }
  accept_ = accept;
  // An accepted acquisition leaves without FinishPass, so the hardware is not re-armed before the
  // record's own loop has read it. A rejected one re-arms and polling continues.
  if (accept) {
    StopQualificationTimer();
    return kAcqGoOn;
  }
  FinishPass(true);
  return 1;
}

// Unlike the base loop this does not put the stop off, and it finishes no record because this loop
// has stored no samples.
int32_t cHSExplTrigQualAcqLoop::OnStopRequest() {
  StopQualificationTimer();
  return g_FirstTriggerSeen.load() == 0 && g_pAcqStatus && g_pAcqStatus->GetTimeoutFlag() == 0
             ? kAcqStopped
             : kAcqStopWhileWaiting;
}

int32_t cHSExplTrigQualAcqLoop::OnDone() {
  if (g_pAcqStatus && g_pAcqStatus->IsTriggeredNormally(lastStatus_)) return AcquireOne();
  // A completion without a normal trigger is not searched: the run ends with accept_ still false.
  StopQualificationTimer();
  return 0;
}

void InstallHSETLoops() {
  // Function-local statics keep the registered pointers valid after this returns, and a repeated
  // call registers the same objects.
  static cHSExplNormAcqLoop norm;
  static cHSExplAvgAcqLoop avg;
  static cHSExplTrigQualAcqLoop qual;
  SetFamilyLoop(kLoopExplNorm, &norm);
  SetFamilyLoop(kLoopExplAvg, &avg);
  SetFamilyLoop(kLoopExplTrigQual, &qual);
}
