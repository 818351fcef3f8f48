#include "measure/code_census.h"

#include <algorithm>
#include <cmath>

#include "core/signal_categories.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_leaf_calls.h"
#include "signals/data_format.h"
#include "signals/data_desc.h"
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
constexpr int32_t kPerPointCounts = 5;  // typed buffer of per-point acquisition counts
// The valid span of the standard 16-bit format: highest valid - lowest valid + 1.
constexpr int32_t kStandardCodeSpan = 30720 - (-32736) + 1;

cScopeSignal* SignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

// Averaging operator kinds: "average" 0 and 20.
bool IsAveragingKind(int32_t kind) { return kind == 0 || kind == 20; }

int32_t DecadeExponent(double interval) {
  return interval > 0 ? static_cast<int32_t>(std::floor(std::log10(interval))) : 0;
}

int32_t RequiredAcquisitions(const cScopeSignal& s) {
  return std::max(1, s.GetCompletionCount(kContextCurrent));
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

void ResetExponents(cScopeSignal& s, bool horizontal) {
  s.SetVerticalExponent1(s.GetVerticalExponent2(kContextCurrent), kContextCurrent);
  if (horizontal)
    s.SetHorizontalExponent1(DecadeExponent(s.GetSampleInterval(kContextCurrent)), kContextCurrent);
}

void LowerExponents(cScopeSignal& s, int32_t smallest) {
  const int32_t adj = EnsembleResolutionAdjust(smallest);
  s.SetVerticalExponent1(s.GetVerticalExponent2(kContextCurrent) - adj, kContextCurrent);
  s.SetHorizontalExponent1(DecadeExponent(s.GetSampleInterval(kContextCurrent)) - adj,
                           kContextCurrent);
}

// Every code of first..last, one per sample (null with count 0 when there is none).
const int16_t* FetchCodes(cScopeSignal& s, int32_t first, int32_t last, int32_t* count) {
  *count = 0;
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  if (mgr == nullptr || last < first) return nullptr;
  const sSignalDataDesc* d = mgr->FetchType10(first, last, -2, 1);
  if (d == nullptr || d->data == nullptr || d->count <= 0) return nullptr;
  *count = d->count;
  return static_cast<const int16_t*>(d->data);
}

// The raw extremes with their voltages into the scratch record, and every code of the range
// into the census.
void CensusFill(cScopeSignal& s, int32_t first, int32_t last, uint8_t shift) {
  int32_t n = 0;
  const int16_t* codes = FetchCodes(s, first, last, &n);
  const sDataFormat* f = s.GetDataFormat(kContextCurrent);
  const int32_t noValue = NoDataCode(f);
  int32_t lo = noValue, hi = noValue;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t c = codes[k];
    const int32_t bin = (c >> shift) + kCensusOffset;
    if (bin >= 0 && bin < kCensusBins) ++g_CodeCensus.counts[bin];
    if (c >= noValue) continue;
    if (lo == noValue || c < lo) lo = c;
    if (hi == noValue || c > hi) hi = c;
  }
  const double inc = s.GetVerticalIncrement(kContextCurrent);
  const double off = s.GetVerticalOffset(kContextCurrent);
  for (int32_t k = 0; k < 2; ++k) {
    (k == 0 ? g_MeasScratch.rawMinCode : g_MeasScratch.rawMinCodeCopy) = lo;
    (k == 0 ? g_MeasScratch.rawMaxCode : g_MeasScratch.rawMaxCodeCopy) = hi;
    (k == 0 ? g_MeasScratch.vMin : g_MeasScratch.vMinCopy) = static_cast<float>(lo * inc + off);
    (k == 0 ? g_MeasScratch.vMax : g_MeasScratch.vMaxCopy) = static_cast<float>(hi * inc + off);
  }
}

// Points at or above the required count, the longest run below it and the smallest count over
// the whole record (per-point counts, or the acquisition count for signals that keep none).
struct sRunCensus {
  int32_t complete = 0;
  int32_t longestRun = 0;
  int32_t smallest = 0x7FFFFFFF;
};
sRunCensus RunCensus(const cScopeSignal& s, int32_t points) {
  sRunCensus r;
  const int32_t required = RequiredAcquisitions(s);
  const int32_t acquisitions = s.GetAcquisitionCount();
  if (s.TestSignalFlags(kStateNoPointCounts, kContextCurrent)) {
    r.smallest = std::min(acquisitions, required);
    if (acquisitions >= required) r.complete = points;
    return r;
  }
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  const auto* counts =
      mgr != nullptr ? reinterpret_cast<const uint16_t*>(mgr->GetTypedBuffer(kPerPointCounts)) : nullptr;
  const int32_t capacity = mgr != nullptr ? mgr->GetTypedCapacity(kPerPointCounts) / 2 : 0;
  int32_t run = 0;
  for (int32_t k = 0; k < points; ++k) {
    const int32_t c = counts != nullptr && k < capacity ? counts[k] : 0;
    r.smallest = std::min(r.smallest, c);
    if (c >= required) {
      ++r.complete;
      run = 0;
    } else {
      r.longestRun = std::max(r.longestRun, ++run);
    }
  }
  if (points <= 0) r.smallest = 0;
  return r;
}

// Filled points (not the no-value code) and the longest run of empty ones.
sRunCensus GapCensus(cScopeSignal& s, int32_t points) {
  sRunCensus r;
  if (s.TestSignalFlags(kStateNoPointCounts, kContextCurrent)) {
    if (s.GetAcquisitionCount() >= RequiredAcquisitions(s)) r.complete = points;
    return r;
  }
  int32_t n = 0;
  const int16_t* codes = FetchCodes(s, 0, points - 1, &n);
  const int32_t noValue = NoDataCode(s.GetDataFormat(kContextCurrent));
  int32_t run = 0;
  for (int32_t k = 0; k < points; ++k) {
    if (k < n && codes[k] != noValue) {
      ++r.complete;
      run = 0;
    } else {
      r.longestRun = std::max(r.longestRun, ++run);
    }
  }
  return r;
}

int32_t SetEnsembleWord(cScopeSignal& s, int32_t value) {
  const int32_t before = s.GetAcquiredDataCount();
  s.SetAcquiredDataCount(value);
  return before != value ? 2 : 0;
}

// The census of a 16-bit record.
int32_t Census16(cScopeSignal& s, cWindowSig& ws) {
  int32_t changed = 0;
  g_CensusRan = 1;
  g_CompletionDecided = 1;
  g_MeasScratch.censusStatus = 0;
  const uint8_t shift = CensusCodeShift(ws.lastCode - ws.firstCode);
  ws.X().codeShift = shift;
  std::fill(std::begin(g_CodeCensus.counts), std::end(g_CodeCensus.counts), 0);
  g_CodeCensus.owner = s.GetId();
  g_MeasScratch.census = g_CodeCensus.counts;

  const int32_t points = s.GetLastIndex(kContextCurrent) + 1;
  const bool averaging = IsAveragingKind(s.GetOperatorKind(kContextCurrent));
  const bool oneShot = g_MeasAnalysisFlags.oneShotRun != 0;
  const int32_t acquisitions = s.GetAcquisitionCount();
  const int32_t first = ws.X().measureFirst, last = ws.X().measureLast;
  bool complete = true;
  auto noAcquisition = [&](bool horizontal) {
    changed |= SetEnsembleWord(s, 0);
    changed |= PutStateBits(s, kStateComplete, false);
    ResetExponents(s, horizontal);
    g_MeasScratch.censusStatus = kStatusNoResultYet;
    return changed;
  };
  if (averaging && acquisitions <= 0) return noAcquisition(true);
  if (averaging) {
    sRunCensus r = RunCensus(s, points);
    const int32_t smallest = oneShot ? r.smallest : EnsembleMinCount(s, points, 0);
    CensusFill(s, first, last, shift);
    changed |= SetEnsembleWord(s, smallest);
    LowerExponents(s, smallest);
    if (oneShot) complete = CompletionTestPasses(points, points, r.complete, r.longestRun);
  } else if (oneShot) {
    if (acquisitions < RequiredAcquisitions(s)) return noAcquisition(false);
    const sRunCensus r = GapCensus(s, points);
    CensusFill(s, first, last, shift);
    changed |= SetEnsembleWord(s, r.longestRun == 0 && r.complete == points ? 1 : 0);
    ResetExponents(s, false);
    complete = CompletionTestPasses(points, points, r.complete, r.longestRun);
  } else {
    if (acquisitions <= 0 && s.GetAcquiredDataCount() <= 0) return noAcquisition(false);
    CensusFill(s, first, last, shift);
  }
  changed |= PutStateBits(s, kStateComplete, complete);
  if (!complete) g_MeasScratch.censusStatus = kStatusNoResultYet;

  const sDataFormat* f = s.GetDataFormat(kContextCurrent);
  const int32_t highClip = f != nullptr ? f->reserved[0] : 0x7E00;
  const int32_t lowClip = f != nullptr ? f->reserved[1] : 0x7C00;
  const int32_t noValue = NoDataCode(f);
  changed |= PutStateBits(s, kStateHighClip, CensusCount(highClip >> shift) != 0);
  changed |= PutStateBits(s, kStateLowClip, CensusCount(lowClip >> shift) != 0);
  changed |= PutStateBits(s, kStateSpecialCode, CensusCount(noValue >> shift) != 0);
  if (!averaging && !oneShot) {
    changed |= SetEnsembleWord(s, s.TestSignalFlags(kStateSpecialCode, kContextCurrent) ? 0 : 1);
    ResetExponents(s, false);
  }
  const bool special =
      s.TestSignalFlags(kStateHighClip | kStateLowClip | kStateSpecialCode, kContextCurrent);
  PutStateBits(s, kStateSpecialCode, special);
  PutStateBits(s, kStateCensusDone, true);
  return changed;
}

// The census of 32-bit records and of stored waveforms: completion from the acquisitions alone.
int32_t CensusWide(cScopeSignal& s, bool stored) {
  g_CensusRan = 1;
  g_CompletionDecided = 1;
  g_MeasScratch.censusStatus = 0;
  ResetExponents(s, false);
  int32_t changed = 0;
  if (s.GetAcquisitionCount() > 0 || s.GetAcquiredDataCount() > 0) {
    changed |= PutStateBits(s, kStateComplete, true);
  } else {
    changed |= PutStateBits(s, kStateComplete, false);
    g_MeasScratch.censusStatus = kStatusNoResultYet;
  }
  if (stored) g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = g_MeasScratch.censusStatus;
  return changed;
}

}  // namespace

int32_t CensusCount(int32_t shiftedCode) {
  const int32_t bin = shiftedCode + kCensusOffset;
  return bin >= 0 && bin < kCensusBins ? g_CodeCensus.counts[bin] : 0;
}

void ResetCensusPass() {
  g_CensusRan = 0;
  g_CompletionDecided = 0;
  g_MeasScratch.censusStatus = 4;
}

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
  return complete >= required && gap <= static_cast<int32_t>(1.0 / (ratio + 0.000001));
}

int32_t EnsembleMinCount(const cScopeSignal& s, int32_t count, int32_t first) {
  const int32_t id = s.GetId();
  if (id >= kFirstDigitalChannel && id < kFirstBus + kBusCount) return 0;
  if (s.TestSignalFlags(kStateNoPointCounts, kContextCurrent))
    return std::min(s.GetAcquisitionCount(), RequiredAcquisitions(s));
  return RunCensus(s, first + count).smallest;
}

int32_t ComputeMeasHist(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  *status = kMeasStatusWaitingForPartner;
  *value = 0.0;
  cScopeSignal* s = SignalOf(instance->source);
  if (s == nullptr) return 0;
  const int32_t kind = s->GetKind(kContextCurrent);
  cWindowSig* ws = MeasuredWindow(*s);
  if (ws == nullptr || ws->X().status != kWindowValid) {
    g_MeasScratch.censusStatus = kStatusNoDataInWindow;
  } else if (ws->yStatus == kWindowNothingInside || ws->yStatus == kWindowDataBeyondHigh) {
    g_MeasScratch.censusStatus = kStatusClippedHigh;
  } else if (ws->yStatus == kWindowDataBeyondLow) {
    g_MeasScratch.censusStatus = kStatusClippedLow;
  } else if (kind == 2 || kind == 3) {
    return CensusWide(*s, true);
  } else {
    switch (DataFormatCode(s->GetDataFormat(kContextCurrent))) {
      case 1:
      case 2:
        return Census16(*s, *ws);
      case 3:
        return CensusWide(*s, false);
      default:
        return 0;  // no 8-bit census: the preset status stays
    }
  }
  if (kind == 2 || kind == 3)
    g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = g_MeasScratch.censusStatus;
  return 0;
}

int32_t ComputeMeasCompl(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  cScopeSignal* s = SignalOf(instance->source);
  *value = 0.0;
  *status = kStatusNoResultYet;
  if (s == nullptr) return 0;
  if (g_CompletionDecided) {
    const bool complete = s->TestSignalFlags(kStateComplete, kContextCurrent);
    *value = complete ? 100.0 : 0.0;
    *status = complete ? 0 : kStatusNoResultYet;
    return 0;
  }
  g_CensusRan = 1;
  const int32_t kind = s->GetKind(kContextCurrent);
  const bool averaging = IsAveragingKind(s->GetOperatorKind(kContextCurrent));
  const int32_t acquisitions = s->GetAcquisitionCount();
  const int32_t points = s->GetLastIndex(kContextCurrent) + 1;
  int32_t changed = 0;
  if (kind >= 5 && kind <= 7) {
    ResetExponents(*s, false);
    if (g_MeasAnalysisFlags.oneShotRun == 0)
      changed |= PutStateBits(*s, kStateComplete, acquisitions > 0);
    g_MeasScratch.censusStatus = s->TestSignalFlags(kStateComplete, kContextCurrent) ? 0 : 17;
  } else if (g_MeasAnalysisFlags.oneShotRun != 0 && acquisitions < RequiredAcquisitions(*s) &&
             !averaging) {
    changed |= PutStateBits(*s, kStateComplete, false);
    changed |= SetEnsembleWord(*s, 0);
    *value = 100.0 * acquisitions / RequiredAcquisitions(*s);
    return changed;
  } else if (g_MeasAnalysisFlags.oneShotRun != 0) {
    const sRunCensus r = averaging ? RunCensus(*s, points) : GapCensus(*s, points);
    if (averaging && acquisitions <= 0) {
      changed |= SetEnsembleWord(*s, 0);
      changed |= PutStateBits(*s, kStateComplete, false);
      ResetExponents(*s, true);
      return changed;
    }
    if (averaging) {
      changed |= SetEnsembleWord(*s, r.smallest);
      LowerExponents(*s, r.smallest);
    } else {
      changed |= SetEnsembleWord(*s, r.longestRun == 0 && r.complete == points ? 1 : 0);
    }
    const bool complete = CompletionTestPasses(points, points, r.complete, r.longestRun);
    changed |= PutStateBits(*s, kStateComplete, complete);
    if (!complete) {
      *value = points > 0 ? 100.0 * r.complete / points : 0.0;
      return changed;
    }
  } else if (acquisitions > 0) {
    if (averaging) {
      const int32_t smallest = EnsembleMinCount(*s, points, 0);
      changed |= SetEnsembleWord(*s, smallest);
      LowerExponents(*s, smallest);
    } else {
      changed |= SetEnsembleWord(*s, 1);
    }
    changed |= PutStateBits(*s, kStateComplete, true);
  } else {
    changed |= SetEnsembleWord(*s, 0);
    changed |= PutStateBits(*s, kStateComplete, false);
    ResetExponents(*s, averaging);
    return changed;
  }
  const bool complete = s->TestSignalFlags(kStateComplete, kContextCurrent);
  *value = complete ? 100.0 : 0.0;
  *status = complete ? 0 : kStatusNoResultYet;
  return changed;
}

int32_t ComputeMeasEnsCnt(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  cScopeSignal* s = SignalOf(instance->source);
  *value = 0.0;
  *status = 0;
  if (s == nullptr) return 0;
  int32_t changed = 0;
  if (!g_CensusRan) {
    const bool averaging = IsAveragingKind(s->GetOperatorKind(kContextCurrent));
    const int32_t points = s->GetLastIndex(kContextCurrent) + 1;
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
      changed |= SetEnsembleWord(*s, GapCensus(*s, points).longestRun == 0 ? 1 : 0);
      ResetExponents(*s, false);
    }
  }
  *value = s->GetAcquiredDataCount();
  return changed;
}
