// The census fill kept for a record measured again unchanged. A stopped instrument's measurement
// queries read one record over and over: a fill asked to keep itself (sMeasScratch::keepFill)
// holds a copy of the codes it counted, and while the census holds that fill alone (its owner
// left it uncleared), a fill of the same codes over the same range at the same shift takes the
// bins as they stand instead of counting every code again.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

// What a fill counted into: the census (as the owner gave it), the source and range, the shift,
// and the special codes its extremes pass over.
struct sCensusFillKey {
  const int32_t* census = nullptr;
  int32_t source = 0, first = 0, count = 0, shift = 0;
  int32_t highClip = 0, lowClip = 0, noValue = 0, highestValid = 0, lowestValid = 0;
  bool operator==(const sCensusFillKey&) const = default;
};
// The results of a kept fill.
struct sKeptCensusFill {
  short heldMinCode = 0, heldMaxCode = 0;  // the extremes of the codes counted
  short minCode = 0, maxCode = 0;          // with the reduced data's refetch
  sBinSpan filled;
};

// Walks longer than this many codes are not kept (the copy would weigh more than it saves).
constexpr int64_t kKeptCensusFillLimit = 1 << 19;

// True when `census` holds a kept fill and nothing else.
bool CensusHoldsKeptFill(const int32_t* census);
// Forgets the kept fill (its owner cleared the census).
void DropKeptCensusFill();
// The kept fill, when the census holds it and it counted exactly these n codes under this key.
bool FindKeptCensusFill(const sCensusFillKey& key, const short* codes, int64_t n,
                        sKeptCensusFill* out);
// Keeps a fill just made into a census that held nothing before it.
void KeepCensusFill(const sCensusFillKey& key, const short* codes, int64_t n,
                    const sKeptCensusFill& fill);
// Sets the bins of the kept fill back to 0 when `census` holds it, and forgets it: another fill
// is about to count into a census its owner left uncleared.
void TakeBackKeptCensusFill(int32_t* census);
