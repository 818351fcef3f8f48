/*
 * Answers how deep a record may be for a channel kind and, when the muxing mode changes, hands
 * each of the two converters its calibration set. Depths come from the base's current deepest
 * memory or from the hardware variables, and the sets from a table indexed by mode.
 */
#include "families/kandor/kandor_muxing_config.h"

#include <algorithm>

#include "families/kandor/kandor_acq_hw_vars.h"

namespace Kandor {

namespace {
constexpr int32_t kConverters = 2;
constexpr int32_t kAnalogKind = 0, kReducedKind = 1;
// The reduced analog depth: kind 0 in mode 1 of the hardware variables.
constexpr int32_t kReducedMode = 1;
// Calibration sets of the two converters in muxing modes 0-4.
constexpr int32_t kModeSets[][kConverters] = {{2, 2}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
constexpr int32_t kModes = static_cast<int32_t>(sizeof kModeSets / sizeof kModeSets[0]);
}  // namespace

cKandorMuxingConfig* gKandorMuxingConfig = nullptr;

bool KandorAdcCalSets(int32_t mode, int32_t sets[2]) {
  // On false the caller's array is left unwritten, so the result must be tested before the sets
  // are used.
  if (mode < 0 || mode >= kModes || !sets) return false;
  sets[0] = kModeSets[mode][0];
  sets[1] = kModeSets[mode][1];
  return true;
}

cKandorMuxingConfig::cKandorMuxingConfig(cKandorAcqSmplRate* rates, cKandorAcqHwVars* vars,
                                         int32_t maxDepth, int32_t depth)
    : cHwMuxingConfig(vars, maxDepth, depth), rates_(rates), kandorVars_(vars) {}

int32_t cKandorMuxingConfig::GetMaxRecordDepth(int32_t full, int32_t kind, int32_t, int32_t) {
  if (kind == kReducedKind) {
    const int64_t reduced =
        kandorVars_ ? kandorVars_->GetMaxMemoryDepth(kAnalogKind, kReducedMode, 0) : 0;
    // The doubling is done in 64 bits and then capped: 1.5e9 paired would be 3e9, which does not
    // fit the 32-bit result, and becomes INT32_MAX.
    return static_cast<int32_t>(std::min<int64_t>(IsPairedActive() ? 2 * reduced : reduced,
                                                  INT32_MAX));
  }
  const int32_t deepest = CurrentMaxDepth();
  return kind == kAnalogKind && !full ? deepest / 2 : deepest;
}

void cKandorMuxingConfig::OnMuxingModeChange(int32_t mode) {
  int32_t sets[kConverters];
  if (!KandorAdcCalSets(mode, sets)) return;
  for (int32_t c = 0; c < kConverters; ++c) ApplyCalSet(c, sets[c]);
}

}  // namespace Kandor
