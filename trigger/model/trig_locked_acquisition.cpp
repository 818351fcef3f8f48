/*
 * Brings the communication acquisition setting in line with the trigger mode, then lets the
 * installed neighbour adapt the rest of the acquisition.
 */
#include "trigger/model/trig_locked_acquisition.h"

#include "core/contract.h"
#include "settings/acquisition_settings.h"
#include "settings/control_values.h"
#include "trigger/model/trig_services.h"

namespace trig_locked_acquisition {

cContract<cTrigLockedAcqNeighbours> g_neighbours;
constexpr int32_t kCommunicationSubMode = 5;

}  // namespace trig_locked_acquisition

cTrigLockedAcqNeighbours& TrigLockedAcqNeighbours() {
  return trig_locked_acquisition::g_neighbours.Get();
}
void InstallTrigLockedAcqNeighbours(std::unique_ptr<cTrigLockedAcqNeighbours> impl) {
  trig_locked_acquisition::g_neighbours.Install(std::move(impl));
}

void FollowTriggerLockedAcquisition() {
  const int32_t on = IsAdvancedTrigMode(trig_locked_acquisition::kCommunicationSubMode) ? 1 : 0;
  // Writing just on a difference keeps a repeated call from setting the mode again; the neighbour
  // is called in either case.
  if (GetControlInt(kGroupAcquisition, kAcqCommunication) != on) SetCommunicationMode(on);
  TrigLockedAcqNeighbours().ApplyTriggerLockedAcquisition();
}
