// The Ostrel cal block: what the calibration steps find for one chip (or for two chips
// interleaved into one 160-slice channel), stored with the family's frame calibration data. The
// layouts are fixed by the stored files (little-endian, packed); every offset is checked below.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kOstrelCalSlices = 80;
constexpr int32_t kOstrelPairSlices = 2 * kOstrelCalSlices;
constexpr int32_t kOstrelRawBits = 12;
constexpr int32_t kOstrelGainGroups = 4;
constexpr int32_t kOstrelMajorVerniers = kOstrelCalSlices / 4;

#pragma pack(push, 1)

// One slice's pipeline weights: raw bits 0-11, then the offset.
struct sOstrelRadixRecord {
  float weight[kOstrelRawBits];
  float offset;
};

struct sOstrelCalBlock {
  int32_t groupGainDac[kOstrelGainGroups];  // 0-31
  int32_t chipGainDac;
  int32_t sliceDac[kOstrelCalSlices][2];  // gain 0-32, offset 0-16
  int32_t twelveBitMode;                  // 1 while the pipeline steps capture raw patterns
  sOstrelRadixRecord radix[kOstrelCalSlices];
  int32_t majorVernier[kOstrelMajorVerniers];  // -32..31
  int32_t minorVernier[kOstrelCalSlices];      // -32..31
  int32_t peakingDacA;
  int32_t peakingDacB;
};

struct sOstrelPairCalBlock {
  int32_t groupGainDac[2 * kOstrelGainGroups];
  int32_t chipGainDac[2];
  int32_t sliceDac[kOstrelPairSlices][2];
  int32_t twelveBitMode;
  sOstrelRadixRecord radix[kOstrelPairSlices];
  int32_t majorVernier[2 * kOstrelMajorVerniers];
  int32_t minorVernier[kOstrelPairSlices];
  int32_t chipTimeDac[2];        // inter-chip delay, centre 127
  int32_t secondPassTimeDac[2];  // the alignment at -25 ps
};

#pragma pack(pop)

static_assert(sizeof(sOstrelRadixRecord) == 52);
static_assert(offsetof(sOstrelCalBlock, chipGainDac) == 16);
static_assert(offsetof(sOstrelCalBlock, sliceDac) == 20);
static_assert(offsetof(sOstrelCalBlock, twelveBitMode) == 660);
static_assert(offsetof(sOstrelCalBlock, radix) == 664);
static_assert(offsetof(sOstrelCalBlock, majorVernier) == 4824);
static_assert(offsetof(sOstrelCalBlock, minorVernier) == 4904);
static_assert(offsetof(sOstrelCalBlock, peakingDacA) == 5224);
static_assert(offsetof(sOstrelCalBlock, peakingDacB) == 5228);
static_assert(sizeof(sOstrelCalBlock) == 5232);
static_assert(offsetof(sOstrelPairCalBlock, chipGainDac) == 32);
static_assert(offsetof(sOstrelPairCalBlock, sliceDac) == 40);
static_assert(offsetof(sOstrelPairCalBlock, twelveBitMode) == 1320);
static_assert(offsetof(sOstrelPairCalBlock, radix) == 1324);
static_assert(offsetof(sOstrelPairCalBlock, majorVernier) == 9644);
static_assert(offsetof(sOstrelPairCalBlock, minorVernier) == 9804);
static_assert(offsetof(sOstrelPairCalBlock, chipTimeDac) == 10444);
static_assert(offsetof(sOstrelPairCalBlock, secondPassTimeDac) == 10452);

// The default radix record of every slice (weights grow by about 1.6 per bit).
inline constexpr sOstrelRadixRecord kOstrelDefaultRadix = {
    {2.7777f, 6.181f, 11.033f, 17.8356f, 28.6621f, 45.856f, 73.381f, 117.2608f, 187.49336f,
     300.023f, 480.013f, 767.987f},
    1027.86206f};

// The coefficient the chip is loaded with for pipeline group g (0-3) and the group's 3-bit code j
// (0-7) of a slice's radix record: the weights of the code's set bits, plus the slice offset in
// the first group from the third on whose weights and offset stay below 2048; rounded by adding
// 0.499 and truncating (0 for a negative sum or a group outside 0-3).
uint32_t OstrelRadixCoefficient(const float* weights, float offset, int32_t g, int32_t j);
inline uint32_t OstrelRadixCoefficient(const sOstrelRadixRecord& r, int32_t g, int32_t j) {
  return OstrelRadixCoefficient(r.weight, r.offset, g, j);
}
