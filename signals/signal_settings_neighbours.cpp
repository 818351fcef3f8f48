/*
 * Holds the installed settings source behind one accessor, so the signals can read controls
 * without depending on the control database.
 */
#include "signals/signal_settings_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cSignalSettingsNeighbours> g_signalSettingsNeighbours;
}  // namespace

cSignalSettingsNeighbours& SignalSettingsNeighbours() { return g_signalSettingsNeighbours.Get(); }

void InstallSignalSettingsNeighbours(std::unique_ptr<cSignalSettingsNeighbours> impl) {
  g_signalSettingsNeighbours.Install(std::move(impl));
}
