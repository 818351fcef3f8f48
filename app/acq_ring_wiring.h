// What the acquisition ring's set-up reads of the settings (acquisition/acq_ring_setup.h): the
// channels switched on, the channels the analysis and the displayed functions need although they
// are not shown, the trigger's sources, and the signals' display change bits.
#pragma once

#include "core/signal_set.h"

void InstallAcqRingContracts();

// The installed channels the displayed functions rest on: acquired for them although they may be
// switched off, by the ring (its extra channels) and by the acquisition loop (its sources).
sSignalSet FunctionSourceInputs();
