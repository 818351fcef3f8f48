#include "families/tolvi/tolvi_acq_hw_vars.h"

#include "core/instrument_info.h"

namespace Tolvi {

namespace tolvi_acq_hw_vars {
// Deepest records by memory-controller mode (rows) and channel kind (columns). Mode 2 has no
// kind-1 entry of its own: it answers as mode 1, the deep mode's shallower kind.
constexpr int32_t kModes = 3;
constexpr int32_t kMaxDepths[kModes][2] = {
    {1025000, 1025000}, {32800000, 1048576}, {32800000, 1048576}};
cTolviAcqHwVars::sScaleLimits g_scaleLimits = {1e-11f, 20.0f, 1e-12f};
}  // namespace tolvi_acq_hw_vars

cTolviAcqHwVars::cTolviAcqHwVars() {
  tolvi_acq_hw_vars::g_scaleLimits = {1e-11f, 20.0f, 1e-12f};
  tolvi_acq_hw_vars::g_scaleLimits.min = g_InstrumentInfo.GetTimeResolution();
}

const cTolviAcqHwVars::sScaleLimits& cTolviAcqHwVars::ScaleLimits() {
  return tolvi_acq_hw_vars::g_scaleLimits;
}

int32_t cTolviAcqHwVars::GetMaxMemoryDepth(int32_t flag, int32_t kind, int32_t mode) const {
  using tolvi_acq_hw_vars::kMaxDepths;
  if (flag != 0) return kFlaggedDepth;
  const int32_t row = mode < 0 ? 0 : mode >= tolvi_acq_hw_vars::kModes ? 2 : mode;
  return kMaxDepths[row][kind > 0 ? 1 : 0];
}

bool cTolviAcqHwVars::IsSampleRateAllowed(float rate, int32_t interleaved) const {
  return rate < (interleaved != 0 ? kMaxInterleavedRate : kMaxRate);
}

int32_t cTolviAcqHwVars::MapAcqType(int32_t type, int32_t* out) const {
  if (type >= 0 && type <= kLastAcqType && out) *out = type;
  return 1;
}

int32_t cTolviAcqHwVars::GetAcqTypeCode(int32_t type) const {
  return type >= 1 && type <= kLastAcqType ? type : 0;
}

}  // namespace Tolvi
