/*
 * Holds the one installed implementation of the neighbour interface and the self-test cancel flag.
 * Commands reach the implementation through the accessor. The flag is atomic, so one thread can
 * request a cancel while another polls it.
 */
#include "remote/commands/instrument_neighbours.h"

#include <atomic>

#include "core/contract.h"
#include "core/instrument_info.h"

namespace {
cContract<cInstrumentCommandNeighbours> g_neighbours;
std::atomic<bool> g_selfTestCancel{false};
}  // namespace

sHardwareItems cInstrumentCommandNeighbours::AvailableHardwareItems() {
  sHardwareItems items;
  const int32_t inputs = g_InstrumentInfo.IsTwoChannel() ? 2 : g_InstrumentInfo.GetAnalogChannelCount();
  // Sets one bit per input from bit 0 up, so four inputs give 0xF. The second bound keeps the
  // shift within the 16 items.
  for (int32_t i = 0; i < inputs && i < kHardwareItems; ++i) items.channels |= 1u << i;
  return items;
}

cInstrumentCommandNeighbours& InstrumentCommandNeighbours() { return g_neighbours.Get(); }

void InstallInstrumentCommandNeighbours(std::unique_ptr<cInstrumentCommandNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void ClearSelfTestCancel() { g_selfTestCancel = false; }
void RequestSelfTestCancel() { g_selfTestCancel = true; }
bool IsSelfTestCancelRequested() { return g_selfTestCancel; }
