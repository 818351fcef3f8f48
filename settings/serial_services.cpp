/*
 * Answers the mask-test and serial-decode questions from the control values, and passes decode
 * resets, jitter refreshes and the table set-up to the installed neighbour object.
 */
#include "settings/serial_services.h"

#include "core/contract.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {
cContract<cSerialServicesNeighbours> g_neighbours;

// A control that is not registered reads as off, so the questions below can be asked before its
// group exists.
bool On(int32_t group, int32_t id) { return FindControl(group, id) && GetControlInt(group, id) != 0; }
}  // namespace

bool IsMaskTestOn() { return On(kGroupMaskTest, 81); }

// Besides the mask test, one of the three measurement-setup switches is enough to answer true.
bool IsMaskOrSerialActive() {
  return IsMaskTestOn() || On(kGroupMeasureSetup, 120) || On(kGroupMeasureSetup, 134) ||
         On(kGroupMeasureSetup, 135);
}

bool IsSerialDecodeShown() { return false; }

void UpdateSerialDecodeEnable() {}

void RebuildClockRecoveryMethods() {}

void ResetSerialDecode() { SerialServicesNeighbours().ResetSerialDecode(); }
void RefreshJitterSetup() { SerialServicesNeighbours().RefreshJitterSetup(); }
bool JitterSetupReapplying() { return SerialServicesNeighbours().JitterSetupReapplying(); }

cSerialServicesNeighbours& SerialServicesNeighbours() { return g_neighbours.Get(); }
void InstallSerialServicesNeighbours(std::unique_ptr<cSerialServicesNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

bool InitSerialDecodeTables() { return SerialServicesNeighbours().BuildDecodeTables(); }
