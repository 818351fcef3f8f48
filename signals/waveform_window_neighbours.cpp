#include "signals/waveform_window_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cWaveformWindowNeighbours> g_neighbours;
}  // namespace

cWaveformWindowNeighbours& WaveformWindowNeighbours() { return g_neighbours.Get(); }

void InstallWaveformWindowNeighbours(std::unique_ptr<cWaveformWindowNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}
