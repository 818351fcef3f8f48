/*
 * Carries out the panel's simulation requests, which take the chip slot and parameters from the
 * shared panel record, act through the chip manager and report progress as status lines. A start
 * runs in a fixed order: the acquisition stops, the manager switches chips, the simulator is
 * configured, and then the acquisition state is initialised. A failed switch or configuration puts
 * the Start control back to End. The reset operation repeats the last two stages over a new
 * connection.
 */
#include "hardware/memctl/quillon_debug_sim.h"

#include <string>
#include <vector>

#include "acquisition/acq_status.h"
#include "core/instrument_info.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_debug_fields.h"
#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_pages.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"

namespace qd_sim {

constexpr int32_t kStart = 0, kEnd = 1;
enum : int32_t { kRunAcq, kRunReadout, kCopyHwToSim, kCopySimToHw, kResetSimulation };
// The Initial Interp register's busy bit while a simulated acquisition finishes, and the most
// polls of it.
constexpr uint16_t kInterpBusy = 0x8000;
constexpr int32_t kMostBusyPolls = 1000;
// Also widens the read-out buffer, so the four samples shown exist even for a transfer count of 0.
constexpr uint32_t kShownSamples = 4;

sQuillonDebugPanel& SimPanel() { return g_QuillonDebugPanel; }


// Corrects the control from code when a start or an end did not go through, and announces the
// change as a field change.
void SetStartEnd(int32_t value) {
  SimPanel().field[kQdStartSimulation] = value;
  QuillonDebugFieldChanged(kQdStartSimulation);
}

// Needs an active simulator connection; without one it disconnects and configures nothing. The
// caller has to act on false, as only a status line is left here.
bool InitQuillonSimulation(cQuillonMgr& m) {
  if (!m.IsSimulationActive()) {
    m.DisconnectSimulator();
    ShowQuillonDebugStatusF("Unable To Initialize Simulation");
    return false;
  }
  std::string line = "Initializing Simulation For:  ";
  // Names only the slots that are both installed and in the simulation set, so a simulated slot
  // without a chip does not show up.
  for (int32_t s = 0; s < kQuillonSlots; ++s)
    if (m.Installed().Test(s) && m.SimulationSet().Test(s))
      line += std::string(QuillonChipName(s)) + ", ";
  ShowQuillonDebugStatus(line.c_str());
  const bool ok = m.ConfigureSimulator();
  ShowQuillonDebugStatusF(ok ? "Simulation Initialized" : "Initialize Simulation Failed");
  return ok;
}

// Runs after the simulator is configured. The acquisition stop comes last, once the status and the
// utility object have been initialised anew; either object may be absent and is then skipped.
void InitQuillonSimState() {
  ShowQuillonDebugStatusF("Initializing Quillon State ...");
  if (g_pAcqStatus) g_pAcqStatus->Reinitialise();
  if (g_pQuillonUtil) g_pQuillonUtil->Init();
  ShowQuillonDebugStatusF("Quillon State Initialized");
  StopAcqForQuillonInit();
}

void RunQuillonSimAcq(cQuillonChip& c) {
  ShowQuillonDebugStatusF("Acq Simulation Running, Write Seg %u ...", c.acqMem.writeCount->GetShadow());
  // Starts zeroed, so that without a utility object the failure line is blank rather than stray
  // memory.
  char text[kQuillonTextBytes] = {};
  if (!g_pQuillonUtil || !g_pQuillonUtil->RunAcquisition(0, 0, text, 0)) {
    ShowQuillonDebugStatusF("%s", text);
    return;
  }
  // The work is in the condition: each pass reads the register once. The bound keeps a busy bit
  // that stays set from hanging the panel; after 1000 reads the code goes on.
  for (int32_t i = 0; i < kMostBusyPolls && (c.timerBlock.initialInterp->Read() & kInterpBusy);
       ++i) {
  }
  ShowQuillonDebugStatusF("Acq Simulation Done");
}

void RunQuillonSimReadout(cQuillonChip& c) {
  const uint32_t start = static_cast<uint32_t>(SimPanel().field[kQdStartAddress]);
  const uint32_t count = static_cast<uint32_t>(SimPanel().field[kQdXferCount]);
  ShowQuillonDebugStatusF("Readout Simulation Running, Read Seg %u ...", c.acqMem.readCount->GetShadow());
  ShowQuillonDebugStatusF("   Byte Start Addr = %u, Xfer Count = %u Samples", start, count);
  // Zero-filled with five spare samples: a count of 0 gives 5 samples (10 bytes), and a count of 2
  // shows Sa_2 and Sa_3 as 0 unless the read-out writes them.
  std::vector<int16_t> samples(count + kShownSamples + 1);
  char text[kQuillonTextBytes] = {};
  if (!g_pQuillonUtil ||
      !g_pQuillonUtil->ReadoutCopy(SimPanel().chip, start, count, samples.data(),
                                   static_cast<uint32_t>(samples.size() * sizeof(int16_t)), 0,
                                   text)) {
    ShowQuillonDebugStatusF("%s", text);
    return;
  }
  ShowQuillonDebugStatusF("Readout Simulation Done");
  // The step through 16 unsigned bits stops sign extension: a sample of -1 prints as 0xffff, not
  // 0xffffffff.
  auto sa = [&](size_t i) { return static_cast<unsigned>(static_cast<uint16_t>(samples[i])); };
  ShowQuillonDebugStatusF("Sa_0 = 0x%x, Sa_1 = 0x%x, Sa_2 = 0x%x, Sa_3 = 0x%x", sa(0), sa(1), sa(2), sa(3));
}

// The old connection is dropped before the ping, and the initialisation then checks that a
// connection is active. If that fails, its message stays the last one shown and the panel is not
// refreshed.
void ResetQuillonSimulation(cQuillonMgr& m) {
  ShowQuillonDebugStatusF("Establishing New Connection");
  m.DisconnectSimulator();
  m.PingSimulator();
  if (!InitQuillonSimulation(m)) return;
  InitQuillonSimState();
  RefreshQuillonDebugPanel();
  ShowQuillonDebugStatusF("Reset Done");
}

}  // namespace qd_sim

bool CanSimulateQuillonSlot(int32_t slot) {
  using namespace qd_sim;
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return false;
  // Tested before the limits, so a slot already simulated stays selectable when the set is full.
  // With a most of 2 and slots 0 and 1 simulated, those two pass and slot 2 does not.
  if (m->SimulationSet().Test(slot)) return true;
  if (g_InstrumentInfo.GetHwPresentFlag(cInstrumentInfo::kAllHwPresent)) return false;
  return m->SimulationSet().Count() < m->GetMaxSimChips();
}

void StartStopQuillonSimulation() {
  using namespace qd_sim;
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return;
  if (SimPanel().field[kQdStartSimulation] == kStart) {
    // The switch hands the loop other chips, and the configuration's requests go without the
    // client's lock: the acquisition stops first (not for a start that will be refused).
    if (!m->IsSwitchedToSimulation() && !m->SimulationSet().IsEmpty()) StopAcqForQuillonDebug();
    char message[kQuillonMessageBytes] = {};
    // A refusal fills in the message; the control returns to End and the panel is not refreshed.
    if (!m->SwitchToSimulation(message)) {
      SetStartEnd(kEnd);
      ShowQuillonDebugStatus(message);
      return;
    }
    // Unlike a refusal, this failure comes after the switch went through, so the panel is
    // refreshed as well.
    if (!InitQuillonSimulation(*m)) {
      SetStartEnd(kEnd);
      RefreshQuillonDebugPanel();
      return;
    }
    InitQuillonSimState();
  } else if (m->IsSwitchedToSimulation()) {
    // As on the start, the acquisition stops before the chips are exchanged. An End while nothing
    // is switched skips all this and only refreshes.
    StopAcqForQuillonDebug();
    m->SwitchToHardware();
    // A server that did not acknowledge the end keeps the chips in simulation.
    if (m->IsSwitchedToSimulation()) {
      SetStartEnd(kStart);
      ShowQuillonDebugStatusF("Unable To End Simulation");
    } else {
      ShowQuillonDebugStatusF("Simulation Ended");
      // The hardware chips kept their set-up; the end stopped the ADC clocks with the simulated
      // chips: they run again, and the acquisition takes the timebase's set-up anew.
      if (g_pQuillonUtil) g_pQuillonUtil->StartAdcClocks(0);
      StopAcqForQuillonInit();
    }
  }
  RefreshQuillonDebugPanel();
}

void ExecuteQuillonSimOp() {
  using namespace qd_sim;
  cQuillonMgr* m = g_pQuillonMgr;
  // A missing manager and an empty slot both end in a null chip, so one message covers the two
  // cases.
  cQuillonChip* c = m ? m->Live(SimPanel().chip) : nullptr;
  if (!m || !c) {
    ShowQuillonDebugStatusF("Unable To Access Quillon");
    return;
  }
  switch (SimPanel().field[kQdSimOperation]) {
    case kRunAcq:
      RunQuillonSimAcq(*c);
      RefreshQuillonDebugPanel();
      return;
    case kRunReadout:
      RunQuillonSimReadout(*c);
      RefreshQuillonDebugPanel();
      return;
    case kCopyHwToSim:
      ShowQuillonDebugStatusF("Copying Hardware State To Simulation ...");
      ShowQuillonDebugStatusF(m->CopyHwToSim(SimPanel().chip) ? "Hardware State Copied To Simulation"
                                      : "Unable To Perform Copy");
      RefreshQuillonDebugPanel();
      return;
    // Unlike the copy in the other direction, this one is not followed by a panel refresh.
    case kCopySimToHw:
      ShowQuillonDebugStatusF("Copying Simulation State To Hardware ...");
      ShowQuillonDebugStatusF(m->CopySimToHw(SimPanel().chip) ? "Simulation State Copied To Hardware"
                                      : "Unable To Perform Copy");
      return;
    case kResetSimulation: ResetQuillonSimulation(*m); return;
    default: return;
  }
}

void SetQuillonSimStimulus(int32_t input) {
  using namespace qd_sim;
  cQuillonMgr* m = g_pQuillonMgr;
  const int32_t slot = SimPanel().chip;
  cQuillonChip* c = m ? m->Live(slot) : nullptr;
  // The slot's live chip must be its simulated twin; a slot running on hardware, or an empty one,
  // is ignored without a message.
  if (!c || c != m->Simulated(slot)) return;
  // A two-channel chip has its second input only in port mode 0. In another port mode a change for
  // input 1 is dropped, while input 0 is still set.
  const bool twoInputs =
      (c->kind == kQuillonTwoChannel && c->portMode == 0) || c->kind == kQuillonDigital;
  if (input == 1 && !twoInputs) return;
  m->SetSimPattern(SimPanel().field[input ? kQdCh1Stimulus : kQdCh0Stimulus], slot, input);
}
