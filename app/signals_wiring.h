// The signals' contracts as the application wires them: the waveform display makes the signals'
// displays, the acquisition hands out the board family's data strategies and takes the stop
// requests of long analyses, and the control database answers the control values the signals
// read.
#pragma once

// Installs those answers into the signals' contracts (start-up, before the system threads run).
void InstallSignalContracts();
