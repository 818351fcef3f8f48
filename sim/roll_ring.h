// The memory controllers in roll mode (the roll option, bit 0x80 of the write-segment register
// 294), on every board: a run takes no trigger; each running controller writes on into its ring,
// one stored sample per its sample interval from the run's start, until it is stopped. Its end-address
// registers give the address it wrote last, and every address holds the newest sample written
// there, so a ring shorter than the time the run has taken holds the last ring's worth of samples.
// The run reports its record complete once the pre-trigger samples are in: the roll passes then
// follow the moving write address.
#pragma once
#include <cstdint>

#include "sim/sim_acquisition.h"

namespace sim {

// The roll option of the write-segment register.
constexpr uint32_t kRollOption = 0x80;

// The ring of a rolling controller as it stands `sinceStartNs` after the run's start (its sample
// clock started then): a segment whose trigger address is the run's first sample, address 0, and
// whose post-trigger samples are all written since, so that an address's sample index counts from
// the run's start.
cSimAcquisition::sSegment RollingSegment(const cSimAcquisition::sChipLink& chip,
                                         uint64_t acquisition, uint64_t runStartNs,
                                         uint64_t sinceStartNs);

}  // namespace sim
