/*
 * Counts the sample codes of the measured window, decides whether a record is complete and works
 * out its ensemble count. The results live in shared globals (the census bins, the scratch record
 * and two per-pass flags) and in the signal's own state flags, ensemble word and exponents.
 * ResetCensusPass must run before each evaluation; after that, a routine that finds the work
 * already done in this pass reads the stored result instead of counting again. The Compute
 * functions pick a routine by signal kind or sample format. Changes to a signal are gathered as a
 * word that holds 2 when something differs from before.
 */
#include "measure/code_census.h"

#include <algorithm>
#include <cmath>

#include "core/signal_categories.h"
#include "measure/db_profiles.h"
#include "measure/kept_census_fill.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_kernel_table.h"
#include "measure/walk_iterators.h"
#include "measure/statistic_kernels.h"
#include "signals/acq_record_words.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

sCodeCensus g_CodeCensus;

namespace {

constexpr int32_t kStatusClippedHigh = 20;
constexpr int32_t kStatusClippedLow = 21;
constexpr int32_t kStatusNoDataInWindow = 24;
constexpr int32_t kStatusNoResultYet = 17;
// The valid span of the standard 16-bit format: highest valid - lowest valid + 1.
constexpr int32_t kStandardCodeSpan = 30720 - (-32736) + 1;

// Gives null when there is no signal manager, so callers need only one null test.
cScopeSignal* CodeCensusSignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

// The sample format index of the census blocks: the size class of the data format.
int32_t SizeClass(const cScopeSignal& s) {
  const sDataFormat* f = s.GetDataFormat(kContextCurrent);
  return f != nullptr ? f->sizeClass : kSampleFormat16;  // no format record: 16-bit
}

// Averaging operator kinds: "average" 0 and 20; a channel record the acquisition averaged
// carries the averaged flag instead.
bool IsAveragingKind(int32_t kind) { return kind == 0 || kind == 20; }
bool IsAveraging(const cScopeSignal& s) {
  return IsAveragingKind(s.GetOperatorKind(kContextCurrent)) ||
         s.TestSignalFlags(kRecordAveraged, kContextCurrent);
}
bool OneShotRun() { return g_MeasAnalysisFlags.oneShotRun != 0; }

// Rounds down to the decade: 2e-9 has a logarithm of about -8.7 and gives -9. An interval of 0 or
// less gives 0, as it has no logarithm.
int32_t DecadeExponent(double interval) {
  return interval > 0 ? static_cast<int32_t>(std::floor(std::log10(interval))) : 0;
}

// The acquisitions a complete record needs (the averaging count, 1 by default).
int32_t RequiredAcquisitions(const cScopeSignal& s) {
  // The floor of 1 makes a record without acquisitions fail every comparison with this number.
  return std::max(1, s.GetAveragingCount(kContextCurrent));
}
int32_t RecordPoints(const cScopeSignal& s) { return s.GetLastIndex(kContextCurrent) + 1; }
// The points a complete record holds (the completion count, which follows the record length).
int32_t RequiredPoints(const cScopeSignal& s) {
  // Without a completion count every point of the record is required.
  const int32_t n = s.GetCompletionCount(kContextCurrent);
  return n > 0 ? n : RecordPoints(s);
}

cWindowSig* MeasuredWindow(const cScopeSignal& s) {
  return s.GetWindowSig(s.GetCurrentContext() == 1 ? 1 : 0);
}

// Sets or clears state bits; returns 2 when they changed.
int32_t PutStateBits(cScopeSignal& s, uint32_t bits, bool on) {
  const uint32_t before = s.GetSignalFlags(kContextCurrent);
  const uint32_t after = on ? before | bits : before & ~bits;
  s.SetSignalFlags(after, kContextCurrent);
  return after != before ? 2 : 0;
}

// The ensemble word: 0 no data, the smallest per-point count of an averaged record, else 1 when
// the record has no holes.
int32_t SetEnsembleWord(cScopeSignal& s, int32_t value) {
  const int32_t before = s.GetAcquiredDataCount();
  s.SetAcquiredDataCount(value);
  return before != value ? 2 : 0;
}

// Restores the first vertical exponent from the second, which serves as the unadjusted base. The
// horizontal one is recomputed from the sample interval, and only on request.
void ResetExponents(cScopeSignal& s, bool horizontal) {
  s.SetVerticalExponent1(s.GetVerticalExponent2(kContextCurrent), kContextCurrent);
  if (horizontal)
    s.SetHorizontalExponent1(DecadeExponent(s.GetSampleInterval(kContextCurrent)), kContextCurrent);
}

// Starts from the base exponent and the sample interval, never from the last adjusted value, so
// repeated passes do not lower the resolution further. A smallest count of 100 at 2 ns per sample
// gives a horizontal exponent of -9 - 1 = -10.
void LowerExponents(cScopeSignal& s, int32_t smallest) {
  const int32_t adj = EnsembleResolutionAdjust(smallest);
  s.SetVerticalExponent1(s.GetVerticalExponent2(kContextCurrent) - adj, kContextCurrent);
  s.SetHorizontalExponent1(DecadeExponent(s.GetSampleInterval(kContextCurrent)) - adj,
                           kContextCurrent);
}

void ClearCensus();

// The raw extremes with their voltages into the scratch record, and every min/max code of the
// range into the census (the census fill of the kernel table), in a census cleared first. A
// one-shot measurement leaves a census that holds a kept fill as it is: the fill finds whether
// its codes are the kept ones (a stopped instrument's record queried again) and counts anew only
// when they are not.
void CensusFill(const cScopeSignal& s, int32_t first, int32_t count) {
  const bool keep = OneShotRun();
  if (!keep || !CensusHoldsKeptFill(g_CodeCensus.counts)) ClearCensus();
  const tCensusFillFn fill = IterSlot<tCensusFillFn>(FormatSlot(kSlotCensusFill, SizeClass(s)));
  // Without a fill routine for the format the census is left empty, so that kept counts cannot
  // pass for this record's.
  if (fill == nullptr) return ClearCensus();
  g_MeasScratch.censusFilled = sBinSpan{};
  // Raised only around the fill call, so that a later fill by another path does not inherit it.
  g_MeasScratch.keepFill = keep;
  fill(s.GetId(), first, count, 1, 1);
  g_MeasScratch.keepFill = false;
  // ClearCensus zeroes only the bins inside the filled span, so the bins just used must be merged
  // into it; a span left out would let old counts leak into the next census. A fill that went to
  // another census is not merged.
  if (g_MeasScratch.census == g_CodeCensus.counts)
    g_CodeCensus.filled.Widen(g_MeasScratch.censusFilled);
}

// The census of the whole record of a signal by its size class.
sRunCensus RunCensusOf(const cScopeSignal& s, bool gaps) {
  sRunCensus r;
  if (const tRunCensusFn fn =
          IterSlot<tRunCensusFn>(FormatSlot(gaps ? kSlotGapCensus : kSlotRunCensus, SizeClass(s))))
    fn(s.GetId(), 0, RecordPoints(s), &r);
  // The start value means that no count was seen, either because the format has no routine or
  // because the gap census does not track a smallest count. It becomes 0, which reads as no data.
  if (r.smallest == 0x7FFFFFFF) r.smallest = 0;
  return r;
}

// The window checks every census variant starts with: false (and the census status set) when the
// window has no samples or codes.
bool WindowHasData(const cScopeSignal& s, bool stored) {
  // The time window is tested first and the code range second. A failure is written to the census
  // status, and for stored waveforms also to the minimum and maximum, which would otherwise keep
  // an older status.
  const cWindowSig* ws = MeasuredWindow(s);
  int32_t status = 0;
  if (ws == nullptr || ws->X().status != kWindowValid)
    status = kStatusNoDataInWindow;
  else if (ws->yStatus == kWindowNothingInside || ws->yStatus == kWindowDataBeyondHigh)
    status = kStatusClippedHigh;
  else if (ws->yStatus == kWindowDataBeyondLow)
    status = kStatusClippedLow;
  if (status == 0) return true;
  g_MeasScratch.censusStatus = status;
  if (stored) g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = status;
  return false;
}

// The census of 32-bit records and of stored waveforms: completion from the acquisitions alone.
int32_t CensusWide(int32_t id, bool stored) {
  cScopeSignal* s = CodeCensusSignalOf(id);
  if (s == nullptr || !WindowHasData(*s, stored)) return 0;
  // Both flags are set so that completion and ensemble count later in the pass use what is decided
  // here.
  g_CensusRan = 1;
  g_CompletionDecided = 1;
  g_MeasScratch.censusStatus = 0;
  ResetExponents(*s, false);
  int32_t changed = 0;
  // Either an acquisition count or an ensemble word above 0 is enough to call the record complete;
  // single points are not examined.
  if (s->GetAcquisitionCount() > 0 || s->GetAcquiredDataCount() > 0) {
    changed |= PutStateBits(*s, kSignalRecordComplete, true);
  } else {
    changed |= PutStateBits(*s, kSignalRecordComplete, false);
    g_MeasScratch.censusStatus = kStatusNoResultYet;
  }
  if (stored) g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = g_MeasScratch.censusStatus;
  return changed;
}

// Zeroes the bins the last fills added to (the rest are 0 already): a record takes a small part
// of the code range, and clearing every bin cost more than the rest of a measurement.
void ClearCensus() {
  sBinSpan& filled = g_CodeCensus.filled;
  // The span is kept in shifted codes, so the zero offset turns it into bin indexes, held inside
  // the array. An empty or fully outside span fails the test below and nothing is written.
  const int32_t first = std::max(filled.first + kCodeCensusZero, 0);
  const int32_t last = std::min(filled.last + kCodeCensusZero, kCodeCensusSize - 1);
  if (first <= last) std::fill(g_CodeCensus.counts + first, g_CodeCensus.counts + last + 1, 0);
  filled = sBinSpan{};
  // The kept fill describes the counts just erased, so it has to go with them.
  DropKeptCensusFill();
}

}  // namespace

// Expects a code already shifted by the window's code shift; codes outside the bins count as 0.
int32_t CensusCount(int32_t shiftedCode) {
  const int32_t bin = shiftedCode + kCodeCensusZero;
  return bin >= 0 && bin < kCodeCensusSize ? g_CodeCensus.counts[bin] : 0;
}

void ResetCensusPass() {
  g_CensusRan = 0;
  g_CompletionDecided = 0;
  // Status 4 stands until a census routine of this pass replaces it.
  g_MeasScratch.censusStatus = 4;
  g_MeasScratch.filledExtremes.valid = false;
}

// Tries the largest shift first and halves the limit each time: above 31728 codes the shift is 7,
// above 15864 it is 6, down to 1 above 495. A span of 20000 gets 6 and shrinks to 312, so a
// shifted span stays at 495 or less for the standard format.
uint8_t CensusCodeShift(int32_t span) {
  for (int32_t shift = 7; shift >= 1; --shift)
    if (span > kStandardCodeSpan >> (8 - shift)) return static_cast<uint8_t>(shift);
  return 0;
}

int32_t EnsembleResolutionAdjust(int32_t smallest) {
  return smallest <= 9 ? 0 : smallest <= 999 ? 1 : 2;
}

bool CompletionTestPasses(int32_t required, int32_t points, int32_t complete, int32_t gap) {
  if (points <= 0) return false;
  const double ratio = static_cast<double>(required) / points;
  // The longest gap allowed follows from how sparse a complete record may be. With 250 of 1000
  // points required the limit is trunc(3.99998) = 3, which just fits every fourth point being
  // filled; with all points required it is 0. The small addend keeps exact ratios from rounding up
  // to one more and avoids a division by 0.
  return complete >= required && gap <= static_cast<int32_t>(1.0 / (ratio + 0.000001));
}

void RunCensus16(int32_t id, int32_t first, int32_t count, sRunCensus* r) {
  cScopeSignal* s = CodeCensusSignalOf(id);
  if (s == nullptr || r == nullptr) return;
  const int32_t required = RequiredAcquisitions(*s);
  const int32_t acquisitions = s->GetAcquisitionCount();
  // Without counts per point the record's acquisition count holds for each point, so the whole
  // range is complete or none of it is. The smallest count is capped at the required number, and
  // any open run ends here.
  if (s->TestSignalFlags(kStateNoPointCounts, kContextCurrent)) {
    r->smallest = std::min(r->smallest, std::min(acquisitions, required));
    if (acquisitions >= required) r->complete += count;
    r->runState = 0;
    return;
  }
  // The iterator works on an unsigned count, so the smallest goes through a local copy and is
  // written back after the walk.
  uint32_t smallest = static_cast<uint32_t>(r->smallest);
  cComplEnsIter16 it(s, first, count, &r->currentRun, &r->longestRun, &r->complete, &smallest,
                     false);
  it.CountTargetReached(&r->runState);
  r->smallest = static_cast<int32_t>(smallest);
}

// Works like the run census but asks only whether points are filled; the smallest count in the
// state is left alone.
void GapCensus16(int32_t id, int32_t first, int32_t count, sRunCensus* r) {
  cScopeSignal* s = CodeCensusSignalOf(id);
  if (s == nullptr || r == nullptr) return;
  if (s->TestSignalFlags(kStateNoPointCounts, kContextCurrent)) {
    if (s->GetAcquisitionCount() >= RequiredAcquisitions(*s)) r->complete += count;
    r->runState = 0;
    return;
  }
  cComplEnsIter16 it(s, first, count, &r->currentRun, &r->longestRun, &r->complete, nullptr);
  it.CountGaps(&r->runState);
}

bool HoleTest16(int32_t id, int32_t first, int32_t count) {
  cScopeSignal* s = CodeCensusSignalOf(id);
  // A missing signal counts as having a hole, so it can never pass as a full record.
  if (s == nullptr) return true;
  if (s->TestSignalFlags(kStateNoPointCounts, kContextCurrent))
    return s->GetAcquisitionCount() < RequiredAcquisitions(*s);
  const cComplEnsIter16 it(s, first, count, nullptr, nullptr, nullptr, nullptr);
  return it.HasEmptyPoint();
}

int32_t EnsembleMinCount(const cScopeSignal& s, int32_t count, int32_t first) {
  const int32_t id = s.GetId();
  // One range test covers the digital channels and the buses, which get no ensemble count.
  if (id >= kFirstDigitalChannel && id < kFirstBus + kBusCount) return 0;
  if (s.TestSignalFlags(kStateNoPointCounts, kContextCurrent))
    return std::min(s.GetAcquisitionCount(), RequiredAcquisitions(s));
  sRunCensus r;
  RunCensus16(id, first, count, &r);
  // A smallest count still at its start value means that no point was counted, and is reported as
  // 0.
  return r.smallest == 0x7FFFFFFF ? 0 : r.smallest;
}

int32_t CodeCensus16(int32_t id) {
  cScopeSignal* sp = CodeCensusSignalOf(id);
  if (sp == nullptr || !WindowHasData(*sp, false)) return 0;
  cScopeSignal& s = *sp;
  cWindowSig& ws = *MeasuredWindow(s);
  int32_t changed = 0;
  g_CensusRan = 1;
  g_CompletionDecided = 1;
  g_MeasScratch.censusStatus = 0;
  // The shift is stored with the window and used again below to look up the special codes, so both
  // sides of the census index codes alike.
  const uint8_t shift = CensusCodeShift(ws.lastCode - ws.firstCode);
  ws.X().codeShift = shift;
  g_CodeCensus.owner = id;
  // The scratch record must point at this census before the fill runs, because CensusFill merges
  // the used bins only when the two match.
  g_MeasScratch.census = g_CodeCensus.counts;
  g_MeasScratch.censusBound = {g_CodeCensus.counts, &g_CodeCensus.filled};

  const int32_t points = RecordPoints(s);
  const bool averaging = IsAveraging(s);
  const int32_t acquisitions = s.GetAcquisitionCount();
  const int32_t first = ws.X().measureFirst;
  const int32_t count = ws.X().measureLast - first + 1;
  bool complete = true;
  // The common way out without enough acquisitions: it empties the census, so no counts of an
  // earlier record remain, and marks the record incomplete.
  auto noAcquisition = [&](bool horizontal) {
    ClearCensus();
    changed |= SetEnsembleWord(s, 0);
    changed |= PutStateBits(s, kSignalRecordComplete, false);
    ResetExponents(s, horizontal);
    g_MeasScratch.censusStatus = kStatusNoResultYet;
    return changed;
  };
  if (averaging && acquisitions <= 0) return noAcquisition(true);
  if (averaging) {
    // Only a one-shot run needs the full run census, since it alone tests completion. Otherwise
    // the smallest count is enough and the record stays marked complete.
    const sRunCensus r = OneShotRun() ? RunCensusOf(s, false) : sRunCensus{};
    const int32_t smallest = OneShotRun() ? r.smallest : EnsembleMinCount(s, points, 0);
    CensusFill(s, first, count);
    changed |= SetEnsembleWord(s, smallest);
    LowerExponents(s, smallest);
    if (OneShotRun())
      complete = CompletionTestPasses(RequiredPoints(s), points, r.complete, r.longestRun);
  } else if (OneShotRun()) {
    if (acquisitions < RequiredAcquisitions(s)) return noAcquisition(false);
    const sRunCensus r = RunCensusOf(s, true);
    CensusFill(s, first, count);
    // The gap census returns filled points, so the ensemble word is 1 only when each point of the
    // record is filled.
    changed |= SetEnsembleWord(s, r.complete == points ? 1 : 0);
    ResetExponents(s, false);
    complete = CompletionTestPasses(RequiredPoints(s), points, r.complete, r.longestRun);
  } else {
    if (acquisitions <= 0 && s.GetAcquiredDataCount() <= 0) return noAcquisition(false);
    CensusFill(s, first, count);
  }
  changed |= PutStateBits(s, kSignalRecordComplete, complete);
  if (!complete) g_MeasScratch.censusStatus = kStatusNoResultYet;

  // The census is indexed by shifted codes, so each special code is shifted in the same way before
  // its count is read.
  const sMeasCodes codes = MeasCodesOf(&s);
  changed |= PutStateBits(s, kSignalHighClipCodes, CensusCount(codes.highClip >> shift) != 0);
  changed |= PutStateBits(s, kSignalLowClipCodes, CensusCount(codes.lowClip >> shift) != 0);
  changed |= PutStateBits(s, kSignalSpecialCodes, CensusCount(codes.noValue >> shift) != 0);
  // Must come before the special-code flag is widened below: here the flag still means that
  // no-value codes occur, that is, that the record has holes. After the widening a merely clipped
  // record would get an ensemble word of 0.
  if (!averaging && !OneShotRun()) {
    changed |= SetEnsembleWord(s, s.TestSignalFlags(kSignalSpecialCodes, kContextCurrent) ? 0 : 1);
    ResetExponents(s, false);
  }
  const bool special = s.TestSignalFlags(
      kSignalHighClipCodes | kSignalLowClipCodes | kSignalSpecialCodes, kContextCurrent);
  // From here on the flag stands for any of the three special codes, clipping included.
  PutStateBits(s, kSignalSpecialCodes, special);
  PutStateBits(s, kSignalCensusDone, true);
  return changed;
}

int32_t CodeCensus32(int32_t id) { return CensusWide(id, false); }

// The signal kind decides first and the sample format second. Except for a database, the caller's
// value stays 0 and its status stays at waiting, because the results go to the scratch record and
// the signal's flags.
int32_t ComputeMeasHist(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  *status = kMeasWaitingForPartner;
  *value = 0.0;
  const cScopeSignal* s = CodeCensusSignalOf(instance->source);
  if (s == nullptr) return 0;
  const int32_t kind = s->GetKind(kContextCurrent);
  if (kind == 2 || kind == 3) return CensusWide(instance->source, true);
  if (kind == 7) {  // a database: the row profile stands for the census
    sMeasKernelInstance in;
    in.source = instance->source;
    in.owner = instance;
    return DatabaseHistogramStatistics(in, status, value, 0);
  }
  const auto fn = IterSlot<tCodeCensusFn>(FormatSlot(kSlotCodeCensus, SizeClass(*s)));
  return fn != nullptr ? fn(instance->source) : 0;
}

int32_t RecordCompletion(int32_t id, int32_t* status, double* value) {
  cScopeSignal* sp = CodeCensusSignalOf(id);
  if (sp == nullptr) return 0;
  cScopeSignal& s = *sp;
  // A census earlier in the pass has settled completion. Only its yes or no was stored, so the
  // percentage here is 100 or 0 and nothing in between.
  if (g_CompletionDecided) {
    const bool complete = s.TestSignalFlags(kSignalRecordComplete, kContextCurrent);
    *value = complete ? 100.0 : 0.0;
    *status = complete ? 0 : kStatusNoResultYet;
    return 0;
  }
  // Tells the ensemble count that the word set below can be read without another walk.
  g_CensusRan = 1;
  const bool averaging = IsAveraging(s);
  const int32_t acquisitions = s.GetAcquisitionCount();
  const int32_t points = RecordPoints(s);
  const int32_t required = RequiredPoints(s);
  int32_t changed = 0;
  auto incomplete = [&](double percent) {
    changed |= PutStateBits(s, kSignalRecordComplete, false);
    *value = percent;
    *status = kStatusNoResultYet;
    return changed;
  };
  if (OneShotRun()) {
    if (averaging && acquisitions <= 0) {
      changed |= SetEnsembleWord(s, 0);
      ResetExponents(s, true);
      return incomplete(0.0);
    }
    if (!averaging && acquisitions < RequiredAcquisitions(s)) {
      changed |= SetEnsembleWord(s, 0);
      // With 3 of 4 required acquisitions this reports 75 percent.
      return incomplete(100.0 * acquisitions / RequiredAcquisitions(s));
    }
    const sRunCensus r = RunCensusOf(s, !averaging);
    if (averaging) {
      changed |= SetEnsembleWord(s, r.smallest);
      LowerExponents(s, r.smallest);
    } else {
      changed |= SetEnsembleWord(s, r.complete == points ? 1 : 0);
    }
    // 400 complete points of 1000 required give 40 percent. When only the gap limit fails the
    // figure can reach 100, so the status and not the value tells whether the record is complete.
    if (!CompletionTestPasses(required, points, r.complete, r.longestRun))
      return incomplete(required > 0 ? 100.0 * r.complete / required : 0.0);
  } else if (acquisitions > 0) {
    // Outside a one-shot run any acquisition makes the record complete; only the ensemble word,
    // and for averaged records the exponents, are brought up to date.
    if (averaging) {
      const int32_t smallest = EnsembleMinCount(s, points, 0);
      changed |= SetEnsembleWord(s, smallest);
      LowerExponents(s, smallest);
    } else {
      changed |= SetEnsembleWord(s, 1);
    }
  } else {
    changed |= SetEnsembleWord(s, 0);
    ResetExponents(s, averaging);
    return incomplete(0.0);
  }
  changed |= PutStateBits(s, kSignalRecordComplete, true);
  *value = 100.0;
  *status = 0;
  return changed;
}

int32_t HistogramCompletion(int32_t id, int32_t* status, double* value) {
  cScopeSignal* s = CodeCensusSignalOf(id);
  if (s == nullptr) return 0;
  int32_t changed = 0;
  if (!g_CompletionDecided) {
    g_CensusRan = 1;
    ResetExponents(*s, false);
    // A one-shot run leaves the completion flag as it stands and just reports it below.
    if (!OneShotRun()) {
      const bool data = s->GetAcquisitionCount() > 0;
      changed |= PutStateBits(*s, kSignalRecordComplete, data);
      g_MeasScratch.censusStatus = data ? 0 : kStatusNoResultYet;
    }
  }
  const bool complete = s->TestSignalFlags(kSignalRecordComplete, kContextCurrent);
  *value = complete ? 100.0 : 0.0;
  *status = complete ? 0 : kStatusNoResultYet;
  return changed;
}

// Without a signal or a routine for its kind the answer stays at 0 percent with no result yet.
int32_t ComputeMeasCompl(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  *value = 0.0;
  *status = kStatusNoResultYet;
  const cScopeSignal* s = CodeCensusSignalOf(instance->source);
  if (s == nullptr) return 0;
  if (instance->markerLink != 0) g_MarkerRequest.request = 0;
  // Kinds 5, 6 and 7 share the histogram routine; versus records (4) have none yet.
  const auto fn = IterSlot<tCompletionFn>(
      KindSlot(kSlotCompletion, CompletionKind(s->GetKind(kContextCurrent))));
  return fn != nullptr ? fn(instance->source, status, value) : 0;
}

int32_t ComputeMeasEnsCnt(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  *value = 0.0;
  *status = 0;
  cScopeSignal* s = CodeCensusSignalOf(instance->source);
  if (s == nullptr) return 0;
  int32_t changed = 0;
  // Counts only when neither a census nor a completion has run in this pass; otherwise the
  // ensemble word already holds the result and is simply read back.
  if (!g_CensusRan) {
    const bool averaging = IsAveraging(*s);
    const int32_t points = RecordPoints(*s);
    if (s->GetAcquisitionCount() <= 0) {
      changed |= SetEnsembleWord(*s, 0);
      ResetExponents(*s, averaging);
    } else if (averaging) {
      const int32_t smallest = EnsembleMinCount(*s, points, 0);
      changed |= SetEnsembleWord(*s, smallest);
      LowerExponents(*s, smallest);
    } else if (s->GetKind(kContextCurrent) == 4) {
      changed |= SetEnsembleWord(*s, 1);
    } else {
      const auto hole = IterSlot<tHoleTestFn>(FormatSlot(kSlotEnsembleCount, SizeClass(*s)));
      // A format without a hole test is treated like a record with holes and gets 0.
      changed |= SetEnsembleWord(*s, hole != nullptr && !hole(s->GetId(), 0, points) ? 1 : 0);
      ResetExponents(*s, false);
    }
  }
  *value = s->GetAcquiredDataCount();
  if (instance->markerLink != 0) g_MarkerRequest.request = 0;
  return changed;
}
