/*
 * Turns the shared mask counters into the status and value of one measurement. The instance's type
 * selects a case; both outputs are zeroed first, so a case writes only what it has, and a null
 * instance or unlisted type reports 0 and 0. The region totals go through two helpers that ignore
 * undefined regions.
 */
#include "measure/mask_test_counts.h"

#include "measure/meas_instances.h"

namespace {

constexpr int32_t kTypeWaveforms = 81;
constexpr int32_t kTypeFailedWaveforms = 82;
constexpr int32_t kTypeSamples = 83;
constexpr int32_t kTypeSampleHits = 84;
constexpr int32_t kTypeFirstPolygon = 85;
// 85 + 8 - 1 = 92, one type for each region.
constexpr int32_t kTypeLastPolygon = kTypeFirstPolygon + kMaskRegionCount - 1;
constexpr int32_t kTypePercent = 101;
constexpr int32_t kTypeTotalHits = 102;
constexpr int32_t kTypeRegionDifference = 103;
constexpr int32_t kTypeRegionHits = 104;
constexpr int32_t kTypePulses = 168;
constexpr int32_t kTypeFailedPulses = 169;
constexpr int32_t kStatusRegionDisabled = 4;

// 4 when a defined region is not enabled, else 0.
int32_t RegionStatus(const sMaskTestCounts& c) {
  for (int32_t r = 0; r < kMaskRegionCount; ++r)
    if (c.regionDefined[r] && !c.regionEnabled[r]) return kStatusRegionDisabled;
  return 0;
}

// A defined region counts even while disabled; RegionStatus then reports 4, the lowest status at
// which CallMeasCompute replaces the value with 0.
void SumDefined(const sMaskTestCounts& c, double* hits, double* totals) {
  *hits = *totals = 0.0;
  for (int32_t r = 0; r < kMaskRegionCount; ++r)
    if (c.regionDefined[r]) {
      *hits += c.regionHits[r];
      *totals += c.regionTotals[r];
    }
}

}  // namespace

int32_t ComputeMaskTestCount(sMeasInstance* instance, int32_t* status, double* value, uint32_t) {
  const sMaskTestCounts& c = MaskTestCounts;
  *status = 0;
  *value = 0.0;
  const int32_t type = instance != nullptr ? instance->type : 0;
  double hits = 0.0, totals = 0.0;
  switch (type) {
    case kTypeWaveforms:
      *status = c.countStatus1;
      *value = c.waveformCount;
      break;
    case kTypeFailedWaveforms:
      *status = c.countStatus2;
      *value = c.failedWaveformCount;
      break;
    case kTypeSamples:
      *status = c.countStatus1;
      *value = c.sampleCount;
      break;
    case kTypeSampleHits:
    case kTypeTotalHits:
      *status = c.countStatus1;
      *value = c.hitCount;
      break;
    case kTypePercent:
      *value = c.percentValue;
      break;
    case kTypeRegionDifference:
      // The absolute difference, so the order does not matter: 30 hits against totals of 50 give
      // 20.
      SumDefined(c, &hits, &totals);
      *status = RegionStatus(c);
      *value = hits > totals ? hits - totals : totals - hits;
      break;
    case kTypeRegionHits:
      SumDefined(c, &hits, &totals);
      *status = RegionStatus(c);
      *value = hits;
      break;
    case kTypePulses:
      *status = c.countStatus1;
      *value = c.pulseCount;
      break;
    case kTypeFailedPulses:
      *status = c.countStatus3;
      *value = c.failedPulseCount;
      break;
    default:
      if (type >= kTypeFirstPolygon && type <= kTypeLastPolygon) {
        // Type 87 reads region index 2. Unavailable counts take precedence over a disabled region,
        // and either status makes CallMeasCompute discard the hits stored below.
        const int32_t r = type - kTypeFirstPolygon;
        *status = c.countsUnavailable != 0 ? kMeasCountsUnavailable
                  : !c.regionEnabled[r]    ? kStatusRegionDisabled
                                           : 0;
        *value = c.regionHits[r];
      }
      break;  // the placeholders: 0 and 0
  }
  return 0;
}
