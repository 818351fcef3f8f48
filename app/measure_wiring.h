// What the measurement algorithms reach above them: the busy notice (user message 170) that a
// very long edge search keeps shown until edge finding is done. And what the measurement slots,
// their readouts and the one-shot measurements reach: the settings bracket, the displayed
// signals, the text panels, the acquisition passes and the remote device clear.
#pragma once

void InstallMeasureAlgorithmContracts();
void InstallMeasureSlotContracts();
// What the waveform hit test asks the marker group (the marker mode and the markers' sources),
// and the acquisition status the waveform pane's pointer reads.
void InstallWaveformHitContracts();
