// What the common commands need above the remote interface: the self test and the calibration
// they start, the dialogs they close, the option designations and the beeper.
#pragma once

void InstallRemoteSupportNeighbours();
