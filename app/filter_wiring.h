// The waveform filters' view of the instrument: the acquisition interface's rate classes and
// memory limit, the run state, the memory controller's reconstruction blocks and the x window,
// and the reconstruction the hardware data strategy asks of a channel's record.
#pragma once
#include <cstdint>

#include "signals/hw_data_chips.h"

void InstallFilterContracts();
// What the hardware data strategy needs to read a reconstructed channel record: filtered while
// the channel's filter reconstructed its record, with the main reconstruction filter's taps and
// delay and the record's interpolation factor.
sHwReconstruction ChannelReconstruction(int32_t signalId);
// The n raw words interpolated by the factor into the channel's reconstruction buffer (reused
// from record to record); null when there is no reconstruction filter or nothing came out.
const int16_t* ReconstructChannel(int32_t signalId, const int16_t* in, int32_t n, int32_t interpolation);
