/*
 * Holds the one object through which signals reach the waveform window, and hands over ownership
 * when another is installed.
 */
#include "signals/waveform_window_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cWaveformWindowNeighbours> g_waveformWindowNeighbours;
}  // namespace

cWaveformWindowNeighbours& WaveformWindowNeighbours() { return g_waveformWindowNeighbours.Get(); }

void InstallWaveformWindowNeighbours(std::unique_ptr<cWaveformWindowNeighbours> impl) {
  g_waveformWindowNeighbours.Install(std::move(impl));
}
