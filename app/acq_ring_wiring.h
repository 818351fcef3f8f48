// What the acquisition ring's set-up reads of the settings (acquisition/acq_ring_setup.h): the
// channels switched on, the channels the analysis and the displayed functions need although they
// are not shown, the trigger's sources, and the signals' display change bits.
#pragma once

void InstallAcqRingContracts();
