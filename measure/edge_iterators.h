// Edge iterators: small searches that a measurement creates on its stack, runs once and reads out.
// An edge is a complete transition through the lower, middle and upper thresholds. Each threshold
// is a pair of codes, rounded up (Hi) and down (Lo); crossing upward means reaching a code at or
// above Hi, falling back means reaching one at or below Lo, and the gap between them is the
// hysteresis that keeps noise from making edges. The analog iterators take the thresholds of the
// pass state (g_MeasPassState.codes); digital data use the bits' own levels (0 low, 1 high).
//
// Positions: the searches walk the fetched buffer; Run hands back record indexes. Crossings are
// whole positions (the first sample that passed a threshold); refining them between samples is
// the callers' business.
//
// When the record may hold special codes (no census yet, or one found: clip and no-value codes)
// the checked search runs: codes at or above the first special code are passed over, except that
// the high-clip code counts as high and the low-clip code as low, which sets status 1.
#pragma once
#include <cstdint>

#include "measure/meas_iterators.h"

// The crossings of one edge, stored by level (on a falling edge upperPos comes first in time).
// refinedMask bits 0, 1, 2: lower, middle, upper position refined by interpolation.
struct sEdgeCrossings {
  double lowerPos = 0.0;
  double middlePos = 0.0;
  double upperPos = 0.0;
  int32_t refinedMask = 0;
};

// Edge directions of the iterators.
constexpr int32_t kEdgeDirNone = 0;
constexpr int32_t kEdgeDirEither = 1;
constexpr int32_t kEdgeDirRising = 2;
constexpr int32_t kEdgeDirFalling = 3;

// Iterator statuses.
constexpr int32_t kEdgeFound = 0;
constexpr int32_t kEdgeSpecialCodes = 1;  // a clipped or invalid code took part
constexpr int32_t kEdgeNotFound = 4;

// The threshold mode that takes the pass state's thresholds; any other mode is digital.
constexpr int32_t kAnalogThresholds = -1;

class cEdgeIter16 : public cMeasIter<short> {
 public:
  cEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first, int32_t count,
              int32_t fetchMode, int32_t thresholdMode);
  ~cEdgeIter16() override = default;

  // Runs the checked search when the data may hold special codes, else the fast one; after a
  // successful search `pos` is a record index.
  virtual bool Run();
  virtual bool NextEdge(int32_t /*wanted*/, int32_t /*move*/) { return false; }
  virtual bool PrevEdge() { return false; }
  virtual bool SearchChecked() = 0;
  virtual bool SearchFast() = 0;

  int16_t lowerHi = 0, lowerLo = 0, upperHi = 0, upperLo = 0, middleHi = 0, middleLo = 0;
  int32_t invalidCode = 0;  // the first special code
  sEdgeCrossings edge;
  int32_t status = kEdgeNotFound;
  int32_t pos = 0;
  int32_t endPos = 1;
  int32_t direction = kEdgeDirNone;
  int32_t pairOffset = 0;  // which member of a min/max pair is walked

 protected:
  // True when the record may hold special codes.
  bool MayHoldSpecialCodes() const;
  // Buffer position p as a record index.
  int32_t MapToRecordIndex(int32_t p) const { return DescIndexToRecordIndex(p, 0); }
  double MapPosition(double p) const { return MapToRecordIndex(static_cast<int32_t>(p)); }
  short At(int32_t p) const { return data_[static_cast<int64_t>(p) * stride_ + pairOffset]; }
  int32_t LastPosition() const { return data_ != nullptr ? count_ - 1 : -1; }

  bool digital_ = false;  // the bits' own thresholds
};

class cDigitalEdgeIter16 : public cEdgeIter16 {
 public:
  cDigitalEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                     int32_t count, int32_t fetchMode, int32_t bitMask)
      : cEdgeIter16(signal, desc, first, count, fetchMode, bitMask) {}
  ~cDigitalEdgeIter16() override = default;

 protected:
  // From sample p: the first sample whose bit differs from p's. Returns 2 (0 to 1) or 3 (1 to 0)
  // with p at the last sample before the change; 0 with p at the last sample when none.
  int32_t NextBitChange(int32_t& p) const;
};

class cAnalogRiseFallEdgeIter16 : public cEdgeIter16 {
 public:
  // The search reads every point (fetch mode 1), whatever `fullResolution` asks: a reduced fetch
  // keeps one sample of each reduced point, so it misses the edges of cycles shorter than a point
  // and places the others anywhere within one. skipCount: edges of the searched direction passed
  // before the wanted one; step: positions advanced per step.
  cAnalogRiseFallEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                            int32_t count, bool fullResolution, int32_t skipCount, int32_t step,
                            const sEdgeCrossings* seed);
  ~cAnalogRiseFallEdgeIter16() override = default;
  // As the base, and the three crossings become record indexes.
  bool Run() override;

  int32_t skipCount = 0;
  int32_t step = 1;

 protected:
  // The search of either direction: a falling edge is a rising one with the levels' sides and the
  // crossings' order exchanged.
  template <bool kChecked, bool kRising>
  bool Search();
};

class cAnalogRiseEdgeIter16 : public cAnalogRiseFallEdgeIter16 {
 public:
  using cAnalogRiseFallEdgeIter16::cAnalogRiseFallEdgeIter16;
  bool SearchChecked() override;
  bool SearchFast() override;
};

class cAnalogFallEdgeIter16 : public cAnalogRiseFallEdgeIter16 {
 public:
  using cAnalogRiseFallEdgeIter16::cAnalogRiseFallEdgeIter16;
  bool SearchChecked() override;
  bool SearchFast() override;
};

class cDigitalRiseFallEdgeIter16 : public cDigitalEdgeIter16 {
 public:
  cDigitalRiseFallEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                             int32_t count, const sEdgeCrossings* seed, int32_t bitMask);
  ~cDigitalRiseFallEdgeIter16() override = default;
  // The three positions become record indexes whether an edge was found or not.
  bool Run() override;
  bool SearchChecked() override { return Search(); }
  bool SearchFast() override { return Search(); }

 private:
  bool Search();
};

class cDigitalRiseEdgeIter16 : public cDigitalRiseFallEdgeIter16 {
 public:
  cDigitalRiseEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                         int32_t count, const sEdgeCrossings* seed, int32_t bitMask)
      : cDigitalRiseFallEdgeIter16(signal, desc, first, count, seed, bitMask) {
    direction = kEdgeDirRising;
  }
};

class cDigitalFallEdgeIter16 : public cDigitalRiseFallEdgeIter16 {
 public:
  cDigitalFallEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                         int32_t count, const sEdgeCrossings* seed, int32_t bitMask)
      : cDigitalRiseFallEdgeIter16(signal, desc, first, count, seed, bitMask) {
    direction = kEdgeDirFalling;
  }
};

// The first excursion of the window beyond a threshold: below the lower one gives direction 2
// (the next edge rises), above the upper one 3; 0 when the whole window lies between them.
class cAnalogFirstEdgeIter16 : public cEdgeIter16 {
 public:
  cAnalogFirstEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                         int32_t count, int32_t fetchMode);
  ~cAnalogFirstEdgeIter16() override = default;
  bool SearchChecked() override;
  bool SearchFast() override;

 private:
  template <bool kChecked>
  bool Search();
  // With min/max pairs: walk the one member that spans the thresholds, or fetch single samples.
  void ChoosePairMember();
};

// The first bit change of the window: `direction` is the change, `pos` the last sample of the
// old level.
class cDigitalFirstEdgeIter16 : public cDigitalEdgeIter16 {
 public:
  cDigitalFirstEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                          int32_t count, int32_t bitMask)
      : cDigitalEdgeIter16(signal, desc, first, count, kMeasFetchPairs, bitMask) {}
  ~cDigitalFirstEdgeIter16() override = default;
  bool SearchChecked() override { return Search(); }
  bool SearchFast() override { return Search(); }

 private:
  bool Search();
};

// ---- nearest-edge search ----

// The direction whose edges NextEdge and PrevEdge count (0, 2 or 3).
inline int32_t g_CountedEdgeDirection = 0;

// The edge nearest a position of a window, its direction, its extent and its three crossings, and
// stepping to the next or previous edge. An edge starts at the last sample at or below lowerLo
// before a rise to upperHi (rising), or the last sample at or above upperHi before a fall to
// lowerLo (falling).
class cNearestEdgeIter16 : public cEdgeIter16 {
 public:
  // The window is record indexes first..last (empty when `center` lies outside it); direction 1
  // either, 2 rising, 3 falling.
  cNearestEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                     int32_t center, int32_t last, int32_t wantedDirection, int32_t thresholdMode);
  ~cNearestEdgeIter16() override = default;

  // The nearest edge: true with `pos` and `endPos` the record indexes one sample before its start
  // and one after its end, `direction` its direction; false with pos -1 and direction 0.
  bool Run() override;
  // wanted 0: the direction opposite the current one; 1 any; 2 or 3. move 0 only tells whether
  // there is one; move 1 makes it current.
  bool NextEdge(int32_t wanted, int32_t move) override;
  bool PrevEdge() override;
  bool SearchChecked() override { return SearchFast(); }
  bool SearchFast() override;

  // The crossings of the current edge as record indexes (no edge: MiddleCrossing gives pos).
  double LowerCrossing() const;
  double MiddleCrossing() const;
  double UpperCrossing() const;

  int32_t edgeCount = 0;
  int32_t spanFirst = 0;
  int32_t spanLast = 0;

 protected:
  virtual bool IsAtOrBelow(int32_t i, int32_t level) const = 0;
  virtual bool IsAtOrAbove(int32_t i, int32_t level) const = 0;
  void SetEdgeSpan(int32_t first, int32_t last, int32_t edgeDirection);

  int32_t FirstAtOrAbove(int32_t a, int32_t level) const;
  int32_t FirstAtOrBelow(int32_t a, int32_t level) const;
  int32_t LastAtOrAbove(int32_t n, int32_t level) const;
  int32_t LastAtOrBelow(int32_t n, int32_t level) const;
  int32_t ForwardEdge(int32_t& p) const;
  int32_t BackwardEdge(int32_t& p) const;
  int32_t ForwardEdgeOfDirection(int32_t& p, int32_t wanted) const;
  int32_t BackwardEdgeOfDirection(int32_t& p, int32_t wanted) const;
  // The end of an edge that starts at c.
  int32_t EdgeEnd(int32_t c, int32_t edgeDirection) const;
  // Makes the edge at c current (no edge: the span c, c + 1 and direction 0).
  void TakeEdge(int32_t c, int32_t edgeDirection);
};

class cAnalogNearestEdgeIter16 : public cNearestEdgeIter16 {
 public:
  cAnalogNearestEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                           int32_t center, int32_t last, int32_t wantedDirection)
      : cNearestEdgeIter16(signal, desc, first, center, last, wantedDirection, kAnalogThresholds) {}

 protected:
  bool IsAtOrBelow(int32_t i, int32_t level) const override {
    const short v = At(i);
    return v <= level && v < invalidCode;
  }
  bool IsAtOrAbove(int32_t i, int32_t level) const override {
    const short v = At(i);
    return v >= level && v < invalidCode;
  }
};

class cDigitalNearestEdgeIter16 : public cNearestEdgeIter16 {
 public:
  cDigitalNearestEdgeIter16(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                            int32_t center, int32_t last, int32_t wantedDirection, int32_t bitMask)
      : cNearestEdgeIter16(signal, desc, first, center, last, wantedDirection, bitMask) {}

 protected:
  bool IsAtOrBelow(int32_t i, int32_t level) const override { return BitAt(i) <= level; }
  bool IsAtOrAbove(int32_t i, int32_t level) const override { return BitAt(i) >= level; }
};
