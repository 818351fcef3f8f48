#include "remote/commands/instrument_neighbours.h"

#include <atomic>

#include "core/contract.h"

namespace {
cContract<cInstrumentCommandNeighbours> g_neighbours;
std::atomic<bool> g_selfTestCancel{false};
}  // namespace

cInstrumentCommandNeighbours& InstrumentCommandNeighbours() { return g_neighbours.Get(); }

void InstallInstrumentCommandNeighbours(std::unique_ptr<cInstrumentCommandNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void ClearSelfTestCancel() { g_selfTestCancel = false; }
void RequestSelfTestCancel() { g_selfTestCancel = true; }
bool IsSelfTestCancelRequested() { return g_selfTestCancel; }
