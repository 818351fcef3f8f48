// Filtering strategies: the work a channel's filter hands on. A strategy is called with the
// signal, takes what it needs of the raw record (context 2), and rewrites the signal's geometry
// so that the rest of the system sees the filtered record as the signal's current record.
//
// The plain strategies live here: the null strategy (passes the result back), the hardware shift
// strategy (the raw record without its guard points), the no-filter reconstruction strategy and
// the scaling stage of averaged reconstruction. The interpolating ones are in
// math/interp_strategy.h. Strategies are shared by the four channel filters and keep state only
// for one call; they run on the analyzer thread only.
#pragma once
#include <cstdint>

class cScopeSignal;

// Signal flags the filters read and write.
constexpr uint32_t kSigFlagFiltered = 0x100;       // filtered output present
constexpr uint32_t kSigFlagReconstructed = 0x200;  // reconstructed output present
constexpr uint32_t kSigFlagMemory = 0x400;         // acquired through the acquisition memory
constexpr uint32_t kSigFlagNewRawRecord = 0x800;   // a new raw real-time record
// Range flags: the low nine bits hold the interpolation factor and filter kind.
constexpr uint32_t kRangeFlagFactorBits = 0x1FF;
// Change bits: 1 the data changed, 2 scales or units changed, 0x800 the filter changed.
constexpr uint32_t kChangeData = 0x1;
constexpr uint32_t kChangeScales = 0x2;
constexpr uint32_t kChangeFilter = 0x800;
// The empty code of 16-bit records, and the scaling stage's factor.
constexpr int16_t kEmptyCode = 0x7A00;
constexpr int32_t kScalingFactor = 8;

class cFilterStrategy {
 public:
  virtual ~cFilterStrategy() = default;
  virtual void Init() {}
  // Filters the signal's record; returns the result to keep.
  virtual int32_t Filter(cScopeSignal* signal, int32_t argument, int32_t interp, int32_t result) = 0;
};

class cNullFilterStrategy final : public cFilterStrategy {
 public:
  int32_t Filter(cScopeSignal*, int32_t, int32_t, int32_t result) override { return result; }
  static cNullFilterStrategy& Shared();
};

// Keys 0, 1, 4, 5, 7, 8 of a channel filter: a new raw record is shown without its guard points.
class cHwShiftStrategy final : public cFilterStrategy {
 public:
  int32_t Filter(cScopeSignal* signal, int32_t argument, int32_t interp, int32_t result) override;
  static cHwShiftStrategy& Shared();
};

// Keys 0 and 256 of the interpolation strategies: no reconstruction, the raw record stripped.
class cHwReconNoFiltStrategy final : public cFilterStrategy {
 public:
  int32_t Filter(cScopeSignal* signal, int32_t argument, int32_t interp, int32_t result) override;
};

// The raw record of context 2 shown in the current context without the pad points at each end;
// no samples move (the main record starts pad points into the raw buffer).
void StripGuardPoints(cScopeSignal& signal);
// Makes the current context show the raw record's geometry and vertical scale (and copies them
// to the last-filtered context), the main record being the raw buffer again.
void ShowRawGeometry(cScopeSignal& signal);

// The scaling stage of averaged reconstruction: each input v becomes v x 8 (saturated to the
// valid sample range; special codes from 0x7A00 up copied unchanged) followed by `holes` empty
// codes. Writes at most `capacity` values; returns the number written.
int64_t ScaleWithHoles(const int16_t* in, int64_t count, int32_t holes, int16_t* out, int64_t capacity);
