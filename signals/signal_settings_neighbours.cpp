#include "signals/signal_settings_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cSignalSettingsNeighbours> g_neighbours;
}  // namespace

cSignalSettingsNeighbours& SignalSettingsNeighbours() { return g_neighbours.Get(); }

void InstallSignalSettingsNeighbours(std::unique_ptr<cSignalSettingsNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}
