// The frame calibration header's defaults on the HS families: the block's size and revision byte,
// the calibration software revision, the never-calibrated date and temperature, the steps' time
// estimates and the current model.
#pragma once
#include <cstdint>

#include "calibration/frame_cal_header.h"

namespace Velmar {

void SetHsCalHeaderDefaults(sFrameCalHeader& h, int32_t blockBytes, uint8_t rev,
                            const char* swRev);

}  // namespace Velmar
