// The walks over 32-bit data (histogram bins and other 32-bit records) and the 16-bit code
// histogram. The histogram walks are members of the summing family (cQSummingIter<int>): they run
// through its one Run, which picks the walk (every bin of a clean record, else the valid bins,
// noting clip codes when checked) and then asks CheckEmpty; only the median walk can fail there.
// The search walks find the first and last occupied bin and the first or last element that
// differs from a key.
//
// All are built on the stack over a window [first, first + count - 1] of record indexes, run once
// and read out. Bins at or above the format's no-value code are not data (empty bins, clips).
#pragma once
#include <cstdint>

#include "measure/meas_iterators.h"
#include "measure/statistic_kernels.h"

// A histogram walk: Add sees every counted bin with its index in the window; the valid walks skip
// special bins but still step the index. Add answers false to stop the walk.
class cHistWalkIter32 : public cQSummingIter<int> {
 public:
  using cQSummingIter<int>::cQSummingIter;
  ~cHistWalkIter32() override = default;
  void SumAll() override { Walk(0); }
  void SumValid() override {
    validCount = 0;
    Walk(1);
  }
  void SumValidClips() override {
    validCount = 0;
    Walk(2);
  }
  bool CheckEmpty() override { return false; }

 protected:
  virtual bool Add(int32_t count, int32_t index) = 0;

 private:
  void Walk(int32_t mode);
};

// Total hits of the window.
class cHistQSumIter32 final : public cHistWalkIter32 {
 public:
  using cHistWalkIter32::cHistWalkIter32;

 protected:
  bool Add(int32_t count, int32_t) override;
};

// Sum of count x position / total hits: the mean of the histogrammed quantity.
class cHistMeanIter32 final : public cHistWalkIter32 {
 public:
  cHistMeanIter32(cScopeSignal* signal, int32_t first, int32_t count, double totalHits);
  double x = 0.0;
  double dx = 0.0;

 protected:
  bool Add(int32_t count, int32_t) override;
};

// Sum of (position - mean)^2 x count / total hits: the population variance.
class cHistStdDevIter32 final : public cHistWalkIter32 {
 public:
  cHistStdDevIter32(cScopeSignal* signal, int32_t first, int32_t count, double mean,
                    double totalHits);
  double x = 0.0;
  double dx = 0.0;
  double total = 0.0;

 protected:
  bool Add(int32_t count, int32_t) override;
};

// Adds counts until half the total hits is reached; `remaining` is then count - index, so the
// median bin is first + count - remaining. Fails (CheckEmpty) when half was never reached.
class cHistMedianQSumIter32 final : public cHistWalkIter32 {
 public:
  cHistMedianQSumIter32(cScopeSignal* signal, int32_t first, int32_t count, double totalHits);
  bool CheckEmpty() override { return remaining == 0; }
  double half = 0.0;
  int32_t remaining = 0;

 protected:
  bool Add(int32_t count, int32_t index) override;
};

// The largest counted bin.
class cHistPeakIter32 final : public cHistWalkIter32 {
 public:
  using cHistWalkIter32::cHistWalkIter32;
  int32_t maxCount = 0;

 protected:
  bool Add(int32_t count, int32_t) override;
};

// The first and last occupied bin of the window (above 0 and not the no-value code), as offsets
// from the window's first bin.
class cHistRangeIter32 final : public cMeasIter<int> {
 public:
  cHistRangeIter32(cScopeSignal* signal, int32_t first, int32_t count)
      : cMeasIter<int>(signal, nullptr, first, count, kMeasFetchReduced, -1, 1, 1) {}
  // True when an occupied bin exists (firstBin set).
  bool FindFirst();
  // True when an occupied bin exists (lastBin set, found 1).
  bool FindLast();
  int32_t firstBin = 0;
  int32_t lastBin = 0;
  int32_t found = 0;
};

// The first element from the start that differs from the key; foundPos is its record index.
class cMinFindIter32 final : public cMeasIter<int> {
 public:
  cMinFindIter32(cScopeSignal* signal, int32_t first, int32_t count)
      : cMeasIter<int>(signal, nullptr, first, count, kMeasFetchPairs, -1, 1, 1) {}
  bool Run(int32_t key);
  int32_t foundPos = 0;
};

// The last element from the end that differs from the key; foundPos is its element position in
// the window (the caller adds the window's first index).
class cMaxFindIter32 final : public cMeasIter<int> {
 public:
  cMaxFindIter32(cScopeSignal* signal, int32_t first, int32_t count)
      : cMeasIter<int>(signal, nullptr, first, count, kMeasFetchPairs, -1, 1, 1) {}
  bool Run(int32_t key);
  int32_t foundPos = 0;
};

// The code histogram of a 16-bit window (the min/max pairs of reduced data): every `step`-th code
// counts once in bins[code >> shift]; then the bins of the window's smallest and largest code
// (shifted the same way) count once more each. `bins` is addressed by the signed shifted code,
// so it points at the counter of code 0 inside a larger array. Walk answers the bins it added to,
// so that an owner can clear just those.
class cMinMaxHistIter16 final : public cMeasIter<short> {
 public:
  cMinMaxHistIter16(cScopeSignal* signal, int32_t first, int32_t count, int32_t step, int32_t* bins)
      : cMeasIter<short>(signal, nullptr, first, count, kMeasFetchPairs, -1, 1, 1),
        step(step < 1 ? 1 : step),
        bins(bins) {}
  sBinSpan Walk(int32_t shift, int32_t smallest, int32_t largest);
  // The codes the walk reads (every one of the data held, pairs counting two).
  int64_t CodesToWalk() const {
    return data_ != nullptr && count_ > 0 ? static_cast<int64_t>(count_) * stride_ : 0;
  }
  int32_t step;
  int32_t* bins;
};
