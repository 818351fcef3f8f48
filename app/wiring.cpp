/*
 * Start-up installation runs in two stages that share no variable in this file. The first is one
 * unconditional pass over the installers, the same for every instrument model; the second takes a
 * model id and adds what a single board family needs. Neither stage returns a status, so a caller
 * cannot tell from them whether an installer did its work.
 */
#include "app/wiring.h"

#include <memory>

#include "app/automation_wiring.h"
#include "app/preference_wiring.h"
#include "app/acquisition_wiring.h"
#include "app/calibration_wiring.h"
#include "app/probe_wiring.h"
#include "app/core_wiring.h"
#include "app/binary_readout_wiring.h"
#include "app/database_analysis_wiring.h"
#include "app/display_wiring.h"
#include "app/gui_wiring.h"
#include "app/histogram_wiring.h"
#include "app/limit_test_wiring.h"
#include "app/hs_wiring.h"
#include "app/remote_command_wiring.h"
#include "app/mask_wiring.h"
#include "app/services_wiring.h"
#include "app/measure_wiring.h"
#include "app/serial_data_wiring.h"
#include "app/settings_wiring.h"
#include "app/signals_wiring.h"
#include "app/trigger_wiring.h"
#include "app/kandor_wiring.h"
#include "app/velmar_wiring.h"
#include "app/selftest_wiring.h"
#include "app/remote_support_wiring.h"
#include "acquisition/acq_factory.h"
#include "families/tolvi/tolvi_family.h"
#include "families/velmar/velmar_family.h"
#include "probes/probe_channel_ops.h"
#include "settings/channel_groups.h"

// Nothing here branches. The one object built in the list, the probe operations, is handed over as
// a unique_ptr, so this function keeps no ownership of it.
void InstallContracts() {
  InstallCoreContracts();
  InstallSignalContracts();
  InstallDisplayContracts();
  InstallSettingsContracts();
  InstallAcquisitionContracts();
  InstallTriggerContracts();
  InstallMeasureAlgorithmContracts();
  InstallMeasureSlotContracts();
  InstallLimitTestContracts();
  InstallDatabaseAnalysisContracts();
  InstallBinaryReadoutContracts();
  InstallSerialDataContracts();
  InstallHistogramContracts();
  InstallWaveformHitContracts();
  InstallHSContracts();
  InstallGuiContracts();
  // The probes' answers to the channels.
  InstallChannelProbeOps(std::make_unique<cProbeChannelOps>());
  InstallProbeContracts();
  InstallServicesContracts();
  InstallAutomationContracts();
  InstallPreferenceContracts();
  InstallMaskContracts();
  InstallRemoteCommandContracts();
  InstallRemoteSupportNeighbours();
  InstallCalibrationContracts();
  // The board families fill their rows of the factory's creation table.
  Velmar::InstallVelmarFamily();
  Tolvi::InstallTolviFamily();
  // Runs for every model, unlike InstallKandorBoardContracts, which waits for the model id.
  InstallKandorContracts();
  InstallVelmarContracts();
  InstallSelfTestContracts();
}

void InstallBoardFamilyContracts(int32_t modelId) {
  // For a model of any other family the call does nothing, and what InstallContracts installed
  // stays in place.
  if (AcqFamilyOfModel(modelId) == kAcqFamilyKandor) InstallKandorBoardContracts();
}
