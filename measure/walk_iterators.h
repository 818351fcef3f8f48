// Three small iterators that other measurements build on the stack:
//  - the pattern qualifier checks that a signal follows a bit pattern, bit period by bit period
//    (the trigger qualifier's pattern search);
//  - the wave builder writes a fitted sine into a buffer as 16-bit codes (the fitted waveform of
//    the effective-bits measurement);
//  - the completion iterator counts the filled points of a record, its longest gap and the lowest
//    per-point acquisition count (the code census and record completion).
#pragma once
#include <cstdint>

#include "measure/meas_iterators.h"

// The codes the wave builder writes above the highest and below the lowest valid code.
constexpr int16_t kWaveHighClipCode = 0x7E00;
constexpr int16_t kWaveLowClipCode = 0x7C00;
constexpr float kWaveHighestValid = 30720.0f;
constexpr float kWaveLowestValid = -32736.0f;

// The pattern a qualifier search asks for: mode 0 compares with one threshold (L1-L3 the upper,
// middle and lower level), any other mode takes L1-L3 for the rising and L4-L6 for the falling
// levels; bits[i] 0 low, positive high, negative low in level mode; t0 the time of bit 0's start
// and T the bit period (seconds).
struct sPatternRequest {
  int32_t mode = 0;
  float levels[6] = {};
  const int32_t* bits = nullptr;
  double t0 = 0.0;
  double period = 0.0;
};

class cQualifyPatternIter16 final : public cMeasIter<short> {
 public:
  // The window covers every bit period from t0: (bitCount + 1) periods and two points.
  cQualifyPatternIter16(cScopeSignal* signal, double t0, double period, int32_t bitCount);
  ~cQualifyPatternIter16() override = default;
  // 1 when the signal follows the whole pattern, 0 at the first bit that fails (and for a request
  // that does not fit the iterator: no bits, another bit count, no usable scale or period). The
  // edge tables and the pass's threshold codes are left as the last bit set them.
  int32_t Match(const sPatternRequest& request);

  int32_t bitCount;
};

class cMakeWaveIter16 final : public cMeasIter<short> {
 public:
  // Writes into `destination` (count codes); omega in radians a point, the amplitudes and the
  // offset in codes.
  cMakeWaveIter16(int16_t* destination, int32_t count, float omega, float cosAmp, float sinAmp,
                  float offset);
  ~cMakeWaveIter16() override = default;
  // Code i: sin(i omega) sinAmp + cos(i omega) cosAmp + offset in single precision, truncated;
  // the high-clip code above the highest valid code, the low-clip code below the lowest.
  void Fill();
  static int16_t CodeOf(float v);

  float omega, cosAmp, sinAmp, offset;

 private:
  int16_t* destination_;
};

class cComplEnsIter16 final : public cMeasIter<short> {
 public:
  // The window first..first + count - 1 of the signal's record (every point), with its per-point
  // acquisition counts; the caller owns the four counters (any may be null when the walk it
  // runs does not write it). Without `samples` only the per-point counts are read (the walks
  // over the counts need no samples fetched).
  cComplEnsIter16(cScopeSignal* signal, int32_t first, int32_t count, int32_t* runLength,
                  int32_t* maxRun, int32_t* otherCount, uint32_t* minCount, bool samples = true);
  ~cComplEnsIter16() override = default;

  // Empty points (the no-value code; the valid bit 0 of digital points) extend the current gap,
  // filled points end it and count in otherCount. *inGap carries the gap from the window before
  // and is 1 afterwards when the window ended inside a gap.
  void CountGaps(int32_t* inGap);
  // Per-point counts below the signal's target extend the run of unfinished points, the others end
  // it and count; minCount becomes the smallest count. *inRun carries the run as above.
  void CountTargetReached(int32_t* inRun);
  // Over n points, the samples at k * stepA / 65536 and the second record `other` at
  // k * stepB / 65536 (16.16 fixed point, two records of different lengths): a point filled in
  // both counts and ends the gap, any other extends it.
  void CountPairGaps(const int16_t* other, int32_t otherCount, int32_t n, uint32_t stepA,
                     uint32_t stepB);
  bool HasEmptyPoint() const;
  void MinimumCount();

  // The per-point counts of the window's first point (null without them) and how many there are.
  const uint16_t* counts = nullptr;
  int32_t countsAvailable = 0;
  int32_t* runLength;
  int32_t* maxRun;
  int32_t* otherCount;
  uint32_t* minCount;

 private:
  bool Empty(int32_t k) const;
  void Extend();
  void Close();
  bool digital_ = false;
  int32_t target_ = 1;
  int32_t points_ = 0;
  // Counters of their own for the walks the caller passed none for.
  int32_t ownRun_ = 0, ownMax_ = 0, ownOther_ = 0;
  uint32_t ownMin_ = 0;
};
