/*
 * Walks histogram bins and record samples to collect sums, moments, ranges and bin counts. The
 * 32-bit walk passes each accepted bin to the Add of the iterator in use, which updates its result
 * and says whether to go on. The mean and the median need the total hits beforehand, and the
 * standard deviation needs the mean as well. The range and find searches and the 16-bit binning
 * run loops of their own.
 */
#include "measure/hist_iterators.h"

#include <algorithm>

#include "signals/scope_signal.h"

namespace {

double IntervalOf(const cScopeSignal* s) {
  return s != nullptr ? s->GetSampleInterval(kContextCurrent) : 0.0;
}
double OriginOf(const cScopeSignal* s) {
  return s != nullptr ? s->GetSampleOrigin(kContextCurrent) : 0.0;
}

}  // namespace

void cHistWalkIter32::Walk(int32_t mode) {
  const int* p = data_;
  if (p == nullptr || count_ <= 0) return;
  const int32_t noValue = codes_.noValue;
  const int32_t highClip = codes_.highClip;
  const int32_t lowClip = codes_.lowClip;
  int32_t valid = 0;
  for (int32_t i = 0; i < count_; ++i) {
    const int32_t v = p[static_cast<int64_t>(i) * stride_];
    // Mode 0 takes every bin as it is and leaves validCount alone. In the other modes codes from
    // noValue up are skipped, and mode 2 also notes which clip they stand for.
    if (mode != 0 && v >= noValue) {
      if (mode == 2) clipFlags |= v >= highClip ? 1 : v >= lowClip ? 2 : 0;
      continue;
    }
    ++valid;
    if (!Add(v, i)) break;
  }
  if (mode != 0) validCount = valid;
}

bool cHistQSumIter32::Add(int32_t count, int32_t) {
  sum += count;
  return true;
}

cHistMeanIter32::cHistMeanIter32(cScopeSignal* signal, int32_t first, int32_t count,
                                 double totalHits)
    : cHistWalkIter32(signal, first, count) {
  // Dividing by the hits here makes the sum end as the mean itself, so totalHits must not be 0.
  // Positions 0 and 2 with counts 1 and 3 give 2 * 3 / 4 = 1.5.
  x = (first * IntervalOf(signal) + OriginOf(signal)) / totalHits;
  dx = IntervalOf(signal) / totalHits;
}

bool cHistMeanIter32::Add(int32_t count, int32_t index) {
  // The position from the index, so that skipped bins still step it.
  sum += (x + index * dx) * count;
  return true;
}

cHistStdDevIter32::cHistStdDevIter32(cScopeSignal* signal, int32_t first, int32_t count,
                                     double mean, double totalHits)
    : cHistWalkIter32(signal, first, count), total(totalHits) {
  x = first * IntervalOf(signal) + OriginOf(signal) - mean;
  dx = IntervalOf(signal);
}

bool cHistStdDevIter32::Add(int32_t count, int32_t index) {
  const double d = x + index * dx;
  // The sum ends as the variance; no root is taken here.
  sum += d * (d * count) / total;
  return true;
}

cHistMedianQSumIter32::cHistMedianQSumIter32(cScopeSignal* signal, int32_t first, int32_t count,
                                             double totalHits)
    : cHistWalkIter32(signal, first, count), half(totalHits * 0.5) {}

bool cHistMedianQSumIter32::Add(int32_t count, int32_t index) {
  sum += count;
  // Stops at the bin that reaches half: counts 2, 3, 5 give half 5, the walk ends at index 1 and
  // remaining is 3 - 1 = 2.
  if (half > sum) return true;
  remaining = count_ - index;
  return false;
}

bool cHistPeakIter32::Add(int32_t count, int32_t) {
  if (count > maxCount) maxCount = count;
  return true;
}

bool cHistRangeIter32::FindFirst() {
  for (int32_t i = 0; data_ != nullptr && i < count_; ++i) {
    const int32_t v = data_[static_cast<int64_t>(i) * stride_];
    if (v > 0 && v != codes_.noValue) {
      firstBin = i;
      return true;
    }
  }
  return false;
}

bool cHistRangeIter32::FindLast() {
  for (int32_t i = count_ - 1; data_ != nullptr && i >= 0; --i) {
    const int32_t v = data_[static_cast<int64_t>(i) * stride_];
    if (v > 0 && v != codes_.noValue) {
      lastBin = i;
      found = 1;
      return true;
    }
  }
  return false;
}

bool cMinFindIter32::Run(int32_t key) {
  const int64_t n = data_ != nullptr ? static_cast<int64_t>(count_) * stride_ : 0;
  for (int64_t k = 0; k < n; ++k) {
    if (data_[k] != key) {
      foundPos = DescIndexToRecordIndex(static_cast<int32_t>(k / stride_), 0);
      return true;
    }
  }
  return false;
}

bool cMaxFindIter32::Run(int32_t key) {
  const int64_t n = data_ != nullptr ? static_cast<int64_t>(count_) * stride_ : 0;
  for (int64_t k = n - 1; k >= 0; --k) {
    if (data_[k] != key) {
      // The element, not the buffer slot: pairs hold two slots per element.
      foundPos = static_cast<int32_t>(k / stride_);
      return true;
    }
  }
  return false;
}

sBinSpan cMinMaxHistIter16::Walk(int32_t shift, int32_t smallest, int32_t largest) {
  if (bins == nullptr || data_ == nullptr || count_ <= 0) return {};
  const int64_t n = static_cast<int64_t>(count_) * stride_;
  const short* d = data_;
  int32_t* b = bins;
  short lo = d[0], hi = d[0];
  for (int64_t k = 0; k < n; k += step) {
    const short v = d[k];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    // A negative code gives a negative index, -20 >> 4 being -2, so bins must point at the bin of
    // code 0 with room below it.
    ++b[v >> shift];
  }
  const int32_t a = static_cast<int16_t>(smallest) >> shift;
  const int32_t z = static_cast<int16_t>(largest) >> shift;
  // The given extremes are counted once more and widen the span, so they are covered even when the
  // step passes over them.
  ++b[a];
  ++b[z];
  return {std::min({lo >> shift, a, z}), std::max({hi >> shift, a, z})};
}
