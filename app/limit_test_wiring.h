// What the limit test and its run-until check reach above the settings and the measurement
// engine: the remote events, the failure actions (reports to disk or printer, the screen printed,
// waveforms saved to a memory or to disk), the digitize stop and the "Run until" panel.
#pragma once

void InstallLimitTestContracts();
