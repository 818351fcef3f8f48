// The calibration framework's contracts: what the calibration runs need of the dialogs, the
// cancel box, the progress bar and a remote device clear (cCalNeighbours), the owner of the
// calibration controls (group 38), and the calibration prompts in the user message table.
#pragma once
#include <cstdint>
#include <string>

void InstallCalibrationContracts();
// Puts the calibration prompts into the message table (the messages' start-up calls it).
void RegisterCalibrationPrompts();
// *CAL?: the "calibrate" control pressed, and its run's result. The query is the remote user's
// deliberate request, as unticking "Cal Memory Protect" and pressing Start is in the dialog: the
// protection is lifted for it (the run puts it back on). False when no run started; `result`:
// 0 passed, 1 failed, 2 refused (the calibration memory is protected), 3 cancelled.
bool RunRemoteCalibration(int32_t* result, std::string* message);
// The acquisition's analog sample-rate object in its calibration state (1: a half-rate model
// reaches its full rate) or back (0), for the calibration runs of the frame and of the probes.
void SetSampleRateCalibrationState(int32_t on);
