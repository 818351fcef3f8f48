// What the run controls and the settings ask of the acquisition engine, and what the engine asks
// of the settings: the cycle function the Run and Single actions choose, the find-first-trigger
// restart, the ring built from the channels in use and marked again, the digitize cycle around an
// on-demand pass, the analyzer reset of a resume, and the controls the engine reads. The
// application installs them once, at start-up, before any system thread runs.
#pragma once

#include <cstdint>

void InstallAcquisitionContracts();

// The digitize cycle becomes the acquisition thread's cycle function (1), and the one it replaced
// comes back (0).
void InstallDigitizeCycle(int32_t on);
