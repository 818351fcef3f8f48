/*
 * Answers the acquisition layer's questions about this board and passes its commands on to the
 * hardware object, the Ostrel manager, the front ends and the memory-controller utility. These are
 * reached through global pointers that may be null, in which case a method returns a default or
 * skips the step. Limits and tables are constants, while the set of calibration-signal modes is
 * shared, changeable state. Switching the clock reference is the most order-bound path: it quiets
 * the acquisition, the fault interrupt and the converter clocks, switches, checks the result and
 * then brings clocks and interrupt back.
 */
#include "platform/os/host_file.h"
#include "families/tolvi/tolvi_acq_if.h"

#include <cstdio>
#include <string>

#include "acquisition/front_end.h"
#include "acquisition/panel_key_map.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/scope_timer.h"
#include "calibration/self_cal.h"
#include "calibration/trig_cal_if.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "families/tolvi/tolvi_acq_hw_vars.h"
#include "families/tolvi/tolvi_hw_obj.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_front_end.h"
#include "families/velmar/velmar_acq_if.h"
#include "families/velmar/velmar_debug_cells.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/os/vfs.h"
#include "settings/setup_slots.h"
#include "signals/acq_record_words.h"
#include "signals/constant_sets.h"
#include "signals/sample_rate_ladder.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace Tolvi {

namespace tolvi_acq_if {
// The board's inputs, which the bring-up marks present.
constexpr int32_t kInputs = 4;
constexpr int32_t kCalSignalModes = 13;
// Indexed by the kind given to SetCalSignalMode; the values are path codes for the hardware
// object.
constexpr int32_t kCalPathOf[3] = {1, 4, 2};
// Ascending powers of two with 1025000 and 2050000 set in between. The array size comes from
// kDepthCount, so removing an entry without lowering that count would leave a 0 at the end.
constexpr int32_t kDepths[cTolviAcqIF::kDepthCount] = {
    1,      2,      4,       8,       16,      32,      64,      128,      256,     512,
    1024,   2048,   4096,    8192,    16384,   32768,   65536,   131072,   262144,  524288,
    1025000, 1048576, 2050000, 2097152, 4194304, 8388608, 16777216, 33554432};
// The skews' and the position's limits are the Velmar board's.
constexpr sOffsetLimits kSkewLimits = {
    Velmar::kVelmarDelayRecord.least, Velmar::kVelmarDelayRecord.greatest,
    Velmar::kVelmarDelayRecord.resolution, Velmar::kVelmarDelayRecord.unit};
constexpr sPositionLimits kPositionLimits = {
    Velmar::kVelmarSkewRange.least, Velmar::kVelmarSkewRange.greatest,
    Velmar::kVelmarSkewRange.unit};
// The setup slot the panel test leaves the instrument in.
constexpr int32_t kPanelTestSetupSlot = 17;
// The reference switches over within a millisecond.
constexpr double kReferenceSettleSeconds = 0.001;
// Error results of the front-end register files.
constexpr uint16_t kBadChannel = 1, kFileNotOpened = 2, kNoFrontEndChip = 3;
sSignalSet g_calModes(kCalSignalModes, kCalSignalModes);

// The channel's Pellow chip loads its register image from the file ("r") or writes it there
// ("w"): 0, or an error with nothing changed for a channel outside 0-3, a path that does not
// open on the instrument's drives, or a board without the chip.
uint16_t FrontEndRegisterFile(intptr_t channel, intptr_t path, const char* mode) {
  // The range is tested on the full-width value, before the cast to 32 bits further down could
  // fold a large number into 0-3.
  if (channel < 0 || channel >= kInputs) return kBadChannel;
  // The argument is the address of a string pointer, not of the string, so the address, the
  // pointer and the first character are each tested.
  const char* const* name = reinterpret_cast<const char* const*>(path);
  if (!name || !*name || !**name) return kFileNotOpened;
  cPellowChip* chip = g_pTolviHwObj ? g_pTolviHwObj->Pellow(static_cast<int32_t>(channel)) : nullptr;
  // The chip is looked up before the file is opened, so a board without it never opens a file for
  // writing.
  if (!chip) return kNoFrontEndChip;
  const std::string host = plat::vfs::ToHostPath(*name);
  std::FILE* f = host.empty() ? nullptr : plat::OpenRegularFile(host, mode);
  if (!f) return kFileNotOpened;
  if (*mode == 'r') chip->LoadTextFile(f);
  else chip->WriteTextFile(f);
  // Buffered output may reach the disk as late as the close, so a failed close is reported as a
  // file error even though the file did open.
  return std::fclose(f) == 0 ? 0 : kFileNotOpened;
}
}  // namespace tolvi_acq_if

// Returned by reference: what SetExtendedFeatures changes is seen by every holder of the set.
sSignalSet& CalSignalModeChoices() { return tolvi_acq_if::g_calModes; }

void cTolviAcqIF::Init() {
  // Claiming a chip clears the whole-board flag: it is read once, before the first claim (read
  // per chip, only chip 0 was claimed and channels 2-4 had no controller to read).
  if (g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent))
    for (int32_t chip = 0; chip < tolvi_acq_if::kInputs; ++chip) g_InstrumentInfo.SetHwPresent(chip);
  g_InstrumentInfo.SetSpareFlagB(1);
}

void cTolviAcqIF::GetSkewLimits(sOffsetLimits* out) {
  if (out) *out = tolvi_acq_if::kSkewLimits;
}

// Flag 0, kind 0 and mode 1 select 32800000 from the table. Without the shared object a temporary
// one answers, and its constructor also refills the static timebase-scale limits.
int32_t cTolviAcqIF::GetMaxMemoryDepth() {
  return g_pTolviAcqHwVars ? g_pTolviAcqHwVars->GetMaxMemoryDepth(0, 0, 1)
                           : cTolviAcqHwVars().GetMaxMemoryDepth(0, 0, 1);
}

int32_t cTolviAcqIF::GetSampleRateCode(int32_t flag) { return PickMaxRateCode(0, flag); }

// The filter follows the ratio of the signal's current sample interval to the ladder interval of
// the rate code for flag 1. The answer is 0 for an unknown signal or one whose status word has
// correction off.
int32_t cTolviAcqIF::SelectCorrectionFilter(int32_t signal) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  if (!s || !(AcqRecordWords(signal).statusWord & Velmar::kCorrectionOn)) return 0;
  const double reference = IntervalLadderAt(GetSampleRateCode(1));
  // Written as a negation so that a NaN is turned away along with zero and negative values before
  // the division.
  if (!(reference > 0)) return 0;
  return Velmar::CorrectionFilterForRatio(s->GetSampleInterval(kContextCurrent) / reference);
}

// Without the hardware object or the register the answer is 0, which a caller cannot tell from a
// register that reads 0.
uint32_t cTolviAcqIF::GetFirmwareRevision() {
  cHwReg<unsigned int>* r = g_pTolviHwObj ? g_pTolviHwObj->Map().Reg(kRegBoardStatus) : nullptr;
  return r ? r->Read() : 0;
}

void cTolviAcqIF::SetExtendedFeatures(int32_t on) {
  Velmar::SetVelmarExtraChoices(CalSignalModeChoices(), on != 0);
}

void cTolviAcqIF::SetInputModeA(int32_t value) {
  if (auto* mgr = g_pTolviHwObj ? g_pTolviHwObj->OstrelMgr() : nullptr) mgr->SetInputFlag(value);
}

void cTolviAcqIF::SetInputModeB(int32_t mode) { SetOstrelInputMode(mode); }

bool cTolviAcqIF::OutputEnabledInMode(int32_t mode, int32_t channel) {
  // Modes 1-4 by channel 1-4: 1010, 1001, 0110, 0101.
  static constexpr uint32_t kEnabled[cTolviOstrelMgr::kModes] = {0, 0x5, 0x9, 0x6, 0xA};
  // Bit 0 of a mask is the first channel, so the masks read right to left compared with the
  // patterns above: mode 2 is 0x9, which enables channels 0 and 3. Mode 0 and modes out of range
  // answer false.
  return mode >= 1 && mode < cTolviOstrelMgr::kModes && channel >= 0 && channel < 4 &&
         ((kEnabled[mode] >> channel) & 1u) != 0;
}

void cTolviAcqIF::SetOstrelInputMode(int32_t mode) {
  auto* mgr = g_pTolviHwObj ? g_pTolviHwObj->OstrelMgr() : nullptr;
  // Mode 0 gives every channel its own converter back, with its own data and routing: the
  // interleave routing alone would leave the pair's outputs off and the mode recorded.
  if (mgr && mode == 0)
    mgr->SetInputMode(0);
  else if (mgr)
    mgr->SetInterleaveRouting(mode);
  // The manager has already been given the mode by now; this test keeps an unknown mode from
  // changing the front-end outputs.
  if (mode < 0 || mode >= cTolviOstrelMgr::kModes) return;
  for (int32_t c = 0; c < cTolviHwObj::kChannels; ++c) {
    // The cast gives null for a front end of another type, and that channel is then passed over.
    auto* fe = dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(c));
    cTolviFtEndDriver* driver = fe ? fe->GetFtEndDriver() : nullptr;
    if (!driver) continue;
    if (mode == 0)
      driver->SetOutputsOfPath();
    else
      driver->SetOutputsEnabled(OutputEnabledInMode(mode, c) ? 1 : 0);
  }
}

int32_t cTolviAcqIF::GetInputMode() {
  auto* mgr = g_pTolviHwObj ? g_pTolviHwObj->OstrelMgr() : nullptr;
  return mgr ? mgr->GetInputFlag() : 0;
}

// The setup is recalled even when there is no hardware object and the calibration field could not
// be cleared.
void cTolviAcqIF::EndFrontPanelTest() {
  cAcqIF::EndFrontPanelTest();
  if (auto* f = g_pTolviHwObj ? g_pTolviHwObj->Map().Field(kRegCalSignal, kFieldCalEnable)
                              : nullptr)
    f->Write(0);
  RecallSetup(tolvi_acq_if::kPanelTestSetupSlot, 1, 0);
}

void cTolviAcqIF::BuildChannelMasks() {
  Velmar::BuildVelmarChannelMasks(g_InstalledChannels, g_EverInstalledChannels,
                                  g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent),
                                  g_InstrumentInfo.IsFourChannel());
}

// Having nothing to calibrate, with chip 0 not present or no self-calibration object, counts as
// success; 0 means that Rearm refused.
int32_t cTolviAcqIF::RunPeriodicSelfCal(int32_t arg) {
  if (!g_InstrumentInfo.IsHwPresent(0) || !g_pSelfCal) return 1;
  return g_pSelfCal->Rearm(arg) ? 1 : 0;
}

// The base class's interrupts are enabled even without the hardware object; the fan and
// clock-fault ones need it.
void cTolviAcqIF::EnableAcqInterrupts() {
  cAcqIF::EnableAcqInterrupts();
  if (!g_pTolviHwObj) return;
  g_pTolviHwObj->SetControlBit(kControlOneFanBit, true);
  g_pTolviHwObj->SetControlBit(kControlFanFailureBit, true);
  g_pTolviHwObj->SetClockFaultInterrupt(1);
}

// Kind 1, for example, selects path code 4; a kind outside 0-2 selects code 0.
void cTolviAcqIF::SetCalSignalMode(int32_t kind) {
  const int32_t code = kind >= 0 && kind < 3 ? tolvi_acq_if::kCalPathOf[kind] : 0;
  if (g_pTolviHwObj) g_pTolviHwObj->SetCalSignalPath(code);
}

void cTolviAcqIF::CalSignalOff() {
  if (g_pTolviHwObj) g_pTolviHwObj->SetCalSignalPath(kCalPathOff);
}

// Returns 1 when the requested reference is in use and 0 when the external one could not be taken.
// Without hardware, asking for the internal one therefore succeeds and asking for the external one
// fails.
int32_t cTolviAcqIF::SelectExternalReference(int32_t on) {
  cTolviHwObj* hw = g_pTolviHwObj;
  if (!hw) return on ? 0 : 1;
  Velmar::PauseAcquisitionWhenRunning();
  // The fault interrupt stays off until the converter clocks have been resumed, so the clock
  // disturbance of the switch falls outside its watch.
  hw->SetClockFaultInterrupt(0);
  if (g_pQuillonUtil) g_pQuillonUtil->PauseAdcClocks();
  cLatchBits<unsigned int>* select = hw->Map().Field(kRegRefSelect, kFieldRefSelect);
  int32_t result = 1;
  if (select) {
    select->Write(on ? 1 : 0);
    g_ScopeTimerTable.Delay(tolvi_acq_if::kReferenceSettleSeconds);
    if (on) {
      cHwReg<unsigned int>* clock = hw->Map().Reg(kRegClockStatus);
      // A clock status register that cannot be found is treated as no external clock, which leads
      // to the fallback below.
      const uint32_t s = clock ? clock->Read() : kClockNoExternal;
      // Both conditions must hold to stay on the external reference: a clock is present and the
      // board has taken it. Otherwise the selection is undone and given the same settling time.
      if ((s & kClockNoExternal) || !(s & kClockExternalTaken)) {
        select->Write(0);
        g_ScopeTimerTable.Delay(tolvi_acq_if::kReferenceSettleSeconds);
        result = 0;
      }
    }
  } else if (on) {
    result = 0;
  }
  // Reached by success, fallback and absent field alike, so each path that paused the clocks also
  // resumes them.
  if (g_pQuillonUtil) g_pQuillonUtil->ResumeAdcClocks(0);
  hw->SetClockFaultInterrupt(1);
  return result;
}

double cTolviAcqIF::GetChannelTimeOffset(int32_t channel) {
  const double skew = g_pTolviInterp ? g_pTolviInterp->GetChannelSkew() : 0.0;
  // Both terms are added as floats and the sum is narrowed again, so the double returned carries
  // float precision.
  return static_cast<float>(static_cast<float>(skew) + GetTrigSourceDelay(channel));
}

uint32_t cTolviAcqIF::MapPanelCode(uint32_t code) {
  return MapKandorKeyCode(code, g_CmdSwitches.kandorKeys != 0);
}

bool cTolviAcqIF::IsValidPanelCode(uint32_t code) { return IsKeyLayoutPanelCode(code); }

void cTolviAcqIF::SetTriggerPathLatch(int32_t flag) {
  auto* f = g_pTolviHwObj ? g_pTolviHwObj->Map().Field(kRegSwitches, kFieldTrigPath) : nullptr;
  // The stored sense is inverted and only the low byte counts: flag 0 writes 1, flag 1 writes 0,
  // and 0x100 also writes 1.
  if (f) f->Write((flag & 0xFF) == 0 ? 1 : 0);
}

uint16_t cTolviAcqIF::ReadFrontEndReg(intptr_t, intptr_t channel, intptr_t path) {
  return tolvi_acq_if::FrontEndRegisterFile(channel, path, "r");
}

uint16_t cTolviAcqIF::WriteFrontEndReg(intptr_t, intptr_t channel, intptr_t path) {
  return tolvi_acq_if::FrontEndRegisterFile(channel, path, "w");
}

sTimebaseLimits cTolviAcqIF::GetTimebaseLimits() {
  // The minimum is the model's time resolution once a cTolviAcqHwVars has been constructed; before
  // that it is the static 1e-11.
  const cTolviAcqHwVars::sScaleLimits& l = cTolviAcqHwVars::ScaleLimits();
  return {l.min, l.max, l.resolution, 0.0f};
}

sPositionLimits cTolviAcqIF::GetPositionLimits() { return tolvi_acq_if::kPositionLimits; }

void cTolviAcqIF::GetMemoryDepthTable(const int32_t** table, int32_t* count) {
  // The caller gets a pointer to the static table and must not free it; either argument may be
  // null.
  if (table) *table = tolvi_acq_if::kDepths;
  if (count) *count = kDepthCount;
}

int32_t cTolviAcqIF::GetFixedDigitalDepth() { return cTolviAcqHwVars::kDigitalDepth; }

}  // namespace Tolvi
