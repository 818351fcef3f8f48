/*
 * Converts the whole-sample crossing positions stored with each edge into fractional ones.
 * FindCrossing sends source kinds 2 and 3 to a digital path, which adds a recorded time fraction,
 * and the rest to an analog path. The analog path looks the edge up, brackets the crossing between
 * two usable samples, optionally narrows that pair through the installed refiner, interpolates,
 * and writes the result back into the edge record. The thresholds in g_MeasPassState and the edge
 * tables must therefore be ready before an analog call. CrossingNear uses the same bracketing and
 * interpolation without an edge record.
 */
#include "measure/crossing_times.h"

#include <algorithm>
#include <cmath>

#include "measure/edge_lists.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/top_base.h"
#include "signals/buffer_mgr.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kFineBuffer = 5;  // per-sample time fractions, 1/65,536 sample
constexpr double kFineScale = 65536.0;
constexpr uint32_t kInterpolatedSource = 0x100;
constexpr uint32_t kRefinableSource = 0x800;
// MayRefine turns down a source whose interpolation factor has already reached this value.
constexpr int32_t kMaxFactor = 16;
constexpr int32_t kResultKindPlain = 2;
constexpr double kDigitalLevel = 0.5;  // between the bit levels 0 and 1

// Bracketing search statuses.
constexpr int32_t kBeforeWindow = 2;
constexpr int32_t kBeforeHighClip = 3;
constexpr int32_t kBeforeLowClip = 4;
// Each "after" status is its "before" counterpart plus 5, which lets CrossingFromBracket tell the
// unusable side by range.
constexpr int32_t kAfterWindow = 7;
constexpr int32_t kAfterHighClip = 8;
constexpr int32_t kAfterLowClip = 9;
constexpr int32_t kBothOutside = 12;
constexpr int32_t kBothHighClip = 13;
constexpr int32_t kMixedClips = 14;

// Starts with null function pointers, so MayRefine answers false until InstallCrossingRefiner
// supplies them.
sCrossingRefiner g_refiner;

cScopeSignal* CrossingTimesSignalOf(int32_t source) {
  return g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
}

// The samples of a window, fetched once (or read from the caller's whole-record data).
template <class T>
class cWindowReader : public cMeasIter<T> {
 public:
  // base_ is the record index that element 0 of the data stands for. A caller's descriptor holds
  // the whole record, so it is 0; a fetched window starts at first. With first = 900 and no
  // descriptor, record index 905 is element 5.
  cWindowReader(cScopeSignal* s, const sSignalDataDesc* desc, int32_t first, int32_t count)
      : cMeasIter<T>(s, desc, first, count, kMeasFetchEveryPoint, -1, 1, 1),
        base_(desc != nullptr ? 0 : first) {}
  ~cWindowReader() override = default;
  // Has must be asked before At, which checks no bounds itself. The subtraction is done in 64 bits
  // so that an extreme index cannot wrap into the range.
  bool Has(int32_t p) const {
    const int64_t i = static_cast<int64_t>(p) - base_;
    return this->data_ != nullptr && i >= 0 && i < this->count_;
  }
  int32_t At(int32_t p) const {
    return this->data_[(static_cast<int64_t>(p) - base_) * this->stride_];
  }

 private:
  int32_t base_;
};

// The time fraction of record index p (sources of kinds 1 and 3), else 0.
double FractionAt(const cScopeSignal* s, int32_t p) {
  if (s == nullptr) return 0.0;
  const int32_t kind = s->GetKind(kContextCurrent);
  if (kind != 1 && kind != 3) return 0.0;
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  const uint8_t* fine = mgr ? mgr->GetTypedBuffer(kFineBuffer) : nullptr;
  // The capacity is compared in bytes at two per fraction, so index 9 needs 20 bytes. A source
  // without the buffer, or with one too short, simply has no fraction.
  if (fine == nullptr || p < 0 ||
      (static_cast<int64_t>(p) + 1) * 2 > mgr->GetTypedCapacity(kFineBuffer))
    return 0.0;
  // A stored 16384 gives 16384 / 65536 = 0.25 sample.
  return reinterpret_cast<const uint16_t*>(fine)[p] / kFineScale;
}

// One search of the window wf..wl: the usable sample at or before `start` backwards, then the
// one after it forwards.
template <class T>
int32_t SearchWindow(cScopeSignal* s, const sSignalDataDesc* desc, int32_t start, int32_t wf,
                     int32_t wl, sBracket* out) {
  // Just the sides that are found get written to out, so the returned status must be consulted
  // before either half of the bracket is used.
  cWindowReader<T> r(s, desc, wf, wl - wf + 1);
  const sMeasCodes codes = MeasCodesOf(s);
  // Clip codes may lie in the same range as the hole codes, so they are excluded by name: a hole
  // is stepped over, but a clip code ends the search on its side.
  auto isHole = [&](int32_t v) {
    return v >= codes.noValue && v != codes.lowClip && v != codes.highClip;
  };
  int32_t st = 0;
  int32_t p = start;
  if (p < wf) {
    st = kBeforeWindow;
  } else if (p > wl) {
    // With the start past the window the forward search has nothing to read either, so this status
    // ends as kBothOutside below.
    st = kAfterWindow;
  } else {
    while (p >= wf && r.Has(p) && isHole(r.At(p))) --p;
    // The holes reached the edge of the window, which counts the same as having no earlier sample.
    if (p < wf || !r.Has(p)) {
      st = kBeforeWindow;
    } else if (r.At(p) == codes.lowClip) {
      st = kBeforeLowClip;
    } else if (r.At(p) == codes.highClip) {
      st = kBeforeHighClip;
    } else {
      out->pBefore = p + FractionAt(s, p);
      out->cBefore = r.At(p);
    }
  }
  // A start before the window is raised to wf, so the forward search begins at the first sample of
  // the window.
  int32_t q = std::max(start + 1, wf);
  while (q <= wl && r.Has(q) && isHole(r.At(q))) ++q;
  if (q > wl || !r.Has(q)) {
    // A start beyond the window has no sample on either side: both outside.
    if (st == kBeforeWindow || st == kAfterWindow) return kBothOutside;
    // The later side is missing here. An earlier clip code decides the result, and a usable
    // earlier sample gives kAfterWindow, from which the caller takes pBefore.
    return st == kBeforeHighClip  ? kBothHighClip
           : st == kBeforeLowClip ? kMixedClips
                                  : kAfterWindow;
  }
  const int32_t v = r.At(q);
  // A low clip after a usable sample is a one-sided result. After an unusable earlier side nothing
  // is left to take a position from, so the result is mixed.
  if (v == codes.lowClip)
    return st == kBeforeWindow || st == kBeforeHighClip || st == kBeforeLowClip ? kMixedClips
                                                                                : kAfterLowClip;
  // When the earlier side is missing or also clipped high, the whole crossing counts as clipped
  // high; an earlier low clip makes it mixed.
  if (v == codes.highClip)
    return st == kBeforeLowClip                           ? kMixedClips
           : st == kBeforeWindow || st == kBeforeHighClip ? kBothHighClip
                                                          : kAfterHighClip;
  out->pAfter = q + FractionAt(s, q);
  out->cAfter = v;
  // The later side is usable here, so st is either 0 for a full bracket or the reason the earlier
  // side failed.
  return st;
}

// Selects whether the codes are read as int or short. A source without a format counts as short.
bool IsThirtyTwoBit(const cScopeSignal* s, const sSignalDataDesc*) {
  const sDataFormat* f = s ? s->GetDataFormat(kContextCurrent) : nullptr;
  return f != nullptr && f->sizeClass == 2;
}

// The crossing record and status of the edge a crossing asks for; null (status 5) when there is
// none.
sEdgeCrossings* LookUpEdge(int32_t source, uint32_t edgeNumber, int32_t slope, double timeKey,
                           bool fromReference, int32_t groupSelector, int32_t* edgeSlope,
                           uint32_t* number, int32_t* status) {
  *number = edgeNumber;
  // A time key takes precedence over the edge number. The number of the entry found is handed back
  // so that the caller can step to the edge before it.
  if (timeKey != kNoTimeKey) {
    int32_t index = 0;
    sEdgeEntry* e = FindEdgeByTime(slope, timeKey, &index, edgeSlope);
    if (e == nullptr) {
      *status = kCrossingNoEdge;
      return nullptr;
    }
    *number = e->number;
    *status = e->status;
    return &e->crossings;
  }
  // Selector 2 means table group 1 and every other value means group 0. The selector plays no part
  // in a lookup by time.
  int32_t group = groupSelector == 2 ? 1 : 0;
  int32_t st = kCrossingNoEdge;
  sEdgeCrossings* c = GetEdgeEntry(edgeNumber, slope, &group, edgeSlope, &st, fromReference,
                                   kResultKindPlain, source);
  *status = c != nullptr ? st : kCrossingNoEdge;
  return c;
}

bool MayRefine(int32_t source, const cScopeSignal* s, bool refine) {
  // Both hooks must be installed and the source must have a filter; rateFlags is optional and
  // counts as 0 when absent. s is dereferenced below, so the caller must have ruled out null.
  if (!refine || g_refiner.hasFilter == nullptr || g_refiner.refine == nullptr ||
      !g_refiner.hasFilter(source))
    return false;
  const uint32_t flags = s->GetSignalFlags(kContextCurrent);
  const uint32_t rate = g_refiner.rateFlags ? g_refiner.rateFlags(source) : 0;
  return (flags & kRefinableSource) != 0 && InterpolationFactor(flags, rate) != kMaxFactor;
}

}  // namespace

// The highest rate bit wins, so rate flags 0x0C give 8. The rate bits count for nothing unless the
// source is marked as interpolated.
int32_t InterpolationFactor(uint32_t flags, uint32_t rateFlags) {
  if ((flags & kInterpolatedSource) == 0) return 1;
  if (rateFlags & 0x10) return 16;
  if (rateFlags & 0x08) return 8;
  if (rateFlags & 0x04) return 4;
  if (rateFlags & 0x02) return 2;
  return 1;
}

void InstallCrossingRefiner(const sCrossingRefiner& refiner) { g_refiner = refiner; }

// A true result is a request, not a promise: MayRefine still tests the hooks and the factor for
// each crossing, and the edge must be short enough.
bool UseCrossingRefinement(const sMeasInstance* instance) {
  if (instance == nullptr || g_JitterInterpolation == 0 || instance->allEdgesMode == 0)
    return false;
  const cScopeSignal* s = CrossingTimesSignalOf(instance->source);
  return s != nullptr && (s->GetSignalFlags(kContextCurrent) & kRefinableSource) != 0;
}

// Works back from the later sample. With positions 10 and 11, codes 100 and 300 and level 150, t =
// 11 - 150 * 1 / 200 = 10.25.
double InterpolateCrossing(const sBracket& b, double level) {
  const double mid = (b.pBefore + b.pAfter) / 2.0;
  // Equal codes would make the divisor below zero.
  if (b.cBefore == b.cAfter) return mid;
  const double t = b.pAfter - (b.cAfter - level) * (b.pAfter - b.pBefore) / (b.cAfter - b.cBefore);
  // A level outside the two codes lands outside the pair: level 500 in the example above gives 12,
  // so the midpoint 10.5 is returned instead.
  return t >= b.pBefore && t <= b.pAfter ? t : mid;
}

// Leaves *position untouched when neither side is usable, so callers must look at the returned
// status before reading it.
int32_t CrossingFromBracket(int32_t u, const sBracket& b, double level, double* position) {
  if (u == 0) {
    *position = InterpolateCrossing(b, level);
    return 0;
  }
  if (u >= 1 && u <= 5) {
    *position = b.pAfter;
    return kCrossingAtSample;
  }
  if (u >= 6 && u <= 10) {
    *position = b.pBefore;
    return kCrossingAtSample;
  }
  return u == kBothOutside    ? kCrossingOutside
         : u == kBothHighClip ? kCrossingClippedHigh
                              : kCrossingClippedLow;
}

int32_t BracketCrossing(int32_t source, double position, int32_t first, int32_t last,
                        const sSignalDataDesc* desc, sBracket* out) {
  cScopeSignal* s = CrossingTimesSignalOf(source);
  // A position that is not finite has to be refused here, because it is converted to an integer
  // index further down.
  if (s == nullptr || out == nullptr || first > last || !std::isfinite(position))
    return kBothOutside;
  const bool wide = IsThirtyTwoBit(s, desc);
  auto search = [&](int32_t start, int32_t wf, int32_t wl) {
    return wide ? SearchWindow<int>(s, desc, start, wf, wl, out)
                : SearchWindow<short>(s, desc, start, wf, wl, out);
  };
  // The sample before the crossing: the one before a whole position, the one at or before a
  // fractional one.
  const double c = std::ceil(position) - 1.0;
  // The start is limited to one sample beyond either end before the cast, as a distant position
  // might not fit in an int32_t. One search over the full range is enough here, since there is no
  // local neighbourhood to widen.
  if (c < first - 1 || c > last)
    return search(static_cast<int32_t>(std::clamp<double>(c, first - 1.0, last + 1.0)), first,
                  last);
  const auto start = static_cast<int32_t>(c);
  // For start 5000 in a record 0..99999 the windows are 4900..5100, 4000..6000, 0..15000 and then
  // the whole record. The 64-bit width keeps the sums from overflowing before they are clamped.
  for (int64_t w = kBracketHalfWidth;; w *= 10) {
    const auto wf = static_cast<int32_t>(std::max<int64_t>(first, start - w));
    const auto wl = static_cast<int32_t>(std::min<int64_t>(last, start + w));
    const int32_t u = search(start, wf, wl);
    // An incomplete bracket is accepted only when the window has reached both limits, because a
    // long run of holes may end in a usable sample further out.
    if (u == 0 || (wf == first && wl == last)) return u;
  }
}

int32_t FindCrossing(int32_t source, int32_t type, int32_t updateFlags, uint32_t edgeNumber,
                     int32_t level, int32_t slope, double timeKey, bool fromReference,
                     int32_t groupSelector, bool refine, int32_t* status, double* position,
                     double* levelOut, const sSignalDataDesc* desc) {
  const cScopeSignal* s = CrossingTimesSignalOf(source);
  const int32_t kind = s ? s->GetKind(kContextCurrent) : 0;
  // The digital path takes neither refine nor desc. A null source has kind 0 and goes to the
  // analog path, which reports it through the status.
  if (kind == 2 || kind == 3) {
    DigitalEdgeTime(source, edgeNumber, level, slope, timeKey, fromReference, groupSelector, status,
                    position, levelOut);
    return 0;
  }
  return AnalogCrossingTime(source, type, updateFlags, edgeNumber, level, slope, timeKey,
                            fromReference, groupSelector, refine, status, position, levelOut, desc);
}

int32_t AnalogCrossingTime(int32_t source, int32_t, int32_t, uint32_t edgeNumber, int32_t level,
                           int32_t slope, double timeKey, bool fromReference, int32_t groupSelector,
                           bool refine, int32_t* status, double* position, double* levelOut,
                           const sSignalDataDesc* desc) {
  *position = 0.0;
  *levelOut = 0.0;
  // Without valid thresholds there is no level to interpolate at, so the edge tables are not
  // consulted.
  const sMeasPassState& p = g_MeasPassState;
  *status = p.thresholdStatus;
  if (*status >= 4) return 0;
  if (level == kLevelEye) {  // no eye analysis of a database
    *status = kCrossingNoEye;
    return 0;
  }
  cScopeSignal* s = CrossingTimesSignalOf(source);
  if (s == nullptr || slope < kSlopeBoth || slope > kSlopeFalling || level < kLevelLower ||
      level > kLevelUpper) {
    *status = kCrossingBadLevel;
    return 0;
  }
  // The lookup receives the address of edgeSlope and may replace the requested slope with that of
  // the edge, which matters when either slope was asked for.
  int32_t edgeSlope = slope;
  uint32_t number = 0;
  sEdgeCrossings* e = LookUpEdge(source, edgeNumber, slope, timeKey, fromReference, groupSelector,
                                 &edgeSlope, &number, status);
  if (e == nullptr) return 0;
  const bool rising = edgeSlope == kSlopeRising;
  // The upper crossing comes last on a rising edge and first on a falling one, so the order of
  // subtraction keeps the span positive. Lower 40 and upper 46 on a rising edge give 6, short
  // enough to refine.
  const double span = rising ? e->upperPos - e->lowerPos : e->lowerPos - e->upperPos;
  const bool allowed = MayRefine(source, s, refine) && span < kRefineSpanLimit;
  const sEdgeCrossings* previous = nullptr;
  // The edge before is needed for the order check at the end. Edge 1 has none, and the lookup goes
  // by number even if this edge was found by time.
  if (allowed && number > 1) {
    int32_t prevSlope = edgeSlope, prevStatus = kCrossingNoEdge;
    uint32_t prevNumber = 0;
    previous = LookUpEdge(source, number - 1, edgeSlope, kNoTimeKey, fromReference, groupSelector,
                          &prevSlope, &prevNumber, &prevStatus);
    if (prevStatus != 0) previous = nullptr;
  }

  // Each level has its own bit in refinedMask, so the three crossings of one edge are computed and
  // cached independently.
  const int32_t bit = level == kLevelLower ? 1 : level == kLevelMiddle ? 2 : 4;
  double* stored = level == kLevelLower    ? &e->lowerPos
                   : level == kLevelMiddle ? &e->middlePos
                                           : &e->upperPos;
  const double threshold = level == kLevelLower    ? p.lowerLevel
                           : level == kLevelMiddle ? p.middleLevel
                                                   : p.upperLevel;
  *levelOut = threshold;
  // The level was set above, so a cached crossing returns it too.
  if (e->refinedMask & bit) {
    *position = *stored;
    return 0;
  }
  const int32_t last = desc != nullptr ? desc->count - 1 : s->GetLastIndex(kContextCurrent);
  int32_t wf = 0, wl = last;
  // Lower 40.0 and upper 46.0 give the window 39..46. The limit keeps the search from passing over
  // holes to samples beyond the edge; the other two levels search the whole record.
  if (level == kLevelMiddle) {  // within the edge, and the sample before it
    const double a = std::min(e->lowerPos, e->upperPos), b = std::max(e->lowerPos, e->upperPos);
    wf = std::max(0, static_cast<int32_t>(a) - 1);
    wl = std::min(last, static_cast<int32_t>(b));
  }
  sBracket br;
  const int32_t u = BracketCrossing(source, *stored, wf, wl, desc, &br);
  // Refinement needs a real sample on both sides, so one-sided brackets go straight on to
  // CrossingFromBracket.
  if (u == 0 && allowed) {
    // The positions count in the caller's record when it holds one, not in the source's own.
    const bool held = desc != nullptr && desc->data != nullptr && !IsThirtyTwoBit(s, desc);
    const int32_t r = g_refiner.refine(
        source, held ? static_cast<const int16_t*>(desc->data) : nullptr, held ? desc->count : 0,
        edgeSlope, threshold, static_cast<int32_t>(*stored), &br);
    // Leaves before anything is stored, so the cache bit stays clear and a later call tries again.
    if (r != 0) {
      *status = r < 0 && level == kLevelMiddle ? kCrossingNoEdge : kCrossingRefineFailed;
      return 0;
    }
  }
  double found = 0.0;
  const int32_t st = CrossingFromBracket(u, br, threshold, &found);
  // No position was produced, so the stored one and its bit stay as they were.
  if (st >= 4) {
    *status = st;
    return 0;
  }
  // A clean interpolation keeps the status the lookup gave; a crossing taken at a sample replaces
  // it.
  if (st != 0) *status = st;
  *stored = found;
  e->refinedMask |= bit;
  *position = found;
  // The order is compared only when the previous edge's crossing of the same level is cached too,
  // as otherwise a whole-sample position would be set against a fractional one.
  if (allowed && previous != nullptr && (previous->refinedMask & bit)) {
    const double before = level == kLevelLower    ? previous->lowerPos
                          : level == kLevelMiddle ? previous->middlePos
                                                  : previous->upperPos;
    if (before >= found) *status = kCrossingRefineFailed;
  }
  return 0;
}

void DigitalEdgeTime(int32_t source, uint32_t edgeNumber, int32_t level, int32_t slope,
                     double timeKey, bool fromReference, int32_t groupSelector, int32_t* status,
                     double* position, double* levelOut) {
  int32_t edgeSlope = slope;
  uint32_t number = 0;
  const sEdgeCrossings* e = LookUpEdge(source, edgeNumber, slope, timeKey, fromReference,
                                       groupSelector, &edgeSlope, &number, status);
  // The lookup has already set the status; position and level are left untouched.
  if (e == nullptr) return;
  if (level < kLevelLower || level > kLevelUpper) {
    *status = kCrossingBadLevel;
    return;
  }
  *levelOut = kDigitalLevel;
  // The three levels share one time, as a bit has no slope to measure along. A middle position of
  // 120 with a fraction of 0.25 gives 120.25. The sum is not written back, so repeated calls do
  // not add the fraction twice.
  const auto whole = static_cast<int32_t>(e->middlePos);
  *position = e->middlePos + FractionAt(CrossingTimesSignalOf(source), whole);
}

// Does no bracketing itself, but AnalogCrossingTime writes to the same fields, so a crossing it
// has already computed comes back fractional. On failure *position may be left unset.
int32_t RawCrossingPosition(int32_t source, uint32_t edgeNumber, int32_t level, int32_t slope,
                            double timeKey, bool fromReference, int32_t* status, double* position) {
  const cScopeSignal* s = CrossingTimesSignalOf(source);
  const int32_t kind = s ? s->GetKind(kContextCurrent) : 0;
  if (kind == 2 || kind == 3) {
    double levelOut = 0.0;
    DigitalEdgeTime(source, edgeNumber, level, slope, timeKey, fromReference, 0, status, position,
                    &levelOut);
    return *status;
  }
  if (g_MeasPassState.thresholdStatus >= 4) {
    *status = g_MeasPassState.thresholdStatus;
    return *status;
  }
  int32_t edgeSlope = slope;
  uint32_t number = 0;
  const sEdgeCrossings* e =
      LookUpEdge(source, edgeNumber, slope, timeKey, fromReference, 0, &edgeSlope, &number, status);
  if (e == nullptr) return *status;
  if (level < kLevelLower || level > kLevelUpper) {
    *status = kCrossingBadLevel;
    return *status;
  }
  *position = level == kLevelLower    ? e->lowerPos
              : level == kLevelMiddle ? e->middlePos
                                      : e->upperPos;
  return *status;
}

// The caller gives the level directly, and nothing is cached. *out is written only when the
// returned status is 0 or 1.
int32_t CrossingNear(int32_t source, double position, int32_t low, int32_t high, double level,
                     double* out, const sSignalDataDesc* desc) {
  sBracket br;
  const int32_t u = BracketCrossing(source, position, low, high, desc, &br);
  return CrossingFromBracket(u, br, level, out);
}

const sSignalDataDesc* GetFullRecordDescriptor(int32_t source) {
  cScopeSignal* s = CrossingTimesSignalOf(source);
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  const int32_t last = s ? s->GetLastIndex(kContextCurrent) : -1;
  if (mgr == nullptr || last < 0) return nullptr;
  // The manager is pointed at this source before the fetch, which passes no source of its own.
  mgr->SetOwner(s);
  const sSignalDataDesc* d = mgr->FetchType10(0, last, kCountAllPoints, 1);
  // An empty descriptor is turned into null, so callers need a single test.
  return d != nullptr && d->count > 0 && d->data != nullptr ? d : nullptr;
}
