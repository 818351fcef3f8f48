#include "app/acquisition_wiring.h"

#include <atomic>
#include <memory>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "app/run_control.h"
#include "calibration/cal_mgr.h"
#include "calibration/self_cal.h"
#include "core/options.h"
#include "measure/meas_instances.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/control_values.h"

namespace {

// The cycle function a digitize pass replaced, put back when the pass ends.
std::atomic<AcqCycleFn> g_cycleBeforeDigitize{nullptr};

class cAppRunControlNeighbours final : public cRunControlNeighbours {
 public:
  void SelectCycle(int32_t single) override {
    if (!g_pAcqIF) return;
    SetAcqCycle(single ? g_pAcqIF->GetSingleCycle() : g_pAcqIF->GetRunCycle());
  }
  void ArmFirstTrigger() override {
    if (sAcqRecord* r = g_pCurrentAcqRecord.load()) r->currentLoop = &cFindFirstTrig::Instance();
  }
  // One record that acquires every channel in use.
  void RebuildRing() override { BuildAcqRing(1); }
  // The records that carry channels in use are acquired again from their first trigger.
  void MarkRing() override {
    const sSignalSet inUse = AcqLoopNeighbours().ChannelsInUse();
    for (int32_t i = 0; i < AcqRingSize(); ++i) {
      sAcqRecord* r = AcqRingRecord(i);
      sSignalSet carried = r->sources;
      if (carried.IntersectWith(inUse).IsEmpty()) continue;
      r->pending = 1;
      r->currentLoop = &cFindFirstTrig::Instance();
    }
  }
  int32_t DeepStopOption() override { return g_CmdSwitches.deepStop; }
};

class cAppAcqLoopNeighbours final : public cAcqLoopNeighbours {
 public:
  int32_t ControlInt(int32_t group, int32_t id) override { return GetControlInt(group, id); }
  // Due only on a board whose family has a self-calibration driver.
  bool SelfCalDue() override { return g_pSelfCal && IsSelfCalDue(); }
  void ResetMeasurementStatistics(int32_t clearMinMax) override {
    ::ResetMeasurementStatistics(clearMinMax);
  }
  // The probe of the input: its attenuation, external scaling and range mode.
  float ProbeCalAttenFactor(int32_t input) override {
    return input >= 0 && input < kProbeInputs ? GetProbeCalAttenFactor(input) : 1.0f;
  }
  float ProbeGain(int32_t input) override {
    return input >= 0 && input < kProbeInputs ? GetProbeGain(input) : 1.0f;
  }
  int32_t ProbeRangeMode(int32_t input) override {
    cProbe* p = g_ProbeManager ? g_ProbeManager->GetProbe(input) : nullptr;
    return p ? p->GetRangeMode() : 0;
  }
  // The stored frame calibration, or the defaults and the not-calibrated message.
  void LoadFrameCal() override {
    if (g_pCalMgr) g_pCalMgr->LoadFrameCal();
  }
};

}  // namespace

void InstallDigitizeCycle(int32_t on) {
  if (on) {
    g_cycleBeforeDigitize.store(GetAcqCycle());
    SetAcqCycle(g_pAcqIF ? g_pAcqIF->GetDigitizeCycle() : DigitizeAcqCycle);
  } else {
    SetAcqCycle(g_cycleBeforeDigitize.exchange(nullptr));
  }
}

void InstallAcquisitionContracts() {
  InstallRunControlNeighbours(std::make_unique<cAppRunControlNeighbours>());
  InstallAcqLoopNeighbours(std::make_unique<cAppAcqLoopNeighbours>());
}
