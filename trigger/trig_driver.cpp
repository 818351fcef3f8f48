/*
 * Passes trigger settings on to the front ends through TrigDriverNeighbours and keeps the coupling
 * and the per-source hysteresis in the driver. Sources 0 to 3 use the front end of the same
 * number, and the auxiliary input uses the fourth. The auto-trigger override lives outside the
 * driver in one shared state, so it can be set before a driver exists.
 */
#include "trigger/trig_driver.h"

#include "core/contract.h"
#include "core/startup_trace.h"

std::atomic<int32_t> g_AlternateTrigger{0};
sTrigSetupModes g_TrigSetupModes;
std::atomic<int32_t> g_TrigDebugFlag{0};

cTrigDriver* g_pTrigDriver = nullptr;

namespace {
cContract<cTrigDriverNeighbours> g_neighbours;

// The fourth front end serves the auxiliary input.
constexpr int32_t kAuxFrontEnd = 3;
constexpr double kAutoTriggerShort = 0.02;
constexpr double kAutoTriggerLong = 1.0;

bool IsChannel(int32_t source) { return source >= 0 && source <= 3; }
}  // namespace

cTrigDriverNeighbours& TrigDriverNeighbours() { return g_neighbours.Get(); }
void InstallTrigDriverNeighbours(std::unique_ptr<cTrigDriverNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

sAutoTriggerOverride& AutoTriggerOverrideState() {
  static sAutoTriggerOverride state;
  return state;
}

void cTrigDriver::SetCoupling(int32_t coupling, int32_t source) {
  // One value serves all sources and is kept even when the source has no front end to pass it to.
  coupling_ = coupling;
  if (IsChannel(source)) {
    TrigDriverNeighbours().SetTrigCoupling(source, coupling, source);
  } else if (source == kTrigSourceAux) {
    TrigDriverNeighbours().SetTrigCoupling(kAuxFrontEnd, coupling, source);
  }
}

void cTrigDriver::SetHysteresis(int32_t source, int32_t mode) {
  // Only the 40 per-source cells exist; any other source changes nothing.
  if (source < 0 || source >= kTrigSourceSlots) return;
  hysteresis_[source] = mode;
  if (IsChannel(source)) {
    TrigDriverNeighbours().SetTrigHysteresis(source, source, mode);
  } else if (source == kTrigSourceAux) {
    TrigDriverNeighbours().SetTrigHysteresis(kAuxFrontEnd, source, mode);
  }
}

void cTrigDriver::SetLevels(int32_t source, float level1, float level2, int32_t dual) {
  const int32_t slope = GetSourceSlope(source);
  // Unlike the coupling and hysteresis setters, this one also forwards the remaining sources, on
  // front end 0.
  const int32_t frontEnd = IsChannel(source) ? source : source == kTrigSourceAux ? kAuxFrontEnd : 0;
  TrigDriverNeighbours().SetTrigLevels(frontEnd, source, level1, slope, level2, dual);
}

int32_t cTrigDriver::SetAutoTrigger(int32_t sweep, float seconds) {
  sAutoTriggerOverride& s = AutoTriggerOverrideState();
  switch (sweep) {
    case 2: s = {1, static_cast<double>(seconds)}; break;
    case 3: s = {1, kAutoTriggerShort}; break;
    case 4: s = {1, kAutoTriggerLong}; break;
    // Any other sweep clears the type but leaves the stored time as it was.
    default: s.type = 0; break;
  }
  return 1;
}

int32_t cTrigDriver::GetHysteresis(int32_t source) const {
  return source >= 0 && source < kTrigSourceSlots ? hysteresis_[source] : 0;
}

int32_t SetAutoTrigger(int32_t sweep, float seconds) {
  if (g_pTrigDriver) return g_pTrigDriver->SetAutoTrigger(sweep, seconds);
  // A temporary driver is enough, because the override is static state that outlives it.
  cTrigDriver plain;
  return plain.SetAutoTrigger(sweep, seconds);
}

void DeleteTriggerDriver() {
  TraceStartupCall("DeleteTriggerDriver");
  delete g_pTrigDriver;
  // Clearing the pointer makes a second call harmless and sends SetAutoTrigger to its fallback.
  g_pTrigDriver = nullptr;
}
