/*
 * Searches 16-bit sample records for edges, comparing codes with threshold pairs or following one
 * digital bit. A constructor copies the levels and sets the start position; Run then searches in
 * walk positions and converts what it found to record indexes. The rise and fall searches report
 * lower, middle and upper crossings, the first-excursion searches tell which slope comes first,
 * and the nearest-edge search picks an edge around a centre and can step on from it. Analog levels
 * come from the shared pass state, so that must be filled before an iterator is built.
 */
#include "measure/edge_iterators.h"

#include <algorithm>

#include "measure/top_base.h"
#include "signals/scope_signal.h"

namespace {

constexpr uint32_t kDigitalCensusDone = 1u << 10;
constexpr int32_t kFullResolutionLimit = 10000;

// The sample tests of a search. The fast form compares codes only; the checked form passes over
// special codes, except that the high-clip code counts as high and the low-clip code as low (and
// then marks the status).
template <bool kChecked>
struct sCodeTest {
  short special, highClip, lowClip;
  int32_t* status;

  bool AtOrAbove(short v, short level) const {
    if constexpr (kChecked) {
      // The clip code is tested before the range, because a clip code at or above special would
      // fail v < special.
      if (v == highClip) {
        *status = kEdgeSpecialCodes;
        return true;
      }
      return v >= level && v < special;
    } else {
      return v >= level;
    }
  }
  bool AtOrBelow(short v, short level) const {
    if constexpr (kChecked) {
      if (v == lowClip) {
        *status = kEdgeSpecialCodes;
        return true;
      }
      return v <= level && v < special;
    } else {
      return v <= level;
    }
  }
};

short Code16(int32_t code) { return static_cast<short>(code); }

// The first position from p on (stepping by `step`) whose sample is at or below (kBelow) or at or
// above the level; last + 1 when none. The fast form over plain samples first skips whole blocks
// that hold no such sample, in a loop the compiler can vectorise.
template <bool kChecked, bool kBelow>
int32_t Seek(const short* d, int32_t stride, int32_t step, int32_t p, int32_t last, short level,
             const sCodeTest<kChecked>& t) {
  if constexpr (!kChecked) {
    // The block test reads 64 neighbouring samples, so it is right only when the walk visits each
    // sample; strided or stepped walks go straight to the single loop.
    if (stride == 1 && step == 1) {
      constexpr int32_t kBlock = 64;
      while (p >= 0 && p + kBlock - 1 <= last) {
        int32_t hit = 0;
        // There is no early exit here, which keeps the loop vectorisable. A block with a hit is
        // left in place and the loop below finds the exact sample. With p 0 and last 99 one block
        // is tested, and samples 64 to 99 are walked singly.
        for (int32_t i = 0; i < kBlock; ++i)
          hit |= kBelow ? static_cast<int32_t>(d[p + i] <= level)
                        : static_cast<int32_t>(d[p + i] >= level);
        if (hit) break;
        p += kBlock;
      }
    }
  }
  while (p <= last) {
    const short v = d[static_cast<int64_t>(p) * stride];
    if (kBelow ? t.AtOrBelow(v, level) : t.AtOrAbove(v, level)) break;
    p += step;
  }
  // With a step above 1 the result can lie beyond last + 1: from 9 with step 3 and last 10 it is
  // 12. Callers therefore test p > last, not equality.
  return p;
}

// Whether v has reached the level going up (kUp) or going down.
template <bool kChecked, bool kUp>
bool Toward(const sCodeTest<kChecked>& t, short v, short level) {
  return kUp ? t.AtOrAbove(v, level) : t.AtOrBelow(v, level);
}

}  // namespace

// ---- cEdgeIter16 ----

cEdgeIter16::cEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                         int32_t count, int32_t fetchMode, int32_t thresholdMode)
    : cMeasIter<short>(signal, desc, first, count, fetchMode, -1, 1, 1) {
  digital_ = thresholdMode != kAnalogThresholds;
  if (!digital_) {
    // The levels are copied once, so a later change of the pass state does not reach this
    // iterator.
    const sThresholdCodes& t = g_MeasPassState.codes;
    lowerHi = Code16(t.lowerHi);
    lowerLo = Code16(t.lowerLo);
    upperHi = Code16(t.upperHi);
    upperLo = Code16(t.upperLo);
    middleHi = Code16(t.middleHi);
    middleLo = Code16(t.middleLo);
  } else {
    // A bit reads 0 or 1, so level 1 serves as the high side of the thresholds.
    upperHi = upperLo = middleHi = 1;
  }
  invalidCode = Codes().noValue;
  pos = std::max(RecordIndexToDescIndex(first), 0);
  endPos = pos + 1;
}

// Decides which search Run takes. True is the cautious answer and is given without a signal; false
// allows the search that compares bare codes, where a special code would be taken for a level.
bool cEdgeIter16::MayHoldSpecialCodes() const {
  if (signal_ == nullptr) return true;
  const uint32_t flags = signal_->GetSignalFlags(kContextCurrent);
  const int32_t kind = signal_->GetKind(kContextCurrent);
  if (kind == 2 || kind == 3) return (flags & kDigitalCensusDone) == 0;
  return !IsCleanRecord(signal_);
}

bool cEdgeIter16::Run() {
  if (data_ == nullptr || pos < 0 || pos > LastPosition()) return false;
  const bool found = MayHoldSpecialCodes() ? SearchChecked() : SearchFast();
  // The search leaves pos as a walk position, and a hit turns it into a record index. After a miss
  // it stays a walk position, so the return value tells which unit pos has.
  if (found && pos >= 0) pos = MapToRecordIndex(pos);
  return found;
}

// ---- cDigitalEdgeIter16 ----

int32_t cDigitalEdgeIter16::NextBitChange(int32_t& p) const {
  const int32_t last = LastPosition();
  if (p < 0 || p > last) {
    p = last;
    return 0;
  }
  // Leaves p on the last sample of the old level, not on the first of the new one: bits 0, 0, 1
  // from p 0 give p 1 and a rising change. Without a change p ends on the last sample and the
  // result is 0.
  const int32_t bit = BitAt(p);
  for (int32_t i = p + 1; i <= last; ++i) {
    if (BitAt(i) != bit) {
      p = i - 1;
      return bit == 0 ? kEdgeDirRising : kEdgeDirFalling;
    }
  }
  p = last;
  return 0;
}

// ---- analog rise and fall ----

cAnalogRiseFallEdgeIter16::cAnalogRiseFallEdgeIter16(cScopeSignal* signal,
                                                     const sSignalDataDesc* desc, int32_t first,
                                                     int32_t count, bool /*fullResolution*/,
                                                     int32_t skip, int32_t stepSize,
                                                     const sEdgeCrossings* seed)
    : cEdgeIter16(signal, desc, first, count, kMeasFetchEveryPoint, kAnalogThresholds),
      skipCount(std::max(skip, 0)),
      step(std::max(stepSize, 1)) {
  if (seed != nullptr) edge = *seed;
  status = kEdgeNotFound;
}

bool cAnalogRiseFallEdgeIter16::Run() {
  if (!cEdgeIter16::Run()) return false;
  // Until here the crossings are walk positions; they are converted only after a hit, so after a
  // miss they must not be read as record indexes.
  edge.lowerPos = MapPosition(edge.lowerPos);
  edge.middlePos = MapPosition(edge.middlePos);
  edge.upperPos = MapPosition(edge.upperPos);
  return true;
}

// Rising: arm at or below lowerLo (passing skipCount rises first), then lower, middle and upper
// crossings; a fall back to lowerLo starts again at the lower crossing, one to middleLo at the
// middle crossing. Falling mirrors it: arm at or above upperHi, then upper, middle and lower
// crossings, with the levels on the other sides.
template <bool kChecked, bool kRising>
bool cAnalogRiseFallEdgeIter16::Search() {
  // The checked form sets the status first, so that a clip code met on the way can replace it and
  // the mark survives to the end. The fast form has no such mark and sets the status on success.
  if constexpr (kChecked) status = kEdgeFound;
  const sCodeTest<kChecked> t{Code16(invalidCode), Code16(Codes().highClip),
                              Code16(Codes().lowClip), &status};
  const short armLevel = kRising ? lowerLo : upperHi;
  const short skipLevel = kRising ? upperHi : lowerLo;
  const short firstLevel = kRising ? lowerHi : upperLo;
  const short middleLevel = kRising ? middleHi : middleLo;
  const short backToMiddle = kRising ? middleLo : middleHi;
  const short lastLevel = kRising ? upperHi : lowerLo;
  // These references write straight into edge, so a search that fails late leaves the crossings of
  // its unfinished attempt there.
  double& firstPos = kRising ? edge.lowerPos : edge.upperPos;
  double& lastPos = kRising ? edge.upperPos : edge.lowerPos;

  const int32_t last = LastPosition();
  // Shifting the base by pairOffset makes each index times the stride land on the chosen member of
  // a min/max pair.
  const short* base = data_ != nullptr ? data_ + pairOffset : nullptr;
  int32_t p = pos, skipped = 0;
  auto fail = [&] {
    if constexpr (kChecked) status = kEdgeNotFound;
    pos = std::min(p, last + 1);
    return false;
  };
  for (;;) {  // arming
    p = Seek<kChecked, kRising>(base, stride_, step, p, last, armLevel, t);
    if (p > last) return fail();
    if (skipped >= skipCount) break;
    ++skipped;
    // An edge counts as skipped once the signal has gone from the arming level to the far one. No
    // end test is needed: if p is beyond last, the next arming Seek returns it unchanged and the
    // search fails.
    p = Seek<kChecked, !kRising>(base, stride_, step, p, last, skipLevel, t);
  }
  // Take a rise with lowerLo 9, lowerHi 11, middleLo 49, middleHi 51 and upperHi 91. Samples 5,
  // 30, 60, 8, 12, 55, 95 arm at 0 and cross at 1 and 2, but the 8 restarts the search, which ends
  // with crossings 4, 5 and 6. Samples 5, 30, 60, 45, 55, 95 fall back only to the middle, so the
  // lower crossing stays 1 and the others become 4 and 5.
  for (;;) {
    // first crossing
    p = Seek<kChecked, !kRising>(base, stride_, step, p, last, firstLevel, t);
    if (p > last) return fail();
    firstPos = p;
    bool restart = false;
    for (;;) {
      // middle crossing
      while (p <= last) {
        const short v = At(p);
        if (Toward<kChecked, kRising>(t, v, middleLevel)) break;
        // The step comes before the fall-back test, which still looks at the old v; a restart thus
        // goes on behind the sample that fell back.
        p += step;
        if (Toward<kChecked, !kRising>(t, v, armLevel)) {
          restart = true;
          break;
        }
      }
      if (restart) break;
      if (p > last) return fail();
      edge.middlePos = p;
      // last crossing
      bool toMiddle = false;
      while (p <= last) {
        const short v = At(p);
        if (Toward<kChecked, kRising>(t, v, lastLevel)) {
          lastPos = p;
          if constexpr (!kChecked) status = kEdgeFound;
          pos = p;
          return true;
        }
        p += step;
        if (Toward<kChecked, !kRising>(t, v, armLevel)) {
          restart = true;
          break;
        }
        if (Toward<kChecked, !kRising>(t, v, backToMiddle)) {
          toMiddle = true;
          break;
        }
      }
      if (restart) break;
      // Leaving the loop without toMiddle means the samples ran out before the last level was
      // reached.
      if (!toMiddle) return fail();
    }
  }
}

bool cAnalogRiseEdgeIter16::SearchChecked() { return Search<true, true>(); }
bool cAnalogRiseEdgeIter16::SearchFast() { return Search<false, true>(); }
bool cAnalogFallEdgeIter16::SearchChecked() { return Search<true, false>(); }
bool cAnalogFallEdgeIter16::SearchFast() { return Search<false, false>(); }

// ---- digital rise and fall ----

cDigitalRiseFallEdgeIter16::cDigitalRiseFallEdgeIter16(cScopeSignal* signal,
                                                       const sSignalDataDesc* desc, int32_t first,
                                                       int32_t count, const sEdgeCrossings* seed,
                                                       int32_t bitMask)
    : cDigitalEdgeIter16(signal, desc, first, count,
                         count <= kFullResolutionLimit ? kMeasFetchEveryPoint : kMeasFetchReduced,
                         bitMask) {
  if (seed != nullptr) edge = *seed;
}

bool cDigitalRiseFallEdgeIter16::Search() {
  const int32_t last = LastPosition();
  int32_t p = pos;
  while (p <= last) {
    const int32_t change = NextBitChange(p);
    if (change == 0) break;
    // Bits 0, 1, 0 with a falling edge wanted: the rise moves p to 1 and is passed over, then the
    // fall moves p to 2, which becomes the result. All three crossings share it, since a bit has
    // no levels in between.
    ++p;  // the first sample of the new level
    if (change == direction || direction == kEdgeDirEither) {
      edge.lowerPos = edge.middlePos = edge.upperPos = p;
      // A search for either slope stores the slope it found, so a further search on this object
      // looks for that slope only.
      direction = change;
      status = kEdgeFound;
      pos = p;
      return true;
    }
  }
  edge = sEdgeCrossings{};
  pos = last + 1;
  return false;
}

bool cDigitalRiseFallEdgeIter16::Run() {
  const bool found = cEdgeIter16::Run();
  if (data_ == nullptr) return found;
  edge.lowerPos = MapPosition(edge.lowerPos);
  edge.middlePos = MapPosition(edge.middlePos);
  edge.upperPos = MapPosition(edge.upperPos);
  return found;
}

// ---- first excursions ----

cAnalogFirstEdgeIter16::cAnalogFirstEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc,
                                               int32_t first, int32_t count, int32_t fetchMode)
    : cEdgeIter16(signal, desc, first, count, fetchMode, kAnalogThresholds) {
  ChoosePairMember();
}

// Picks the member of each min/max pair that alone swings beyond both outer thresholds. With
// lowerLo 9 and upperHi 91, a first member running from 5 to 60 fails and a last member running
// from 8 to 95 passes, so pairOffset becomes stride_ - 1. If both or neither pass, the data is
// fetched again in reduced form and the first member is used.
void cAnalogFirstEdgeIter16::ChoosePairMember() {
  if (data_ == nullptr || stride_ <= 1) return;
  bool spans[2] = {false, false};
  for (int32_t member = 0; member < 2; ++member) {
    const int32_t offset = member == 0 ? 0 : stride_ - 1;
    // The limits start crossed over, so a member holding only invalid codes cannot pass the span
    // test.
    short lo = 0x7FFF, hi = -0x8000;
    for (int32_t i = 0; i < count_; ++i) {
      const short v = data_[static_cast<int64_t>(i) * stride_ + offset];
      if (v >= invalidCode) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    spans[member] = hi > upperHi && lo < lowerLo;
  }
  if (spans[1] && !spans[0]) {
    pairOffset = stride_ - 1;
  } else if (spans[0] && !spans[1]) {
    pairOffset = 0;
  } else {
    Fetch(kMeasFetchReduced, 1);
    pairOffset = 0;
  }
}

template <bool kChecked>
bool cAnalogFirstEdgeIter16::Search() {
  int32_t ignored = 0;
  const sCodeTest<kChecked> t{Code16(invalidCode), Code16(Codes().highClip),
                              Code16(Codes().lowClip), &ignored};
  const int32_t last = LastPosition();
  if (pos < 0 || pos > last) return false;
  direction = kEdgeDirNone;
  int32_t p = pos;
  // On min/max pairs both members are looked at: the member chosen to span the thresholds can
  // miss an excursion of the other side that comes first (a record that starts on a fall, whose
  // first falling edge the edge searches then count before the first rise).
  const bool pairs = data_ != nullptr && stride_ > 1;
  for (; p <= last; ++p) {
    const short v = At(p);
    const short other = pairs ? data_[static_cast<int64_t>(p) * stride_ + (stride_ - 1 - pairOffset)] : v;
    const bool below = t.AtOrBelow(v, lowerLo) || (pairs && t.AtOrBelow(other, lowerLo));
    const bool above = t.AtOrAbove(v, upperHi) || (pairs && t.AtOrAbove(other, upperHi));
    // A signal first seen low can only rise next, and one first seen high can only fall, so the
    // first excursion gives the slope of the first edge.
    if (below && !above) {
      direction = kEdgeDirRising;
      break;
    }
    if (above) {
      // Both sides within one point: the edge lies inside it; the walked member decides.
      direction = below && t.AtOrBelow(v, lowerLo) ? kEdgeDirRising : kEdgeDirFalling;
      break;
    }
  }
  // A record without an excursion still returns true, with pos on the last sample and direction
  // kEdgeDirNone; callers have to look at direction.
  pos = std::min(p, last);
  return true;
}

bool cAnalogFirstEdgeIter16::SearchChecked() { return Search<true>(); }
bool cAnalogFirstEdgeIter16::SearchFast() { return Search<false>(); }

bool cDigitalFirstEdgeIter16::Search() {
  if (pos < 0 || pos > LastPosition()) return false;
  int32_t p = pos;
  // Unlike the analog search, this one returns false when the bit does not change. On a hit pos is
  // the last sample before the change.
  direction = NextBitChange(p);
  pos = p;
  return direction != kEdgeDirNone;
}

// ---- nearest-edge search ----

namespace {

int32_t Opposite(int32_t d) { return d == kEdgeDirRising ? kEdgeDirFalling : kEdgeDirRising; }

// A centre outside the window gives a count of 0, which makes the constructor set pos to -1 and
// Run fail. First 100, centre 150 and last 199 give 100.
int32_t WindowCount(int32_t first, int32_t center, int32_t last) {
  return center >= first && center <= last ? last - first + 1 : 0;
}

}  // namespace

cNearestEdgeIter16::cNearestEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc,
                                       int32_t first, int32_t center, int32_t last,
                                       int32_t wantedDirection, int32_t thresholdMode)
    : cEdgeIter16(signal, desc, first, WindowCount(first, center, last), kMeasFetchEveryPoint,
                  thresholdMode) {
  direction = wantedDirection;
  if (WindowCount(first, center, last) == 0 || data_ == nullptr) {
    pos = -1;
  } else {
    pos = std::clamp(RecordIndexToDescIndex(center), 0, std::max(count_ - 1, 0));
  }
  spanFirst = spanLast = pos;
}

// The four scans clamp their start into the window. The forward ones return count_ for a miss and
// the backward ones -1, so that BackwardEdge can compare results as positions without testing for
// a miss first.
int32_t cNearestEdgeIter16::FirstAtOrAbove(int32_t a, int32_t level) const {
  for (int32_t i = std::max(a, 0); i < count_; ++i)
    if (IsAtOrAbove(i, level)) return i;
  return count_;
}
int32_t cNearestEdgeIter16::FirstAtOrBelow(int32_t a, int32_t level) const {
  for (int32_t i = std::max(a, 0); i < count_; ++i)
    if (IsAtOrBelow(i, level)) return i;
  return count_;
}
int32_t cNearestEdgeIter16::LastAtOrAbove(int32_t n, int32_t level) const {
  for (int32_t i = std::min(n, count_ - 1); i >= 0; --i)
    if (IsAtOrAbove(i, level)) return i;
  return -1;
}
int32_t cNearestEdgeIter16::LastAtOrBelow(int32_t n, int32_t level) const {
  for (int32_t i = std::min(n, count_ - 1); i >= 0; --i)
    if (IsAtOrBelow(i, level)) return i;
  return -1;
}

int32_t cNearestEdgeIter16::ForwardEdge(int32_t& p) const {
  for (int32_t i = std::max(p, 0); i < count_; ++i) {
    if (IsAtOrBelow(i, lowerLo)) {
      const int32_t up = FirstAtOrAbove(i, upperHi);
      // If a low signal does not reach upperHi again, no fall can follow either, so the search
      // ends here.
      if (up >= count_) break;
      // The edge starts at the last sample still on the near side. With lowerLo 9 and upperHi 91,
      // codes 5, 8, 30, 95 give up 3 and p 1, a rising edge.
      p = LastAtOrBelow(up, lowerLo);
      return kEdgeDirRising;
    }
    if (IsAtOrAbove(i, upperHi)) {
      const int32_t down = FirstAtOrBelow(i, lowerLo);
      if (down >= count_) break;
      p = LastAtOrAbove(down, upperHi);
      return kEdgeDirFalling;
    }
  }
  p = count_;
  return kEdgeDirNone;
}

int32_t cNearestEdgeIter16::BackwardEdge(int32_t& p) const {
  int32_t n = std::min(p, count_ - 1);
  if (n < 0) return kEdgeDirNone;
  // A sample on a plateau is first moved back past the middle level, so the search begins on the
  // slope that led to the plateau.
  if (IsAtOrAbove(n, upperHi))
    n = LastAtOrBelow(n, middleLo);
  else if (IsAtOrBelow(n, lowerLo))
    n = LastAtOrAbove(n, middleHi);
  while (n >= 0) {
    if (IsAtOrBelow(n, lowerLo)) {
      // Does the rise after n reach the upper threshold before falling back to the lower one?
      const int32_t b = FirstAtOrBelow(FirstAtOrAbove(n + 1, lowerHi) + 1, lowerLo);
      // When upperHi is not reached, the scan returns count_, which is not below b, so an
      // unfinished rise is refused. Codes 5, 30, 95, 95 from p 3, with lowerHi 11 and middleLo 49:
      // n goes to 1, then 0; upperHi is reached at 2, b is 4, and a rising edge at 0 results.
      if (FirstAtOrAbove(n + 1, upperHi) < b) {
        p = n;
        return kEdgeDirRising;
      }
      // The excursion after n was too small, so the scan jumps back beyond the middle level
      // instead of testing each low sample again.
      n = LastAtOrAbove(n, middleHi);
    } else if (IsAtOrAbove(n, upperHi)) {
      const int32_t b = FirstAtOrAbove(FirstAtOrBelow(n + 1, upperLo) + 1, upperHi);
      if (FirstAtOrBelow(n + 1, lowerLo) < b) {
        p = n;
        return kEdgeDirFalling;
      }
      n = LastAtOrBelow(n, middleLo);
    } else {
      --n;
    }
  }
  return kEdgeDirNone;
}

int32_t cNearestEdgeIter16::ForwardEdgeOfDirection(int32_t& p, int32_t wanted) const {
  int32_t q = p;
  for (;;) {
    const int32_t d = ForwardEdge(q);
    if (d == kEdgeDirNone) return kEdgeDirNone;
    if (d == wanted) {
      p = q;
      return d;
    }
    // One step past the start of the unwanted edge is enough to keep ForwardEdge from finding it
    // again. The caller's p changes only on success.
    ++q;
  }
}

int32_t cNearestEdgeIter16::BackwardEdgeOfDirection(int32_t& p, int32_t wanted) const {
  int32_t q = p;
  for (;;) {
    const int32_t d = BackwardEdge(q);
    if (d == kEdgeDirNone) return kEdgeDirNone;
    if (d == wanted) {
      p = q;
      return d;
    }
    if (--q < 0) return kEdgeDirNone;
  }
}

// The end is the first sample at the far threshold, or count_ if there is none; SetEdgeSpan clamps
// that into the window.
int32_t cNearestEdgeIter16::EdgeEnd(int32_t c, int32_t d) const {
  return d == kEdgeDirRising ? FirstAtOrAbove(c, upperHi) : FirstAtOrBelow(c, lowerLo);
}

void cNearestEdgeIter16::SetEdgeSpan(int32_t first, int32_t last, int32_t d) {
  direction = d;
  const int32_t top = std::max(count_ - 1, 0);
  spanFirst = std::clamp(first, 0, top);
  spanLast = std::clamp(last, 0, top);
  status = 0;
  // spanFirst and spanLast stay window positions for later steps, while pos and endPos become
  // record indexes one sample outside the edge on either side, pos not below 0.
  pos = std::max(MapToRecordIndex(spanFirst) - 1, 0);
  endPos = MapToRecordIndex(spanLast) + 1;
}

void cNearestEdgeIter16::TakeEdge(int32_t c, int32_t d) {
  if (d == kEdgeDirNone) {
    SetEdgeSpan(c, c + 1, kEdgeDirNone);
    return;
  }
  SetEdgeSpan(c, EdgeEnd(c, d), d);
}

bool cNearestEdgeIter16::SearchFast() {
  const int32_t at = pos, wanted = direction;
  int32_t chosen = -1, chosenDir = kEdgeDirNone;
  if (wanted == kEdgeDirRising || wanted == kEdgeDirFalling) {
    int32_t f = at, b = at;
    const bool hasF = ForwardEdgeOfDirection(f, wanted) != kEdgeDirNone;
    const bool hasB = BackwardEdgeOfDirection(b, wanted) != kEdgeDirNone;
    int32_t f2 = at, b2 = at;
    // An edge of the wanted slope counts only if no opposite edge lies between it and the centre.
    // With centre 50, a rise wanted at 60 and a fall at 55, the forward edge is refused; a rise at
    // 30 with the nearest earlier fall at 20 is accepted.
    const bool validF = hasF && !(ForwardEdgeOfDirection(f2, Opposite(wanted)) != 0 && f2 <= f);
    const bool validB = hasB && !(BackwardEdgeOfDirection(b2, Opposite(wanted)) != 0 && b2 >= b);
    // Distances run to the edge starts, and a tie goes to the forward edge.
    if (validF && validB)
      chosen = at - b < f - at ? b : f;
    else if (validF)
      chosen = f;
    else if (validB)
      chosen = b;
    if (chosen >= 0) chosenDir = wanted;
  } else {
    int32_t f = at;
    const int32_t fd = ForwardEdge(f);
    int32_t b = at, bd = kEdgeDirNone;
    const bool digital = digital_;
    if (digital || fd == kEdgeDirNone) {
      bd = BackwardEdge(b);
    } else if (IsAtOrAbove(at, upperHi)) {
      bd = BackwardEdgeOfDirection(b, kEdgeDirRising);
    } else if (IsAtOrBelow(at, lowerLo)) {
      bd = BackwardEdgeOfDirection(b, kEdgeDirFalling);
    } else {
      bd = BackwardEdgeOfDirection(b, Opposite(fd));
    }
    if (bd != kEdgeDirNone && (fd == kEdgeDirNone || at - b < f - at)) {
      chosen = b;
      chosenDir = bd;
    } else if (fd != kEdgeDirNone) {
      chosen = f;
      chosenDir = fd;
    }
  }
  if (chosenDir == kEdgeDirNone) {
    // A miss clears the wanted slope too, so it has to be set again before another search.
    direction = kEdgeDirNone;
    return false;
  }
  TakeEdge(chosen, chosenDir);
  return true;
}

// Calls SearchFast directly and leaves out the base Run, because SetEdgeSpan has already converted
// pos and a second conversion would be wrong. After a hit, step with NextEdge or PrevEdge, which
// start from the span and not from pos.
bool cNearestEdgeIter16::Run() {
  if (data_ == nullptr || pos < 0 || pos > count_ - 1) {
    pos = -1;
    direction = kEdgeDirNone;
    return false;
  }
  if (!SearchFast()) {
    pos = MapToRecordIndex(pos);
    return false;
  }
  return true;
}

bool cNearestEdgeIter16::NextEdge(int32_t wanted, int32_t move) {
  if (direction == kEdgeDirNone) return wanted != 0;
  // The search starts on the far threshold of the current edge, where the next edge begins. A span
  // of one sample needs the extra step, or the same edge could be found again.
  int32_t p = spanLast == spanFirst ? spanLast + 1 : spanLast;
  const int32_t w = wanted == 0 ? Opposite(direction) : wanted;
  const int32_t d = w == kEdgeDirEither ? ForwardEdge(p) : ForwardEdgeOfDirection(p, w);
  if (d == kEdgeDirNone) return false;
  // With move 0 the call only tells whether such an edge exists; span, direction and count stay as
  // they are.
  if (move) {
    TakeEdge(p, d);
    if (direction == g_CountedEdgeDirection) ++edgeCount;
  }
  return true;
}

bool cNearestEdgeIter16::PrevEdge() {
  int32_t p = spanFirst;
  const int32_t d =
      direction == kEdgeDirNone ? BackwardEdge(p) : BackwardEdgeOfDirection(p, Opposite(direction));
  TakeEdge(d == kEdgeDirNone ? spanFirst : p, d);
  // The count drops when the step back leaves a counted edge. With rises counted, rise 3, fall,
  // rise going forward gives 3, 3, 4; going back from there gives 3 at the fall and 3 at the rise.
  if (direction != kEdgeDirNone && direction != g_CountedEdgeDirection) --edgeCount;
  return d != kEdgeDirNone;
}

// For a rise, the near crossings are sought from spanFirst and the upper one from spanLast. Codes
// 5, 30, 60, 95 with lowerLo 9, middleHi 51, upperLo 89 and span 0 to 3 cross at 1, 2 and 3.
// Without an edge the three methods return pos unconverted.
double cNearestEdgeIter16::LowerCrossing() const {
  if (direction == kEdgeDirRising) return MapToRecordIndex(FirstAtOrAbove(spanFirst, lowerLo));
  if (direction == kEdgeDirFalling) return MapToRecordIndex(FirstAtOrBelow(spanLast, lowerHi));
  return pos;
}
double cNearestEdgeIter16::MiddleCrossing() const {
  if (direction == kEdgeDirRising) return MapToRecordIndex(FirstAtOrAbove(spanFirst, middleHi));
  if (direction == kEdgeDirFalling) return MapToRecordIndex(FirstAtOrBelow(spanFirst, middleLo));
  return pos;
}
double cNearestEdgeIter16::UpperCrossing() const {
  if (direction == kEdgeDirRising) return MapToRecordIndex(FirstAtOrAbove(spanLast, upperLo));
  if (direction == kEdgeDirFalling) return MapToRecordIndex(FirstAtOrBelow(spanFirst, upperHi));
  return pos;
}
