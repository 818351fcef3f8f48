/*
 * Carries an acquisition from finished hardware to stamped channel records, reaching chips,
 * converters and interpolator through g_HSLoopBoard. Prepare takes the record's sources and window
 * and programs the chips; the trigger registers are then read into members, PlaceFirstSample turns
 * them into a start address and a first-sample time, and MarkSignalAcquired writes the result to
 * the signal and the geometry table. The placement members hold one source at a time, the one in
 * current_, so a source must be placed before it is read or marked. FinishPass re-arms the
 * hardware. The dither index and the record time offset are shared by all loop objects.
 */
#include "acquisition/hs/hs_inner_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_interp.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/muxing_config.h"
#include "acquisition/scope_timer.h"
#include "acquisition/window_template.h"
#include "core/options.h"
#include "core/time_stamp.h"
#include "hardware/chips/ostrel_access.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "hardware/memctl/quillon_util.h"
#include "settings/acquisition_settings.h"
#include "settings/display_switches.h"
#include "signals/acq_record_words.h"
#include "signals/hw_fetch.h"
#include "signals/record_geometry.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

sHSLoopBoard g_HSLoopBoard;

namespace {
int32_t g_ditherIndex = 0;
// Acquisition thread only, like the dither index.
double g_recordTimeOffset = 0;
// Bounds the busy wait in ReadTriggerTiming, so hardware that stays busy cannot hang the
// acquisition thread.
constexpr int32_t kStatusPolls = 65535;
}  // namespace

// The draws are multiplied as unsigned values, so a product beyond 32 bits wraps instead of
// overflowing a signed int.
uint32_t DrawAcquisitionId() {
  const uint32_t id = static_cast<uint32_t>(std::rand()) * static_cast<uint32_t>(std::rand());
  return id == 0 ? 1 : id;
}

// Counting in unsigned makes the step past INT32_MAX well defined: it goes to INT32_MIN and climbs
// from there. At -1 the sum is 0, which is turned back into -1, so the counter then stays at -1.
int32_t StepAcquisitionCounter(int32_t counter) {
  const uint32_t next = static_cast<uint32_t>(counter) + 1;
  return next == 0 ? -1 : static_cast<int32_t>(next);
}

int32_t cHSAcqInnerLoop::DitherIndex() { return g_ditherIndex; }
double cHSAcqInnerLoop::RecordTimeOffset() { return g_recordTimeOffset; }
void cHSAcqInnerLoop::SetRecordTimeOffset(double seconds) { g_recordTimeOffset = seconds; }
// ApplyHorizontalDither indexes kHorzDither without a check, so the modulus must equal that
// table's length.
void cHSAcqInnerLoop::AdvanceDither() { g_ditherIndex = (g_ditherIndex + 1) % 5; }

cHSChip* cHSAcqInnerLoop::ChipOf(int32_t source) const {
  return g_HSLoopBoard.chips ? g_HSLoopBoard.chips->ChipForSource(source) : nullptr;
}

bool cHSAcqInnerLoop::OnPartner(int32_t source) const {
  return g_HSLoopBoard.chips && g_HSLoopBoard.chips->DataOnPartner(source);
}

// Resets the per-record state first, so a null record leaves no sources selected and touches
// neither chips nor display flag. The window must be set before ApplyWindow and PrepareChips,
// which both read it.
void cHSAcqInnerLoop::Prepare(sAcqRecord* record) {
  record_ = record;
  window_ = record ? record->windowRecord : nullptr;
  sumMode_ = GetSumMode(record);
  analogCount_ = -1;
  sourceBits_ = 0;
  markSet_ = sSignalSet(35);
  if (!record) return;
  // analogCount_ ends as the index of the last entry, not as a count: sources 0 and 2 give
  // passList_ = {0, 2} and analogCount_ = 1, and no source leaves it at -1.
  for (int32_t id = 0; id < kPassSources; ++id)
    if (record->sources.Contains(id)) passList_[++analogCount_] = static_cast<uint8_t>(id);
  for (int32_t id = 0; id <= 35; ++id)
    if (record->sources.Contains(id)) markSet_.Add(id);
  for (int32_t s = 0; s < kWindowSources; ++s)
    if (record->sources.Contains(s)) sourceBits_ |= 1u << s;
  // A serial-search run keeps the offset its decoding found.
  if (!HSNeighbours().SerialSearchActive()) g_recordTimeOffset = 0;
  // Not a roll acquisition (the roll loop raises the flag after each pass).
  SetRollDisplayFlag(0);
  ApplyWindow();
  PrepareChips(false, 0);
}

// The board holds its muxing configuration by base class; one that is not a cHSMuxingConfig fails
// the cast and the window is not applied, as with a null window.
void cHSAcqInnerLoop::ApplyWindow() {
  auto* mux = dynamic_cast<cHSMuxingConfig*>(g_HSLoopBoard.muxing);
  if (mux && window_) mux->ApplyWindowToChips(*window_, sourceBits_);
}

void cHSAcqInnerLoop::CountAcquisition(int32_t source) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (s) s->SetAcquisitionCount(StepAcquisitionCounter(s->GetAcquisitionCount()));
}

void cHSAcqInnerLoop::CountUpToAverage(int32_t source) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!s) return;
  // An average count of 0 or less is treated as 1, so the counter always ends at 1 or more.
  const int32_t limit = std::max(s->GetAveragingCount(kContextCurrent), 1);
  const int32_t n = s->GetAcquisitionCount();
  // With a limit of 16, 0 goes to 1, 15 to 16, and 16 stays. A count above the limit, left from a
  // larger average, or a negative one from a wrapped counter goes straight to 16.
  s->SetAcquisitionCount(n >= 0 && n < limit ? StepAcquisitionCounter(n) : limit);
}

// Waits for the hardware to leave the busy state before reading its timing. When the polls run out
// the registers are read all the same. A missing interpolator or master chip contributes 0 to the
// trigger time.
void cHSAcqInnerLoop::ReadTriggerTiming() {
  if (g_pAcqStatus)
    for (int32_t i = 0; i < kStatusPolls && g_pAcqStatus->IsBusy(); ++i) {
    }
  fineTime_ = g_HSLoopBoard.interp ? g_HSLoopBoard.interp->ReadTriggerTime() : 0.0;
  cHSChipSet* chips = g_HSLoopBoard.chips;
  cHSChip* master = chips ? chips->Chip(chips->Master()) : nullptr;
  // Only the low eight bits of the coarse counter count here, so this part spans at most 255 clock
  // periods.
  coarseTime_ = master ? (master->ReadCoarse() & 0xFF) * chips->ClockPeriod() : 0.0;
}

// Fills one of two sets of members according to the window's path, and PlaceFirstSample reads the
// same set. Call it after current_ has been set, since chip and partner side both follow from that
// source; without a chip the previous values stay.
void cHSAcqInnerLoop::ReadTriggerAddress() {
  cHSChip* chip = ChipOf(current_);
  if (!chip) return;
  const bool partner = OnPartner(current_);
  if (window_ && !IsMemCtlPath(window_->windowMode)) {
    // The register counts in steps of two addresses: a reading of 100 becomes address 201.
    adcTriggerAddress_ = 2 * chip->ReadTriggerAddress(partner) + 1;
  } else {
    coarseCount_ = chip->ReadCoarse();
    memTriggerAddress_ = chip->ReadTriggerAddress(partner);
    // Partner data is shifted back by 32 addresses: 100 becomes 68, and 10 becomes -22. A reading
    // that is already negative is left as it is.
    if (partner && memTriggerAddress_ >= 0) memTriggerAddress_ -= 32;
  }
}

// The fine time is subtracted from the coarse time. On the memory-controller path the source's own
// coarse count is added, counted from 1: a count of 1 adds nothing, a count of 3 adds two coarse
// periods.
double cHSAcqInnerLoop::ComputeTriggerTime() const {
  double t = coarseTime_ - fineTime_;
  if (window_ && IsMemCtlPath(window_->windowMode) && current_ >= 0 && current_ < kWindowSources)
    t += (coarseCount_ - 1) * window_->coarsePeriod[current_];
  return t;
}

namespace {
// Splits a position into whole and fraction: rounding set, fraction in [-0.5, 0.5); clear, [0, 1).
void Split(double position, bool rounding, int64_t* whole, double* fraction) {
  // Position 3.6 gives 4 and -0.4 with rounding, 3 and 0.6 without. floor, unlike a plain cast,
  // also goes down for negative positions: -0.25 without rounding gives -1 and 0.75.
  const double w = rounding ? std::floor(position + 0.5) : std::floor(position);
  *whole = static_cast<int64_t>(w);
  *fraction = position - w;
}
}  // namespace

// Works back from the trigger: its address less the distance from t0 to the trigger, in sample
// intervals, is the address where the record starts. ReadTriggerTiming and ReadTriggerAddress must
// have run for current_. On an early return the former placement stays and no dither is added.
void cHSAcqInnerLoop::PlaceFirstSample(double t0, bool rounding) {
  if (!window_ || current_ < 0 || current_ >= kWindowSources) return;
  const double t = ComputeTriggerTime() - window_->timeOffset[current_];
  // The hardware interval is what separates samples in memory; the output interval stands in when
  // the window gives none.
  const double dt = window_->hwInterval[current_] > 0 ? window_->hwInterval[current_]
                                                      : window_->outputInterval[current_];
  // Written as a negation so that a NaN interval is rejected along with zero and negative ones.
  if (!(dt > 0)) return;
  int64_t whole = 0;
  double fraction = 0;
  if (!IsMemCtlPath(window_->windowMode)) {
    cOstrelChipAccess* adc =
        g_HSLoopBoard.ostrel ? g_HSLoopBoard.ostrel->GetChip(current_) : nullptr;
    const int32_t f38 = adc ? adc->ReadField(38) : 0, f39 = adc ? adc->ReadField(39) : 0;
    const double a = adc ? adc->GetTriggerTime() : 0.0;
    // Without a converter both fields read 0 and this is 80 samples; fields 38 = 1 and 39 = 2 give
    // 160.
    const double m = 80.0 * (f39 - f38 + 1);
    firstValid_ = adcTriggerAddress_ - 80 * f38 + 1;
    const double tp = a + t - m * dt;
    // With the trigger at address 1000 and t0 lying 250.25 intervals before it, the position is
    // 749.75: rounding starts at 750 with fraction -0.25, otherwise at 749 with 0.75.
    Split(adcTriggerAddress_ - (tp - t0) / dt, rounding, &whole, &fraction);
    subSample_ = fraction;
    startOffset_ = fraction;
    addressInterval_ = dt;
    startAddress_ = static_cast<int32_t>(whole);
    // This is the time of the whole start address, not t0 itself; the two differ by the fraction
    // times dt.
    firstSampleTime_ = tp - (adcTriggerAddress_ - whole) * dt;
  } else {
    cHSChip* chip = ChipOf(current_);
    const int32_t g = chip ? MemCtlGranularity(chip->GetMode()) : 1;
    // On this path one sample interval covers g addresses, so the distance in intervals is scaled
    // by g.
    Split(memTriggerAddress_ - ((t - t0) / dt) * g, rounding, &whole, &fraction);
    subSample_ = fraction;
    // Moves the start down to a multiple of g. The double remainder keeps this true below zero:
    // for whole = -3 and g = 8 it yields 5, hence -8, where a single % would round up to 0.
    const int64_t aligned = whole - (((whole % g) + g) % g);
    // Keeps what the alignment removed: 37 with g = 8 aligns to 32, and the offset becomes 5 plus
    // the fraction.
    startOffset_ = fraction + static_cast<double>(whole - aligned);
    addressInterval_ = dt / g;
    startAddress_ = static_cast<int32_t>(aligned);
    firstSampleTime_ = t - (memTriggerAddress_ - aligned) * dt / g;
  }
  ApplyHorizontalDither();
}

void cHSAcqInnerLoop::ApplyHorizontalDither() {
  if (g_CmdSwitches.noHorzDither) return;
  // Adds to the member in place. PlaceFirstSample assigns a fresh time before each call, so the
  // offsets do not pile up; a second call without a new placement would add the offset twice.
  firstSampleTime_ += kHorzDither[g_ditherIndex];
}

bool cHSAcqInnerLoop::ReadSourceSamples(int32_t source, uint32_t start, uint32_t count,
                                        int16_t* dst) {
  cHSChip* chip = ChipOf(source);
  if (!chip || !dst || !chip->IsReadable()) return false;
  return chip->ReadSamples(start, count, dst);
}

// An enabled decimation entry decides the reducer. Otherwise interval 1 is set with mode 1 for
// chip modes 6 and 7 and mode 0 for the rest, while a chip of kind 3 keeps its reducer. The stored
// read-out is selected in each case.
void cHSAcqInnerLoop::PrepareRecordRead(cHSChip* chip, bool partner) const {
  if (!chip) return;
  const int32_t slot = chip->Slot();
  const sDecimationEntry* e =
      window_ && slot >= 0 && slot < kWindowChips ? &window_->decimation[slot] : nullptr;
  if (e && e->enabled) {
    chip->SetReducer(e->mode, e->interval);
  } else if (chip->Kind() != 3) {
    const int32_t m = chip->GetMode();
    chip->SetReducer(m == 6 || m == 7 ? 1 : 0, 1);
  }
  chip->SelectStoredReadout(partner);
}

uint32_t cHSAcqInnerLoop::RecordStart(int32_t source, int64_t start) const {
  const cHSChip* chip = ChipOf(source);
  const int64_t segment = chip ? chip->ReadSegmentWords() : 0;
  if (segment > 0) return static_cast<uint32_t>(HwWrapAddress(start, segment));
  // Clamping comes before the cast, since a negative start would otherwise turn into a huge
  // unsigned address.
  return static_cast<uint32_t>(std::clamp<int64_t>(start, 0, UINT32_MAX));
}

bool cHSAcqInnerLoop::ReadRecordSamples(int32_t source, uint32_t start, uint32_t count, bool reseed,
                                        int16_t* dst) {
  cHSChip* chip = ChipOf(source);
  if (!chip || !dst || count == 0) return false;
  if (reseed) chip->LoadDitherSeed(DrawAcquisitionId());
  const bool paired = window_ && source >= 0 && source < kWindowSources && window_->paired[source];
  cMuxingConfig* mux = g_HSLoopBoard.muxing;
  // Stays null for an unpaired source or without a muxing configuration; the source is then read
  // from its own chip alone.
  cHSChip* partner = paired && mux ? ChipOf(SwapChannelPair(source, mux->GetMode())) : nullptr;
  // A whole record read for the average takes the chip as the window stored it; the short reads
  // around the trigger leave the read-out as the display set it.
  if (!partner || partner == chip) {
    if (reseed) PrepareRecordRead(chip, OnPartner(source));
    return ReadSourceSamples(source, start, count, dst);
  }
  if (reseed) partner->LoadDitherSeed(DrawAcquisitionId());
  const int32_t order = g_HSLoopBoard.chips ? g_HSLoopBoard.chips->MergeOrder(chip->Slot()) : 1;
  // Up to two leading samples are dropped: one for merge order 0, one for a late sub-sample
  // offset. subSample_ belongs to the latest placement, so the source read here must be the one
  // placed last.
  const uint32_t skip = (order == 0 ? 1u : 0u) + (subSample_ >= 0.5 ? 1u : 0u);
  // Enough merged samples that the skipped ones do not shorten the record.
  const uint32_t needed = count + skip;
  const bool interleaved = chip->Interleaved();
  // Rounded up so that an odd need is still covered: 1000 samples with 1 skipped need 1001, so
  // each chip delivers 501 and the merge yields 1002.
  const uint32_t each = interleaved ? (needed + 1) / 2 : needed;
  // When interleaved, own is twice as long because MergeHalves gets it both as one input half and
  // as the place of the merged result.
  std::vector<int16_t> own(interleaved ? 2 * static_cast<size_t>(each) : each), other(each);
  if (reseed) {
    PrepareRecordRead(chip, false);
    PrepareRecordRead(partner, false);
  }
  // Both chips are read into the local buffers before dst is written, so a failure of either
  // leaves dst untouched.
  if (!chip->IsReadable() || !partner->IsReadable() || !chip->ReadSamples(start, each, own.data()) ||
      !partner->ReadSamples(start, each, other.data()))
    return false;
  if (interleaved) {
    cQuillonUtil::MergeHalves(own.data(), other.data(), static_cast<int32_t>(2 * each), order);
  } else {
    for (uint32_t i = 0; i < each; ++i)
      own[i] = static_cast<int16_t>(own[i] + other[i]);
  }
  std::copy(own.begin() + skip, own.begin() + skip + count, dst);
  return true;
}

// Points reading at the segment in use and writing at the next one, in a ring: with 4 segments and
// segment 3 current, reading uses 3 and writing goes to 0. readOnly leaves the write segment
// alone; chips with a single segment are passed over.
void cHSAcqInnerLoop::UpdateSegmentPointers(bool readOnly) {
  cHSChipSet* chips = g_HSLoopBoard.chips;
  if (!chips || !window_) return;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) {
    cHSChip* chip = chips->Chip(slot);
    if (!chip || chip->SegmentCount() <= 1) continue;
    const int32_t current = chip->CurrentSegment();
    chip->SetReadSegment(current);
    if (!readOnly) chip->SetWriteSegment((current + 1) % chip->SegmentCount());
  }
}

// With reseed, each chip gets the same seed and a chip without decimation is put back to its plain
// reducer. Without it, as in Prepare, only chips with an enabled decimation entry are programmed.
void cHSAcqInnerLoop::PrepareChips(bool reseed, uint32_t seed) {
  cHSChipSet* chips = g_HSLoopBoard.chips;
  if (!chips) return;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) {
    cHSChip* chip = chips->Chip(slot);
    if (!chip) continue;
    if (reseed) chip->LoadDitherSeed(seed);
    const sDecimationEntry* e = window_ ? &window_->decimation[slot] : nullptr;
    if (e && e->enabled) {
      chip->SetReducer(e->mode, e->interval);
    } else if (reseed && chip->Kind() != 3) {
      const int32_t m = chip->GetMode();
      chip->SetReducer(m == 6 || m == 7 ? 1 : 0, 1);
    } else {
      // No reducer was written, so the blocks and the pattern need no refresh.
      continue;
    }
    chip->EnableBlocks();
    chip->ReloadPattern();
  }
}

// Uses firstSampleTime_ as the latest placement left it. The record words are written even when
// the source has no geometry entry; the signal's origin and interval are set only when it has one.
void cHSAcqInnerLoop::MarkSignalAcquired(int32_t source, int32_t sumMode) {
  sAcqRecordWords& w = AcqRecordWords(source);
  w.statusWord |= 0x10 | 0x400 | 0x800 | 0x20;
  w.statusWord &= ~0x8u;
  // An averaging loop's record is an average of acquisitions (the waveform's type says so).
  if (sumMode)
    w.statusWord |= kRecordAveraged;
  else
    w.statusWord &= ~kRecordAveraged;
  w.postProcessing = -1;
  if (cHSChip* chip = ChipOf(source)) {
    // The reducer mode of a later read-out is chosen then: one that walks the decimation
    // pattern needs a non-zero seed, even when the record's own mode had none.
    const uint32_t seed = chip->PatternSeed();
    w.prbsSeed = seed != 0 ? seed : DrawAcquisitionId();
    w.secondSeed = chip->SecondSeed(OnPartner(source) ? 1 : 0);
    w.segmentWords = chip->ReadSegmentWords();
  }
  const int32_t index = StampRecord(source, firstSampleTime_);
  // Also guards window_, which is dereferenced next: StampRecord returns -1 when it is null.
  if (index < 0) return;
  const double interval = window_->outputInterval[source];
  if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr) {
    s->SetSampleOrigin(firstSampleTime_, kContextCurrent);
    s->SetSampleInterval(interval, kContextCurrent);
    // The stored record, which a reconstruction reads its raw samples' times from, lies where
    // this acquisition put it (window 1's record; each acquisition has its own fraction of a
    // sample, and an average its own mean), not where the record that last changed the geometry
    // lay.
    if (index == 0) {
      s->SetSampleOrigin(firstSampleTime_, kContextStored);
      s->SetSampleInterval(interval, kContextStored);
    }
  }
}

// The date and processing mode go to the signal before the window and range check, so a source is
// stamped even when -1 is returned.
int32_t cHSAcqInnerLoop::StampRecord(int32_t source, double firstSampleTime) {
  // The record carries the date and time it was acquired and the acquisition's processing mode
  // (1 peak detect: its points are min/max pairs); the waveform preamble and files show both.
  if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr) {
    sTimeStamp now;
    GetTimeStamp(now);
    s->SetRecordStamp(now);
    s->SetRecordWord(GetAcqDisplayMode());
  }
  if (!window_ || source < 0 || source >= kRecordGeometryGroups) return -1;
  const int32_t index = record_ && record_->windowSelector ? 1 : 0;
  sRecordGeometry& g = g_RecordGeometry[source][index];
  g.sampleInterval = window_->outputInterval[source];
  g.firstSampleTime = firstSampleTime;
  // The index of the last sample, not the length: 1000 samples give 999.
  g.lastIndex = window_->recordLength[source] - 1;
  return index;
}

uint32_t cHSAcqInnerLoop::PollStatus() {
  const uint32_t s = g_pAcqStatus->ReadStatus();
  lastStatus_ = s;
  if (g_pAcqStatus->IsTriggerSeen()) StartAutoTrigStopwatch();
  return s;
}

void cHSAcqInnerLoop::SetTrigKind(int32_t kind) {
  trigKind_ = kind;
  if (g_pAcqStatus) g_pAcqStatus->SetTriggerKind(kind);
}

// Without a status object the trigger counts as forced.
void cHSAcqInnerLoop::SetTrigKindFromStatus(uint32_t s) {
  SetTrigKind(g_pAcqStatus && g_pAcqStatus->IsTriggeredNormally(s) ? cAcqStatus::kTriggerNormal
                                                                   : cAcqStatus::kTriggerForced);
}

// autoTrigPending_ stays set, so the next FinishPass still stops the timer and clears the forced
// trigger.
void cHSAcqInnerLoop::StopAutoTrigTimer() {
  if (AutoTriggerEnabled()) g_ScopeTimerTable.Stop(kTimerAutoTrigger);
}

// The order matters: the old timer and any forced trigger are cleared before arming, so they
// cannot act on the new acquisition, and the new timer starts only after the boards do.
void cHSAcqInnerLoop::FinishPass(bool restartAutoTrigger) {
  if (autoTrigPending_ || restartAutoTrigger) {
    if (AutoTriggerEnabled()) {
      g_ScopeTimerTable.Stop(kTimerAutoTrigger);
      if (g_pAcqStatus) g_pAcqStatus->ClearForceTrigger();
    }
    autoTrigPending_ = 0;
  }
  if (g_pAcqStatus) g_pAcqStatus->Arm(1);
  const double span = window_ ? window_->recordTime : 0.0;
  StopAutoTrigStopwatch();
  SetAutoTrigTimeout(span);
  StartAcquisitionBoards();
  if (!restartAutoTrigger || !AutoTriggerEnabled()) return;
  cHSChipSet* chips = g_HSLoopBoard.chips;
  const cHSChip* master = chips ? chips->Chip(chips->Master()) : nullptr;
  // 0 without a master chip; the time-out period is then worked out from that.
  const int32_t resolution = master ? master->TimerResolution() : 0;
  g_ScopeTimerTable.Start(kTimerAutoTrigger,
                          TriggerTimeoutPeriod(resolution) + span + AutoTriggerExtra(),
                          AutoTrigTimerProc);
  autoTrigPending_ = 1;
}
