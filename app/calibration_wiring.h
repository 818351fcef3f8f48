// The calibration framework's contracts: what the calibration runs need of the dialogs, the
// cancel box, the progress bar and a remote device clear (cCalNeighbours), the owner of the
// calibration controls (group 38), and the calibration prompts in the user message table.
#pragma once

void InstallCalibrationContracts();
// Puts the calibration prompts into the message table (the messages' start-up calls it).
void RegisterCalibrationPrompts();
