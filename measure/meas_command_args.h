// What the remote measurement commands start from besides the keyword table
// (measure/meas_keyword_types.h): the set of sources a measurement may use
// (GetMeasurementSources), and the mask set that restricts it (ResetMeasCmdArgs copies the mask
// over the allowed set; every remote measurement command starts with it).
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// The sources `type` may be measured on, intersected with `mask` (unless `out` is the mask); with
// `displayedOnly` the sources not displayed are left out. mode0 and clockMode are the mode word
// and the ideal clock mode the type is measured with.
void GetMeasurementSources(int32_t type, int32_t mode0, int32_t clockMode, bool displayedOnly,
                           sSignalSet* out, const sSignalSet* mask);
// The allowed-source set and the mask set of the remote measurement commands.
sSignalSet& MeasCmdAllowedSources();
sSignalSet& MeasCmdSourceMask();
void ResetMeasCmdArgs();
