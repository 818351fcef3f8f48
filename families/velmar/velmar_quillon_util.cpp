/*
 * Brings the memory-controller chips up in a fixed order: master reset, RAM-capture timing,
 * register check, latches, master start, and then the ADC clocks and RAM calibration. The work
 * goes through the manager's live chips, with the values taken from the hardware variables and the
 * findings gathered in one text stream. Each way out answers ClocksRunning() afresh.
 */
#include "families/velmar/velmar_quillon_util.h"

#include <sstream>

#include "core/instrument_info.h"
#include "core/options.h"
#include "families/velmar/velmar_interp.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"

namespace Velmar {

namespace {
// Slice-block latches (counted 1-15): the master flag, the master's start, the end of the ready
// chain, the master clock, the three port clocks and the master's run mode.
constexpr int32_t kMasterFlagLatch = 1, kStartLatch = 2, kChainEndLatch = 3, kMasterClockLatch = 4,
                  kFirstPortClockLatch = 5, kRunModeLatch = 10;
constexpr int32_t kPortClocks = 3;
}  // namespace

bool cVelmarQuillonUtil::InitChips() {
  if (ClocksRunning() || Initialised()) return ClocksRunning();
  cQuillonMgr* mgr = g_pQuillonMgr;
  if (!mgr) return ClocksRunning();
  cQuillonBoardNeighbours& board = QuillonBoardNeighbours();
  cQuillonHwVars& vars = *mgr->Vars();
  cQuillonChip* master = MasterChip();
  if (master) {
    master->slice.reg[0]->Write(0);
    master->slice.reg[0]->WriteAt(0, kQuillonSecondBank);
    master->acqCtl.status->Read();
    master->timerBlock.SetTimeout(kBringUpTimeout);
    master->slice.Latch(kStartLatch)->Write(0);
    master->slice.Clear();
  }
  ForEachLiveChip([&](cQuillonChip& c) {
    c.acqCtl.status->Read();
    // The setting goes to a chip that is its slot's hardware chip, or to every live chip while the
    // init-pending flag is set. The flag is therefore cleared only after this loop; clearing it
    // inside would make later chips miss the write.
    if (mgr->Live(c.slot) == mgr->Hardware(c.slot) || (board.SharedFlags() & kQuillonInitPending))
      c.acqMem.portTiming2->Write(vars.RamCaptureSetting());
  });
  board.SetSharedFlags(board.SharedFlags() & ~kQuillonInitPending);
  std::ostringstream text;
  CheckRegisters(text);
  Report(text);
  ForEachLiveChip([&](cQuillonChip& c) {
    c.slice.LoadDefaults();
    c.slice.Latch(kMasterFlagLatch)->Write(c.master ? 1 : 0);
    c.slice.Latch(kChainEndLatch)->Write(c.familyValue ? 1 : 0);
    for (int32_t n = 0; n < kPortClocks; ++n)
      c.slice.Latch(kFirstPortClockLatch + n)->Write(static_cast<u8>(vars.ClockSetting(n)));
  });
  if (master) {
    master->slice.Latch(kMasterClockLatch)->Write(static_cast<u8>(vars.MasterClockSetting()));
    master->acqCtl.run->Write(1);
    master->acqCtl.run->Write(0);
    master->slice.Latch(kRunModeLatch)->Write(vars.ClockFeedback() ? 1 : 0);
    // The start latch, written 0 in the reset above, is raised only once the master's clock, run
    // pulse and run mode are written.
    master->slice.Latch(kStartLatch)->Write(1);
  }
  if (interp) interp->Capture();
  // Without the spare flag or "clkkludge" the bring-up ends here, with no ADC clock start and no
  // RAM calibration. Initialised stays unset, so the next call repeats everything above unless the
  // clocks run by then.
  if (!g_InstrumentInfo.GetSpareFlagB() && !g_CmdSwitches.clkKludge) return ClocksRunning();
  CheckAdcClockState(text);
  StartAdcClocks(0);
  CheckJogAck(text);
  Report(text);
  if (mgr->AreAllChipsUsable()) {
    CheckReadyChain(text);
    Report(text);
  }
  ForEachLiveChip([&](cQuillonChip& c) {
    c.acqMem.portTiming->Write(vars.RamPortTiming());
    c.ResetBlocks();
  });
  if (AnyQuillonChipAvailable()) {
    // Zeroed so that the text appended below is an empty string if the calibration writes no
    // message.
    char message[kQuillonMessageBytes] = {};
    RunRamCalibration(message);
    text << message;
    Report(text);
    SetInitialised(true);
  }
  return ClocksRunning();
}

}  // namespace Velmar
