// The converters' calibration data of a Tolvi channel record: its defaults at 20 GSa/s (the
// channel's own chip) and at 40 GSa/s (the interleaved pair, 160 slices), with the values the
// Velmar converters take too, and the absolute time delay's two register fields.
#pragma once
#include <cstdint>

#include "families/tolvi/tolvi_cal_block.h"

namespace Tolvi {

// The absolute time delay every chip starts from (no skew between the two halves of a pair).
constexpr int32_t kTolviMidTimeDelay = 127;
constexpr int32_t kTolviMaxTimeDelay = 254;

// The 20 GSa/s part (is40 0) or the 40 GSa/s part (is40 1) of a channel to its defaults; with
// `withFrontEnd` and no stored block loaded, the peaking, thermal tail and termination adjust of
// the chip's inputs too. Answers 0 (20 GSa/s) or the time delays' value (127).
int32_t SetTolviAdcDefaults(sTolviChannelCal& cal, int32_t is40, int32_t withFrontEnd,
                            int32_t calLoaded);
// A delay d (0-254) as the chip's two fields: below 128 (127 - d, 0), from 128 (0, d - 127);
// false (fields untouched) outside 0-254.
bool SplitTimeDelay(int32_t d, int32_t* early, int32_t* late);

}  // namespace Tolvi
