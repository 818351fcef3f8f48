/*
 * Works out which sources a measurement type may use and keeps the two sets the remote commands
 * share by reference.
 */
#include "measure/meas_command_args.h"

#include "measure/meas_definitions.h"
#include "measure/meas_slot_neighbours.h"

namespace {

sSignalSet g_allowed(kMeasSourceNone);
// Every signal until a command narrows it.
sSignalSet g_mask(kMeasSourceNone, kMeasSourceNone);

}  // namespace

void GetMeasurementSources(int32_t type, int32_t, int32_t, bool displayedOnly, sSignalSet* out,
                           const sSignalSet* mask) {
  if (out == nullptr) return;
  sSignalSet allowed(kMeasSourceNone);
  GetTypeAllowedSources(type, &allowed);
  // When out is itself the mask, its old contents are ignored and replaced. The result is built in
  // a local set, so out changes only once it is complete.
  if (mask != nullptr && mask != out) allowed.IntersectWith(*mask);
  if (displayedOnly) {
    cMeasSlotNeighbours& n = MeasSlotNeighbours();
    for (int32_t s = 0; s < kMeasSourceNone; ++s)
      if (allowed.Contains(s) && !n.IsSignalDisplayed(s)) allowed.Remove(s);
  }
  *out = allowed;
}

sSignalSet& MeasCmdAllowedSources() { return g_allowed; }
sSignalSet& MeasCmdSourceMask() { return g_mask; }
void ResetMeasCmdArgs() { g_allowed = g_mask; }
