#include "families/velmar/velmar_acq_if.h"

#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_selftest_hooks.h"

#include "acquisition/panel_key_map.h"
#include "calibration/self_cal.h"
#include "core/instrument_info.h"
#include "families/velmar/velmar_acq_hw_vars.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_trigger.h"
#include "acquisition/acq_loop.h"
#include "acquisition/front_end.h"
#include "signals/acq_record_words.h"
#include "signals/constant_sets.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "settings/channel_groups.h"
#include "settings/control_values.h"
#include "trigger/model/trig_services.h"

namespace Velmar {

namespace {
// The memory-controller chips of every Velmar board.
constexpr int32_t kBoardChips = 4;
// The sample interval in units of 50 ps, and the limits of the filter choice.
constexpr double kUnitsPerSecond = 2e10;
constexpr double kLimit1 = 4.001, kLimit2 = 2.001, kLimit3 = 1.001;
constexpr int32_t kCalRouteFor[3] = {1, 4, 2};
// The inputs' bits in word 0 of a source set, and the words that hold channel sources (0-35).
constexpr uint32_t kInputBits = 0xF;
constexpr int32_t kChannelSources = 36;
// A source's record that a new acquisition would lose: valid, real-time in the window's own
// context (kinds 0-2) and analog in the current one (kinds 0-1).
constexpr int32_t kLastRealTimeKind = 2, kLastAnalogKind = 1;
// The change bits of a channel's vertical settings (scale, offset, coupling, ...). The naming and
// display bit is not among them: a label changed, the channel switched off or its record sent back
// to wait for a first trigger (the ring set-up marks every acquired channel so after a trigger
// change) leaves the samples fitting the channel, and a sweep waiting for a trigger shows and
// measures them as before.
constexpr uint32_t kVerticalSettingChanges = 0xFFF & ~cScopeSignal::kVerticalNamingChanged;

// The shown record no longer fits the channel: its vertical settings changed after it was taken
// (the changes wait in the current or incoming word for the record that applies them). A stop
// keeps a record that still fits: the stopped instrument goes on showing and measuring it.
bool RecordOutOfDate(const cScopeSignal& s) {
  for (int32_t ctx : {kContextCurrent, kContextIncomingCurrent})
    if (s.GetVerticalChangeBits(ctx) & kVerticalSettingChanges) return true;
  return false;
}

cVelmarFtEndDriver* GainOf(int32_t channel) {
  auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(channel));
  return fe ? fe->GetGainDriver() : nullptr;
}
}  // namespace

void SetVelmarExtraChoices(sSignalSet& allowed, bool on) {
  for (int32_t e = kVelmarFirstExtraChoice; e <= kVelmarLastExtraChoice; ++e) {
    if (on) allowed.Add(e);
    else allowed.Remove(e);
  }
}

void BuildVelmarChannelMasks(sSignalSet& available, sSignalSet& acquisition, bool hardware,
                             bool fourChannel) {
  if (!hardware || fourChannel) available.words[0] |= kInputBits;
  for (int32_t id = 0; id < kChannelSources; ++id) {
    if (available.Test(id)) acquisition.Add(id);
    else acquisition.Remove(id);
  }
}

int32_t cVelmarAcqIF::SelectCorrectionFilter(int32_t signal) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  if (!s) return 0;
  return CorrectionFilterForInterval(AcqRecordWords(signal).statusWord,
                                     s->GetSampleInterval(kContextCurrent));
}

int32_t cVelmarAcqIF::GetCommittedScale(int32_t channel) {
  cVelmarFtEndDriver* gain = GainOf(channel);
  return gain ? gain->GetCommittedScale() : kNoCommittedScale;
}

void cVelmarAcqIF::UpdateFrontEnd(int32_t channel) {
  if (cVelmarFtEndDriver* gain = GainOf(channel)) gain->CommitScale();
}

void cVelmarAcqIF::BuildChannelMasks() {
  BuildVelmarChannelMasks(g_InstalledChannels, g_EverInstalledChannels,
                          g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent),
                          g_InstrumentInfo.IsFourChannel());
}

double cVelmarAcqIF::GetChannelTimeOffset(int32_t source) {
  cVelmarInterp* interp = g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr;
  if (!interp || source < 0 || source >= kVelmarChannels) return 0.0;
  int32_t scales[kVelmarChannels];
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    cVelmarFtEndDriver* gain = GainOf(c);
    scales[c] = gain ? gain->GetScale() : cVelmarFtEndDriver::kTopScale;
  }
  // The current trigger source; none: the lowest input that is on.
  int32_t trigger = GetCurrentTrigSource();
  for (int32_t c = 0; trigger < 0 && c < kVelmarChannels; ++c)
    if (GetControlInt(ChannelGroup(c), kChDisplay) != 0) trigger = c;
  return static_cast<float>(interp->GetChannelTimeOffset(source, trigger, scales));
}

int32_t cVelmarAcqIF::CheckChannelStates(sAcqRecord* record) {
  if (!record || !g_pSignalMgr) return 1;
  sSignalSet sources = record->sources;
  sSignalSetIter it(sources);
  int32_t id = 0;
  while (it.Next(id)) {
    if (id >= kVelmarChannels) continue;
    const cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (!s) continue;
    if (s->GetValidFlag() == 1 && RecordOutOfDate(*s) &&
        s->GetKind(kContextWindow1) <= kLastRealTimeKind &&
        s->GetKind(kContextCurrent) <= kLastAnalogKind)
      return 0;
  }
  return 1;
}

int32_t CorrectionFilterForRatio(double r) {
  if (r > kLimit1) return 0;
  if (r > kLimit2) return 1;
  if (r > kLimit3) return 2;
  return 3;
}

int32_t CorrectionFilterForInterval(uint32_t modeAttribute, double interval) {
  if (!(modeAttribute & kCorrectionOn)) return 0;
  return CorrectionFilterForRatio(interval * kUnitsPerSecond);
}

void cVelmarAcqIF::Init() {
  // Without the board no chip is claimed: the no-hardware start must not reach for chips.
  if (g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent))
    for (int32_t chip = 0; chip < kBoardChips; ++chip) g_InstrumentInfo.SetHwPresent(chip);
  g_InstrumentInfo.SetSpareFlagB(1);
}

int32_t cVelmarAcqIF::GetMaxMemoryDepth() {
  cVelmarAcqHwVars vars;
  return vars.GetMaxDepth(0, 0, 1);
}

void cVelmarAcqIF::GetMemoryDepthTable(const int32_t** table, int32_t* count) {
  if (table) *table = cVelmarAcqHwVars::DepthTable();
  if (count) *count = cVelmarAcqHwVars::kDepthCount;
}

int32_t cVelmarAcqIF::GetFixedDigitalDepth() { return cVelmarAcqHwVars::kDigitalDepth; }

void cVelmarAcqIF::CreateSelfTestObjects() {
  cAcqIF::CreateSelfTestObjects();
  VelmarSelfTestHooks().CreateObjects();
}

void cVelmarAcqIF::DeleteSelfTestObjects() {
  VelmarSelfTestHooks().DeleteObjects();
  cAcqIF::DeleteSelfTestObjects();
}

void cVelmarAcqIF::BeginPanelTest() { VelmarSelfTestHooks().ResetPanelTestState(); }
void cVelmarAcqIF::EndPanelTest() { VelmarSelfTestHooks().ResetPanelTestState(); }
void cVelmarAcqIF::ResetPanelTest() { VelmarSelfTestHooks().ResetPanelTestState(); }
bool cVelmarAcqIF::IsPanelTestDone() { return VelmarSelfTestHooks().IsPanelTestDone(); }

bool cVelmarAcqIF::IsValidPanelCode(uint32_t code) { return IsKeyLayoutPanelCode(code); }

void cVelmarAcqIF::EnableAcqInterrupts() {
  cAcqIF::EnableAcqInterrupts();
  if (g_pVelmarHwObj) g_pVelmarHwObj->SetControlBits(kControlInterrupts, true);
}

int32_t cVelmarAcqIF::RunPeriodicSelfCal(int32_t force) {
  // Without the board there is nothing to calibrate: success, and the timer stays off.
  if (!g_InstrumentInfo.IsHwPresent(0) || !g_pSelfCal) return 1;
  return g_pSelfCal->Rearm(force) ? 1 : 0;
}

void cVelmarAcqIF::TriggerDebugWrite(int32_t, int32_t select, int32_t pattern, int32_t) {
  LogicTrigDebugWrite(LogicTrigger().GetIF(), select, pattern);
}

void cVelmarAcqIF::SetTestLatch() {
  if (auto* chip = dynamic_cast<cVelmarLogicTrigIF*>(LogicTrigger().GetIF())) chip->SetTestFlag();
}

void cVelmarAcqIF::SetCalSignalMode(int32_t mode) {
  const int32_t code = mode >= 0 && mode < 3 ? kCalRouteFor[mode] : 0;
  if (g_pVelmarHwObj) g_pVelmarHwObj->SetCalSignalRouting(code);
}

void cVelmarAcqIF::CalSignalOff() {
  if (g_pVelmarHwObj) g_pVelmarHwObj->SetCalSignalRouting(kCalRouteOff);
}

void cVelmarAcqIF::RestoreHardwareState() {
  RestoreMainPassChipStates();
  if (g_pVelmarHwObj) g_pVelmarHwObj->RestoreHwState();
}

}  // namespace Velmar
