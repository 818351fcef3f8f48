/*
 * Answers depth and channel-mode queries from constant tables; the constructor copies the time
 * resolution once, so later changes to it don't reach an existing object.
 */
#include "families/velmar/velmar_acq_hw_vars.h"

#include "core/instrument_info.h"

namespace Velmar {

namespace {

constexpr int32_t kMaxDepths[2][2] = {{1025000, 1025000}, {32800000, 1048576}};

constexpr int32_t kDepths[cVelmarAcqHwVars::kDepthCount] = {
    1,      2,      4,       8,       16,      32,      64,      128,      256,
    512,    1024,   2048,    4096,    8192,    16384,   32768,   65536,    131072,
    262144, 524288, 1025000, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432};

}  // namespace

cVelmarAcqHwVars::cVelmarAcqHwVars() { timing_.resolution = g_InstrumentInfo.GetTimeResolution(); }

// Any kind but 1 gives 1025000; kind 1 gives 32800000 for mode 0 and 1048576 for mode 2.
int32_t cVelmarAcqHwVars::GetMaxDepth(int32_t /*zero*/, int32_t mode, int32_t kind) {
  return kMaxDepths[kind == 1 ? 1 : 0][mode > 0 ? 1 : 0];
}

int32_t cVelmarAcqHwVars::MapChannelMode(int32_t mode, int32_t* out) const {
  // Outside 0-3 *out keeps its old value, and the result is still 1.
  if (mode >= 0 && mode <= 3 && out) *out = mode;
  return 1;
}

int32_t cVelmarAcqHwVars::GetChannelModeCode(int32_t mode) const {
  return mode >= 1 && mode <= 3 ? mode : 0;
}

const int32_t* cVelmarAcqHwVars::DepthTable() { return kDepths; }

}  // namespace Velmar
