#include "app/wiring.h"

#include "app/acquisition_wiring.h"
#include "app/core_wiring.h"
#include "app/display_wiring.h"
#include "app/gui_wiring.h"
#include "app/hs_wiring.h"
#include "app/measure_wiring.h"
#include "app/settings_wiring.h"
#include "app/signals_wiring.h"
#include "app/trigger_wiring.h"
#include "families/velmar/velmar_family.h"

void InstallContracts() {
  InstallCoreContracts();
  InstallSignalContracts();
  InstallDisplayContracts();
  InstallSettingsContracts();
  InstallAcquisitionContracts();
  InstallTriggerContracts();
  InstallMeasureAlgorithmContracts();
  InstallHSContracts();
  InstallGuiContracts();
  // The board families fill their rows of the factory's creation table.
  Velmar::InstallVelmarFamily();
}
