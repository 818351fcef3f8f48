#include "measure/meas_command_args.h"

#include "measure/meas_definitions.h"
#include "measure/meas_slot_neighbours.h"

namespace {

// In keyword order.
constexpr int32_t kRemoteTypes[kRemoteMeasTypeCount] = {
    53,  29,  31,  50,  51,  30,  52,  49,  28,  39,  54,  38,  33,  32,  34,  46,
    37,  35,  36,  60,  61,  62,  93,  64,  65,  66,  67,  68,  70,  72,  73,  74,
    75,  76,  77,  78,  79,  80,  95,  96,  97,  98,  99,  100, 118, 150, 139, 151,
    152, 141, 43,  142, 158, 161, 146, 147, 154, 153, 140, 192, 166, 167};

sSignalSet g_allowed(kMeasSourceNone);
// Every signal until a command narrows it.
sSignalSet g_mask(kMeasSourceNone, kMeasSourceNone);

}  // namespace

int32_t RemoteMeasurementType(int32_t index) {
  return index >= 0 && index < kRemoteMeasTypeCount ? kRemoteTypes[index] : -1;
}

void GetMeasurementSources(int32_t type, int32_t, int32_t, bool displayedOnly, sSignalSet* out,
                           const sSignalSet* mask) {
  if (out == nullptr) return;
  sSignalSet allowed(kMeasSourceNone);
  GetTypeAllowedSources(type, &allowed);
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
