// The frame calibration header's defaults on the HS families: the block's size and revision byte,
// the calibration software revision and the steps' time estimates the HS families share (the
// calibration manager adds the never-calibrated date and temperature and the current model).
#pragma once
#include <cstdint>

#include "calibration/cal_mgr.h"

namespace Velmar {

sCalHeaderDefaults HsCalHeaderDefaults(int32_t blockBytes, uint8_t rev, const char* swRev);

}  // namespace Velmar
