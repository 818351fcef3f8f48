// What the remote measurement commands start from: the fixed table of the measurement types their
// keywords select (a command picks the entry by the index of the keyword it parsed), the set of
// sources a measurement may use (GetMeasurementSources), and the mask set that restricts it
// (ResetMeasCmdArgs copies the mask over the allowed set; every remote measurement command starts
// with it).
#pragma once
#include <cstdint>

#include "core/signal_set.h"

constexpr int32_t kRemoteMeasTypeCount = 62;
// The type of remote keyword entry `index`; -1 outside the table.
int32_t RemoteMeasurementType(int32_t index);
// The sources `type` may be measured on, intersected with `mask` (unless `out` is the mask); with
// `displayedOnly` the sources not displayed are left out. mode0 and clockMode are the mode word
// and the ideal clock mode the type is measured with.
void GetMeasurementSources(int32_t type, int32_t mode0, int32_t clockMode, bool displayedOnly,
                           sSignalSet* out, const sSignalSet* mask);
// The allowed-source set and the mask set of the remote measurement commands.
sSignalSet& MeasCmdAllowedSources();
sSignalSet& MeasCmdSourceMask();
void ResetMeasCmdArgs();
