/*
 * Gives the calibration code its view of the calibration controls and of progress through one
 * shared object. The control readers fall back to fixed values while the control group does not
 * exist. Install the object with InstallCalNeighbours; callers reach it through CalNeighbours.
 */
#include "calibration/cal_neighbours.h"

#include "core/contract.h"
#include "settings/cal_controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {
cContract<cCalNeighbours> g_neighbours;

// Control `id` of the calibration controls, or `absent` while the group does not exist.
int32_t CalControl(int32_t id, int32_t absent) {
  // Looks the control up before reading it, so calibration can ask before the settings are built.
  return FindControl(kGroupCalibration, id) ? GetControlInt(kGroupCalibration, id) : absent;
}
}  // namespace

int32_t cCalNeighbours::Diagnostics() { return CalControl(kCalDiagnostics, kCalDiagOff); }
int32_t cCalNeighbours::DebugCount() { return CalControl(kCalCount, 1); }
int32_t cCalNeighbours::IndivResults() { return CalControl(kCalIndivResults, kCalDebugMode); }
int32_t cCalNeighbours::StopOnFailure() { return CalControl(kCalStopOnFailure, 0); }
int32_t cCalNeighbours::ChannelSelection() { return CalControl(kCalSlot, kCalSelectAll); }
// Built on ChannelSelection, so an absent control means the mask for kCalSelectAll.
uint32_t cCalNeighbours::SelectedChannels() { return CalSlotChannels(ChannelSelection()); }

cCalNeighbours& CalNeighbours() { return g_neighbours.Get(); }

void InstallCalNeighbours(std::unique_ptr<cCalNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

int32_t CalProgress(int32_t n) { return CalNeighbours().CalProgress(n); }
