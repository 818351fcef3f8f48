/*
 * Polls the acquisition status and, once a record is done, turns trigger timing and chip addresses
 * into a start address and a first-sample time for each source. Run drives the pass and leaves the
 * work to Acquire: a result of 0 ends the pass, anything else keeps it polling. The steps within
 * Acquire share current_, startAddress_ and firstSampleTime_, so each source must be made current
 * and placed before its words are written. Averaging adds a software accumulator, roll mode
 * follows the write address instead of a trigger, and qualification searches a record before it
 * lets the pass end.
 */
#include "acquisition/hs/hs_rt_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/trigger_search.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_et_loops.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/muxing_config.h"
#include "acquisition/scope_timer.h"
#include "acquisition/window_template.h"
#include "core/user_messages.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "settings/display_switches.h"
#include "signals/acq_record_words.h"
#include "signals/record_geometry.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

int32_t g_QualForcedAccept = 0;
// Zero until a message is first shown; only a positive value keeps the timer from showing another.
int32_t g_QualMessage = 0;

void StopQualificationTimer() {
  g_ScopeTimerTable.Stop(kTimerQualification);
  // The negated id takes the message down. Storing it negated makes a second call do nothing and
  // lets a later time-out show its message again.
  if (g_QualMessage > 0) {
    ShowUserMessage(-g_QualMessage);
    g_QualMessage = -g_QualMessage;
  }
}

// Auto trigger is looked up at each time-out, so switching it on during a search takes effect at
// the next one. The flag set here is consumed by the qualification loop's Acquire and cleared when
// a pass starts.
void QualTimerProc() {
  if (AutoTriggerEnabled()) {
    g_QualForcedAccept = 1;
    return;
  }
  if (g_QualMessage > 0) return;
  g_QualMessage = HSNeighbours().CommTriggerActive() ? kMsgSearchingCommTrigger
                                                     : kMsgSearchingSerialPattern;
  ShowUserMessage(g_QualMessage);
}

// ---- the polling loop

int32_t cHSImplAcqLoop::Run(sAcqRecord* record) {
  StartPass(record);
  if (!g_pAcqStatus) return kAcqStopped;
  for (;;) {
    const uint32_t s = PollStatus();
    // Completion is tested before the stop request, so a record that is already finished is still
    // taken when a stop is waiting. A nonzero result, as from a rejected qualification, goes back
    // to polling.
    if (g_pAcqStatus->IsAcqDoneImplicit(s)) {
      if (Acquire() == 0) return kAcqGoOn;
      continue;
    }
    if (g_pAcqStatus->GetStopRequest()) return OnStopRequest();
    if (!g_pAcqStatus->IsAcqEventPending(s)) continue;
    if (!g_pAcqStatus->IsAcqDone(s)) continue;
    if (OnDone() == 0) return kAcqGoOn;
  }
}

void cHSImplAcqLoop::StartPass(sAcqRecord*) {
  SetTrigKind(0);
  // firstValid_ and adcTriggerAddress_ bound the samples that RefineTriggerTime may read; values
  // left from the previous pass would admit the wrong addresses.
  firstValid_ = 0;
  adcTriggerAddress_ = 0;
}

int32_t cHSImplAcqLoop::OnStopRequest() {
  // During a serial search the record is acquired without asking whether it is complete, and the
  // cycle goes on. Otherwise the stop holds unless the abort finds a complete record and Acquire
  // takes it.
  if (HSNeighbours().SerialSearchActive()) {
    Acquire();
    return kAcqGoOn;
  }
  if (AbortFindsRecordComplete() && Acquire() == 0) return kAcqGoOn;
  return kAcqStopped;
}

int32_t cHSImplAcqLoop::OnDone() {
  Acquire();
  return kAcqGoOn;
}

// ---- plain acquisition

int32_t cHSImplNormAcqLoop::Acquire() {
  acquisitionId_ = DrawAcquisitionId();
  StopAutoTrigTimer();
  SetTrigKindFromStatus(lastStatus_);
  ReadTriggerTiming();
  UpdateSegmentPointers(false);
  // Worked out once, ahead of the loop, because it places the trigger source and so overwrites the
  // start address and first-sample time that the loop sets for each source.
  const double t0 = RefineTriggerTime();
  const bool stampData = !HSNeighbours().SerialSearchActive() && !HSNeighbours().CommTriggerActive();
  cMuxingConfig* mux = g_HSLoopBoard.muxing;
  // analogCount_ is the index of the last entry, not a count: 0 means one source, and a negative
  // value an empty list.
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    current_ = source;
    if (markSet_.Contains(source)) CountAcquisition(source);
    ReadTriggerAddress();
    // The correction is part of the delay asked for and is taken off the resulting time again.
    // With t0 = 0.2 ns the placement is asked for the delay plus 0.2 ns, and firstSampleTime_ is
    // then lowered by 0.2 ns while the record's time offset is added.
    PlaceFirstSample(t0 + (window_ ? window_->delay[source] : 0.0), false);
    firstSampleTime_ += RecordTimeOffset() - t0;
    sAcqRecordWords& w = AcqRecordWords(source);
    w.acquisitionId = acquisitionId_;
    // While a serial search or communication trigger is active the data ids stay as they are.
    // Otherwise each source draws a new one, and in paired mode its partner gets the same id, so
    // both halves count as the same data.
    if (stampData) {
      w.dataId = DrawAcquisitionId();
      if (mux && mux->IsPairedActive())
        AcqRecordWords(SwapChannelPair(source, mux->GetMode())).dataId = w.dataId;
    }
    w.startAddress = startAddress_;
    MarkSignalAcquired(source, sumMode_);
  }
  AdvanceDither();
  return 0;
}

// Finds where the trigger channel really crosses the level by interpolating between two samples
// near the expected trigger. Each precondition that fails gives 0, which leaves the placement
// uncorrected.
double cHSImplNormAcqLoop::RefineTriggerTime() {
  cHSNeighbours& n = HSNeighbours();
  if (!n.TriggerRefinementOn() || !window_ || !window_->preTriggerLimited) return 0.0;
  const int32_t source = n.TriggerSourceChannel();
  if (source < 0 || source > 3) return 0.0;
  // The address and placement steps work on current_, so the trigger source is borrowed and put
  // back. The start address and first-sample time are not put back; the caller has to place its
  // sources afterwards.
  const int32_t saved = current_;
  current_ = source;
  ReadTriggerAddress();
  PlaceFirstSample(window_->delay[source], false);
  current_ = saved;
  const double dt = window_->outputInterval[source];
  if (!(dt > 0)) return 0.0;
  // Example: with the start address 1000 and the first sample 500 intervals before the trigger,
  // the trigger lies at 1500. The window then starts at 1500 - 46 = 1454, and its centre index 46
  // falls on the trigger.
  const int32_t b = kRefineSamples;
  // The read window: b samples centred on where the trigger should lie.
  const int64_t g = startAddress_ - static_cast<int64_t>(std::llround(firstSampleTime_ / dt)) -
                    (b - 1) / 2;
  // On the memory-controller path the record length sets the end of the readable samples,
  // otherwise the trigger address does. A window that reaches past either end gives no correction
  // rather than one from foreign samples.
  const int64_t lastValid = IsMemCtlPath(window_->windowMode)
                                ? static_cast<int64_t>(startAddress_) + window_->recordLength[source] - 1
                                : adcTriggerAddress_;
  if (g < firstValid_ || g < 0 || g + b - 1 > lastValid) return 0.0;
  int16_t samples[kRefineSamples];
  if (!ReadRecordSamples(source, static_cast<uint32_t>(g), b, false, samples)) return 0.0;
  const double level = n.TriggerLevelCode();
  const bool rising = n.TriggerRising();
  const int32_t centre = (b - 1) / 2;
  // Alternately forward and backward from the centre for the step that crosses the level.
  for (int32_t k = 0; k < b; ++k) {
    // k = 0, 1, 2, 3, 4 visits the centre offsets 0, -1, 1, -2, 2, so the crossing nearest the
    // expected trigger wins over noise further out, and the earlier of two equally near ones is
    // taken.
    const int32_t i = centre + ((k & 1) ? -(k + 1) / 2 : k / 2);
    if (i < 0 || i + 1 >= b) continue;
    const double a = samples[i], c = samples[i + 1];
    const bool crosses = rising ? (a < level && c >= level) : (a > level && c <= level);
    if (!crosses) continue;
    // A crossing implies that a and c differ, so the division is defined. Example: a = 100, c =
    // 200 and level 150 give 0.5; found one sample after the centre, that is a correction of 1.5
    // intervals.
    const double within = (level - a) / (c - a);
    const double correction = ((g + i + within) - (g + centre)) * dt;
    return std::clamp(correction, -1e-9, 1e-9);
  }
  // No crossing was found in the window. If the centre is already past the level in the slope's
  // direction the crossing lies earlier, so the correction takes its lower limit, otherwise its
  // upper one.
  const bool above = samples[centre] >= level;
  return (above == rising) ? -1e-9 : 1e-9;
}

// ---- averaging

namespace {

// 8-tap fractional-delay filters for 16 phases: windowed-sinc taps around a delay of
// phase / 16 samples, normalised to unit gain.
struct sFilterTable {
  int16_t c[16][8];
  sFilterTable() {
    for (int32_t p = 0; p < 16; ++p) {
      double taps[8], sum = 0;
      const double delay = p / 16.0;
      for (int32_t k = 0; k < 8; ++k) {
        // This equals k - 3 - delay. Phase 0 therefore puts the whole weight on tap 3, and phase 8
        // puts the peak midway between taps 3 and 4.
        const double x = k - 3.5 - (delay - 0.5);
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        // |x| reaches at most 4, so the window's half width of 4.5 keeps each tap inside its
        // raised-cosine arch.
        const double w = 0.54 + 0.46 * std::cos(M_PI * x / 4.5);
        taps[k] = sinc * w;
        sum += taps[k];
      }
      // Dividing by the sum keeps a constant signal at its level in every phase. The clamp matters
      // at phase 0, whose unit tap would become 32768 and overflow 16 bits; it is stored as 32767.
      for (int32_t k = 0; k < 8; ++k)
        c[p][k] = static_cast<int16_t>(std::lround(std::clamp(taps[k] / sum, -0.99997, 0.99997) * 32768));
    }
  }
};

}  // namespace

// Builds the shared table at construction, so that the first acquisition does not have to compute
// it.
cHSImplAvgAcqLoop::cHSImplAvgAcqLoop() { Coefficients(); }

const int16_t (&cHSImplAvgAcqLoop::Coefficients())[16][8] {
  static const sFilterTable table;
  return table.c;
}

int32_t cHSImplAvgAcqLoop::GetSumMode(sAcqRecord* record) {
  return record && record->averaging ? 1 : 0;
}

int32_t cHSImplAvgAcqLoop::FilterPhase(bool paired) const {
  if (filterMode_[current_ & 3] == 0) return -1;
  // A sub-sample offset of 0.25 gives phase 4. Paired sources step twice as finely and wrap at
  // half a sample: 0.25 gives 8, and 0.75 gives 24, which the mask also brings to 8.
  return static_cast<int32_t>(subSample_ * (paired ? 32 : 16)) & 15;
}

void cHSImplAvgAcqLoop::ProgramFilterPhase() {
  cMuxingConfig* mux = g_HSLoopBoard.muxing;
  const bool paired = window_ && current_ >= 0 && current_ < kWindowSources && window_->paired[current_];
  cHSChip* chips[2] = {ChipOf(current_),
                       paired && mux ? ChipOf(SwapChannelPair(current_, mux->GetMode())) : nullptr};
  const int32_t phase = FilterPhase(paired);
  // The even taps go to registers 0-3 and the odd ones to 4-7.
  static constexpr int32_t kPairedOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (cHSChip* chip : chips) {
    if (!chip) continue;
    chip->SetFilterBypass(phase < 0);
    // A bypassed filter keeps its old taps, so leaving bypass needs the taps written again, as the
    // loop below does.
    if (phase < 0) continue;
    for (int32_t i = 0; i < 8; ++i)
      chip->WriteFilterTap(paired ? kPairedOrder[i] : i, FilterCoefficients()[phase][i]);
  }
}

void cHSImplAvgAcqLoop::Accumulate(int32_t n, const int16_t* fresh, int16_t* hi, uint16_t* lo,
                                   bool sumMode, int32_t acquisitions) {
  if (n <= 0 || !fresh || !hi || !lo) return;
  const int32_t count = std::max(acquisitions, 1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(hi[i])) << 16 | lo[i]);
    // Sum mode adds the samples at unit weight into the low end of the 32-bit value, which is the
    // scale Normalise expects. The unsigned arithmetic lets an overflow wrap instead of being
    // undefined.
    if (sumMode) {
      v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(fresh[i]));
    } else {
      // Halving both sides leaves room for the difference of two full-scale values in 32 bits.
      // Example: a record at 100, a new sample of 200 and count 4 give 100 + 100 / 4 = 125 in the
      // high word. With count 1 the sample replaces the record.
      v >>= 1;
      const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(fresh[i]) << 15) - v;
      v = v - static_cast<int32_t>(std::trunc(d * (-1.0 / count)));
      v = static_cast<int32_t>(static_cast<uint32_t>(v) << 1);
    }
    hi[i] = static_cast<int16_t>(static_cast<uint32_t>(v) >> 16);
    lo[i] = static_cast<uint16_t>(v & 0xFFFF);
  }
}

void cHSImplAvgAcqLoop::Normalise(int32_t n, int16_t* hi, uint16_t* lo, int32_t acquisitions,
                                  int32_t averageCount) {
  const int32_t count = std::min(acquisitions, averageCount);
  if (count <= 0 || !hi || !lo) return;
  // Multiplying by 65536 / count divides the sum and moves the result into the high word. Four
  // samples of 100 sum to 400; 400 * 16384 gives high word 100, low word 0. The factor is
  // truncated, so three samples of 100 come out just below 100, with high word 99. A count above
  // 65536 makes the factor 0 and leaves the record untouched.
  const int64_t x = 65536 / count;
  if (x == 0) return;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(hi[i])) << 16 | lo[i]);
    const uint64_t r = static_cast<uint64_t>(v * x);
    hi[i] = static_cast<int16_t>((r >> 16) & 0xFFFF);
    lo[i] = static_cast<uint16_t>(r & 0xFFFF);
  }
}

void cHSImplAvgAcqLoop::Prepare(sAcqRecord* record) {
  cHSImplAcqLoop::Prepare(record);
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    cHSChip* chip = ChipOf(source);
    // A source without a chip gets slot -1 and thus mode 0, the bypassed path on which
    // PlaceAverage accounts for the start offsets.
    const int32_t slot = chip ? chip->Slot() : -1;
    const bool hardware = window_ && slot >= 0 && slot < kWindowChips &&
                          window_->decimation[slot].averagingEnable != 0;
    filterMode_[source & 3] = hardware ? 1 : 0;
  }
}

void cHSImplAvgAcqLoop::CountAcquisition(int32_t source) { CountUpToAverage(source); }

bool cHSImplAvgAcqLoop::AccumulateRecord(int32_t source) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  cSignalBufferMgr* buffers = s ? s->GetBufferMgr() : nullptr;
  if (!buffers || !window_ || source < 0 || source >= kWindowSources) return false;
  const int32_t n = window_->recordLength[source];
  auto* hi = reinterpret_cast<int16_t*>(buffers->GetTypedBuffer(2));
  auto* lo = reinterpret_cast<uint16_t*>(buffers->GetTypedBuffer(3));
  if (n <= 0 || !hi || !lo || buffers->GetTypedCapacity(2) / 2 < n ||
      buffers->GetTypedCapacity(3) / 2 < n)
    return false;
  // The samples go through a scratch buffer, so a failed read returns before the average has been
  // touched.
  scratch_.resize(static_cast<size_t>(n));
  if (!ReadRecordSamples(source, RecordStart(source, startAddress_), static_cast<uint32_t>(n), true,
                         scratch_.data()))
    return false;
  // The record is at every acquisition the average of the acquisitions so far: the k-th moves
  // it 1/k of the way to the new samples (the first replaces it), and once the average count
  // is reached it goes on as a running average over that count.
  const int32_t limit = std::max(s->GetAveragingCount(kContextCurrent), 1);
  // With an average count of 16, the fifth acquisition weighs 1/5 and the fortieth 1/16.
  Accumulate(n, scratch_.data(), hi, lo, false, std::clamp(s->GetAcquisitionCount(), 1, limit));
  return true;
}

void cHSImplAvgAcqLoop::PlaceAverage(int32_t source) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!s) return;
  const int32_t limit = std::max(s->GetAveragingCount(kContextCurrent), 1);
  const int32_t n = std::clamp(s->GetAcquisitionCount(), 1, limit);
  double& mean = meanOffset_[source & 3];
  // Uses the same weights as the samples, so time and data stay matched. Example: offsets 0.2 and
  // then 0.6 give a mean of 0.4, and the first-sample time moves by 0.2 address intervals.
  mean = n == 1 ? startOffset_ : mean + (startOffset_ - mean) / n;
  // The last acquisition's first sample lies its own offset before the place asked for, the
  // average's the mean offset.
  firstSampleTime_ += (startOffset_ - mean) * addressInterval_;
}

// The call changes state, so it must be made exactly once per source and acquisition. Example: a
// refill bit at acquisition 5 restarts there and again at 6, even if 6 brings no bits; 7 then
// averages on.
bool cHSImplAvgAcqLoop::RestartPending(int32_t source) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!s) return false;
  const uint32_t h = s->GetHorizontalChangeBits(kContextIncoming1);
  const uint32_t v = s->GetVerticalChangeBits(kContextIncomingCurrent);
  // A record taken with these bits is refilled (emptied) after this acquisition: the average
  // starts again at the next one too.
  const bool refill = (h & kAverageRefillBits) != 0 || (v & kAverageRefillVertical) != 0;
  bool& follows = refillFollows_[source & 3];
  const bool restart = (h & kAverageRestartBits) != 0 || (v & kAverageRestartVertical) != 0 ||
                       refill || follows;
  follows = refill;
  return restart;
}

void cHSImplAvgAcqLoop::NoteAccumulationFailure(int32_t source) {
  bool& noted = failureNoted_[source & 3];
  if (noted) return;
  noted = true;
  const int32_t n = window_ && source >= 0 && source < kWindowSources ? window_->recordLength[source] : 0;
  std::fprintf(stderr,
               "Vantor: the averaged record of source %d (%d points) could not be read or does not "
               "fit its signal's buffers: it is not acquired.\n",
               static_cast<int>(source), static_cast<int>(n));
}

int32_t cHSImplAvgAcqLoop::Acquire() {
  StopAutoTrigTimer();
  SetTrigKindFromStatus(lastStatus_);
  ReadTriggerTiming();
  UpdateSegmentPointers(false);
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    current_ = source;
    // A change of the settings since the source's last record starts its average again.
    cScopeSignal* signal = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
    if (RestartPending(source) && signal) signal->SetAcquisitionCount(0);
    // Taken after a possible reset: if the accumulation fails on a restart the count goes back to
    // 0, and the next good record still replaces the old average.
    const int32_t countBefore = signal ? signal->GetAcquisitionCount() : 0;
    CountAcquisition(source);
    ReadTriggerAddress();
    const bool bypassed = filterMode_[source & 3] == 0;
    // The order matters. PlaceAverage needs the count just stepped and the start offset of this
    // placement, and the filter taps are written before AccumulateRecord reads the samples.
    PlaceFirstSample(window_ ? window_->delay[source] : 0.0, bypassed);
    if (bypassed) PlaceAverage(source);
    ProgramFilterPhase();
    firstSampleTime_ += RecordTimeOffset();
    AcqRecordWords(source).startAddress = startAddress_;
    if (!AccumulateRecord(source)) {
      // Nothing was averaged: the record is not a new acquisition.
      if (signal) signal->SetAcquisitionCount(countBefore);
      NoteAccumulationFailure(source);
      continue;
    }
    failureNoted_[source & 3] = false;
    MarkSignalAcquired(source, sumMode_);
  }
  AdvanceDither();
  return 0;
}

// ---- roll mode

namespace {
// The incoming horizontal change that makes a signal take its record's geometry anew.
constexpr uint32_t kRollRecordGrew = 0x20;
}  // namespace

void cHSImplRollAcqLoop::Prepare(sAcqRecord* record) {
  cHSImplNormAcqLoop::Prepare(record);
  SetRollRecordFlag(0);
  // The acquisition runs on without triggers.
  StopAutoTrigTimer();
  const uint32_t id = DrawAcquisitionId();
  for (int32_t s = 0; s < 6; ++s) {
    filled_[s] = 0;
    // No valid count is negative, so -1 makes the first pass report the record's geometry as
    // changed.
    shownCount_[s] = -1;
    prevStart_[s] = 0;
    cHSChip* chip = ChipOf(s);
    // Starting from the present write address makes the first window wait until the chip has
    // written something new.
    prevWrite_[s] = chip ? chip->ReadWriteAddress(OnPartner(s)) : 0;
  }
  for (int32_t i = 0; i <= analogCount_; ++i) {
    sAcqRecordWords& w = AcqRecordWords(passList_[i]);
    w.acquisitionId = id;
    w.dataId = DrawAcquisitionId();
    w.rollDecimation = window_ ? window_->decimationFactor[passList_[i]] : 0;
    w.rollWrapA = w.rollWrapB = 0;
  }
}

// Lays a window of n points so that it ends at the write address. Example: granularity 8,
// decimation 4 and n = 100 with address 10005 round to 10000, step back 99 * 8 to 9208 and align
// to 32 at 9184.
bool cHSImplRollAcqLoop::ComputeRollWindow() {
  const int32_t s = current_;
  cHSChip* chip = ChipOf(s);
  if (!chip || !window_ || s < 0 || s >= 6) return false;
  const int32_t n = std::max(window_->recordLength[s], 1);
  const double dt = window_->outputInterval[s];
  const int32_t g = MemCtlGranularity(chip->GetMode());
  const int32_t dfac = std::max(window_->decimationFactor[s], 1) * g;
  for (int32_t repeat = 0; repeat < kRollRepeats; ++repeat) {
    uint32_t address = 0;
    // The first source that reads an address shares it with the rest of the pass, so that their
    // records end at the same moment.
    if (havePassAddress_) {
      address = passAddress_;
    } else {
      // Until the write address moves; bounded, and a stop request ends the wait.
      int32_t reads = 0;
      do {
        address = chip->ReadWriteAddress(OnPartner(s));
        if (g_pAcqStatus && g_pAcqStatus->GetStopRequest()) return false;
      } while (address == prevWrite_[s] && ++reads < kAddressReads);
      if (address == prevWrite_[s]) return false;
      prevWrite_[s] = address;
      passAddress_ = address;
      havePassAddress_ = true;
    }
    const int64_t a = static_cast<int64_t>(address) / g * g;
    int64_t start = a - static_cast<int64_t>(n - 1) * g;
    // Aligns downward for negative starts too, where plain division would round towards zero: -10
    // with a step of 32 becomes -32.
    start = start >= 0 ? start / dfac * dfac : -((-start + dfac - 1) / dfac) * dfac;
    // Until the memory has been filled once, the window may not reach before the first usable
    // address, so the start is raised to the first aligned one. Once filled_ is set it stays set
    // for the run, and negative starts are kept.
    if (!filled_[s]) {
      const int32_t minimum = chip->Kind() == 1 && chip->PortMode() == 0 && !OnPartner(s) ? 32 : 0;
      if (start < minimum)
        start = (minimum + dfac - 1) / dfac * dfac;
      else
        filled_[s] = 1;
    }
    // Index of the last point, excluding the address being written. Example: start 0, write
    // address 400, granularity 8 and n = 100 give 49; the first sample then lies 50 intervals in,
    // which keeps the newest point at the record's end.
    validCount_ = static_cast<int32_t>(std::min<int64_t>((a - start - 1) / g, n - 1));
    if (validCount_ < 0) validCount_ = 0;
    firstSampleTime_ = (n - validCount_ - 1) * dt + window_->delay[s];
    startAddress_ = static_cast<int32_t>(start);
    if (firstSampleTime_ < window_->rollLimit) {
      sAcqRecordWords& w = AcqRecordWords(s);
      // The distance moved since the last window, modulo 2^28 so that a wrapped address still
      // counts forward. From 2^28 - 32 to 32 with a step of 32 gives k = 2.
      const int64_t k = ((start - prevStart_[s]) % (int64_t{1} << 28) + (int64_t{1} << 28)) %
                        (int64_t{1} << 28) / dfac;
      w.rollWrapA = static_cast<int32_t>((w.rollWrapA + k) % 0x7FFFFFFF);
      w.rollWrapB = static_cast<int32_t>((w.rollWrapB + k) % 0x7FFFFFFF);
      prevStart_[s] = static_cast<int32_t>(start);
      return true;
    }
    havePassAddress_ = false;  // beyond the roll limit: read again
  }
  return false;
}

int32_t cHSImplRollAcqLoop::OnStopRequest() {
  // The chips roll on through the hold: the record keeps the points its last pass took, and the
  // pass after the resume takes up from the write address where it is then.
  if (g_RollHoldRequest.load()) return kAcqGoOn;
  return cHSImplNormAcqLoop::OnStopRequest();
}

int32_t cHSImplRollAcqLoop::Acquire() {
  havePassAddress_ = false;
  SetRollRecordFlag(1);
  // An empty source list never counts as whole, so it cannot raise the roll stop flag.
  bool whole = analogCount_ >= 0;
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    current_ = source;
    if (!ComputeRollWindow()) {
      if (g_pAcqStatus && g_pAcqStatus->GetStopRequest()) return 0;
      whole = false;
      continue;
    }
    sAcqRecordWords& w = AcqRecordWords(source);
    w.startAddress = startAddress_;
    // A record the memory has not filled yet is not a whole roll record.
    if (!filled_[source]) {
      SetRollRecordFlag(0);
      whole = false;
    }
    MarkSignalAcquired(source, sumMode_);
    // The record holds the points that arrived so far: the pass counts when there are any, and
    // a record that grew (its first point earlier, its last index later) is taken anew.
    const int32_t window = record_ && record_->windowSelector ? 1 : 0;
    if (source < kRecordGeometryGroups) g_RecordGeometry[source][window].lastIndex = validCount_;
    if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr) {
      if (markSet_.Contains(source)) s->SetAcquisitionCount(validCount_ > 0 ? 1 : 0);
      // Once the record is full its last index stays at n - 1, and no further geometry change is
      // flagged. The bit is added to those already pending.
      if (validCount_ != shownCount_[source]) {
        const sContext incoming = kContextIncoming1 + window;
        s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(incoming) | kRollRecordGrew, incoming);
        shownCount_[source] = validCount_;
      }
    }
  }
  SetTrigKindFromStatus(lastStatus_);
  SetRollDisplayFlag(1);
  // Every source holds a whole record: a single acquisition or a digitize in roll mode ends here.
  if (whole) g_RollStopFlag.store(1);
  return 0;
}

// ---- trigger qualification

namespace {
// Null when the board has no muxing configuration or one of another type; the callers then skip
// the save and restore.
cHSMuxingConfig* HSMuxing() { return dynamic_cast<cHSMuxingConfig*>(g_HSLoopBoard.muxing); }
}  // namespace

void cHSImplTrigQualAcqLoop::ApplyWindow() {
  // The record's signals keep their words outside the search: saved before the window writes
  // them.
  if (cHSMuxingConfig* mux = HSMuxing()) mux->SaveSourceAcqParams(sourceBits_);
  cHSImplNormAcqLoop::ApplyWindow();
}

void cHSImplTrigQualAcqLoop::RestoreAfterSearch() {
  if (g_FirstTriggerSeen.load() == 0)
    if (cHSMuxingConfig* mux = HSMuxing()) mux->RestoreSourceAcqParams(sourceBits_);
  // The chips' channel blocks as the pass found them (its preparation enables them).
  cHSChipSet* chips = g_HSLoopBoard.chips;
  for (int32_t slot = 0; slot < kQualChipSlots; ++slot) {
    cHSChip* chip = chips ? chips->Chip(slot) : nullptr;
    // -1 marks a slot that had no chip when the pass started.
    if (chip && savedChannelEnable_[slot] >= 0) chip->SetChannelEnable(savedChannelEnable_[slot]);
  }
}

void cHSImplTrigQualAcqLoop::StartPass(sAcqRecord* record) {
  cHSImplAcqLoop::StartPass(record);
  cHSChipSet* chips = g_HSLoopBoard.chips;
  for (int32_t slot = 0; slot < kQualChipSlots; ++slot) {
    cHSChip* chip = chips ? chips->Chip(slot) : nullptr;
    savedChannelEnable_[slot] = chip ? chip->ChannelEnable() : -1;
  }
  acquisitionId_ = DrawAcquisitionId();
  PrepareChips(true, acquisitionId_);
  // A forced accept left from an earlier search must not let this one through, and the restarted
  // timer gives each pass its full period.
  g_QualForcedAccept = 0;
  g_ScopeTimerTable.Stop(kTimerQualification);
  g_ScopeTimerTable.Start(kTimerQualification, kQualificationPeriod, QualTimerProc);
}

int32_t cHSImplTrigQualAcqLoop::OnStopRequest() {
  RestoreAfterSearch();
  StopQualificationTimer();
  return kAcqStopped;
}

int32_t cHSImplTrigQualAcqLoop::OnDone() {
  if (g_pAcqStatus && g_pAcqStatus->IsTriggeredNormally(lastStatus_)) return Acquire();
  // A forced acquisition ends the pass without a search.
  StopQualificationTimer();
  return 0;
}

void cHSImplTrigQualAcqLoop::SaveReadSegments() {
  cHSChipSet* chips = g_HSLoopBoard.chips;
  for (int32_t slot = 0; slot < kQualChipSlots; ++slot) {
    cHSChip* chip = chips ? chips->Chip(slot) : nullptr;
    savedReadSegment_[slot] = chip ? chip->ReadSegment() : -1;
  }
}

void cHSImplTrigQualAcqLoop::RestoreReadSegments() {
  cHSChipSet* chips = g_HSLoopBoard.chips;
  for (int32_t slot = 0; slot < kQualChipSlots; ++slot) {
    cHSChip* chip = chips ? chips->Chip(slot) : nullptr;
    if (chip && savedReadSegment_[slot] >= 0) chip->SetReadSegment(savedReadSegment_[slot]);
  }
}

bool cHSImplTrigQualAcqLoop::Qualify(int32_t source) {
  current_ = source;
  ReadTriggerAddress();
  PlaceFirstSample(window_->delay[source], false);
  const int32_t count = std::clamp(window_->recordLength[source], 0, kQualSamples);
  // Static, so the 4096 samples stay off the stack; the search is therefore not reentrant. A
  // longer record is searched only in its first 4096 samples.
  static int16_t samples[kQualSamples];
  if (count <= 0 || !ReadSourceSamples(source, RecordStart(source, startAddress_),
                                       static_cast<uint32_t>(count), samples))
    return false;
  // The qualifying record is the scratch signal's for the search; its length only meanwhile.
  cScopeSignal* scratch = g_pSignalMgr ? g_pSignalMgr->Signal(kQualScratchSignal) : nullptr;
  if (markSet_.Contains(source)) CountAcquisition(kQualScratchSignal);
  const double dt = window_->outputInterval[source];
  int32_t lastIndex = 0;
  if (scratch) {
    // Only the last index is put back after the search; the scratch signal keeps the new origin
    // and interval.
    lastIndex = scratch->GetLastIndex(kContextCurrent);
    scratch->SetSampleOrigin(firstSampleTime_, kContextCurrent);
    scratch->SetSampleInterval(dt, kContextCurrent);
    scratch->SetLastIndex(count - 1, kContextCurrent);
  }
  sAcqRecordWords& w = AcqRecordWords(kQualScratchSignal);
  w.startAddress = startAddress_;
  w.statusWord |= 0x10 | 0x400 | 0x800 | 0x20;
  w.statusWord &= ~0x8u;
  const bool found = HSNeighbours().FindQualifierPattern(samples, count, firstSampleTime_, dt);
  if (scratch) scratch->SetLastIndex(lastIndex, kContextCurrent);
  return found;
}

int32_t cHSImplTrigQualAcqLoop::Acquire() {
  ++searches_;
  StopAutoTrigTimer();
  ReadTriggerTiming();
  // Must come before the segment pointers move, as the saved values are what RestoreReadSegments
  // writes back, whether or not the record is accepted.
  SaveReadSegments();
  UpdateSegmentPointers(true);
  // The qualifying record is placed without the offset; a serial search's decoding sets it anew.
  SetRecordTimeOffset(0);
  cHSNeighbours& n = HSNeighbours();
  // Without an active communication trigger, a usable source or a window there is nothing to
  // search, and the record is accepted as it is.
  bool accept = true;
  const int32_t source = n.QualifyingSource();
  if (n.CommTriggerActive() && source >= 0 && source < kPassSources && window_) {
    accept = Qualify(source);
    // Tested after the search, so a time-out that strikes while it runs still counts. It overrides
    // a failed search and forces the trigger as well.
    if (g_QualForcedAccept) {
      if (g_pAcqStatus) g_pAcqStatus->ForceTrigger();
      accept = true;
    }
  }
  RestoreReadSegments();
  if (accept) {
    // Qualified: the record's own loop acquires it.
    RestoreAfterSearch();
    StopQualificationTimer();
    return kAcqGoOn;
  }
  // Rejected: the 1 returned keeps Run polling for the next record, while the qualification timer
  // runs on and the chips stay as the pass prepared them.
  FinishPass(true);
  return 1;
}

// ---- the loop table

void InstallHSLoops() {
  // The table receives plain pointers, so the loops are static and live until the program ends.
  // Each keeps its state, such as averages and roll positions, from one pass to the next.
  static cHSImplNormAcqLoop norm;
  static cHSImplAvgAcqLoop avg;
  static cHSImplRollAcqLoop roll;
  static cHSImplTrigQualAcqLoop qual;
  SetFamilyLoop(kLoopImplNorm, &norm);
  SetFamilyLoop(kLoopImplAvg, &avg);
  SetFamilyLoop(kLoopImplRoll, &roll);
  SetFamilyLoop(kLoopImplTrigQual, &qual);
  InstallHSETLoops();
}
