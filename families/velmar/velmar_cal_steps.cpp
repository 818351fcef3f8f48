/*
 * Carries out the single steps of a calibration run: it brings the settings to a known state, asks
 * for cables, starts the gain, offset, null and linearity routines, and names and records their
 * constants. Steps find an input's front end through CalFrontEnd, hand the work to its gain or
 * offset driver, and read results back from the block that front end points to. Two shared flags
 * say whether the memory controllers' state is put aside for the main pass or for a channel's
 * pass. HoldSlotState ends the first hold before it starts the second, and RestoreSlotState closes
 * the channel's pass. The accessors at the end each hand out one lasting object per step.
 */
#include "families/velmar/velmar_cal_steps.h"

#include <cstdio>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_if.h"
#include "acquisition/board_id.h"
#include "acquisition/front_end.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_prompts.h"
#include "core/busy_notice.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_offset.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/message_box.h"
#include "probes/probe_chip.h"
#include "probes/probe_globals.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "platform/ui/winuser.h"
#include "settings/cal_controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/setup_slots.h"
#include "settings/settings_bracket.h"

namespace Velmar {

namespace {

constexpr int32_t kPromptConnect50Ohm = 250, kPromptReconnect50Ohm = 251;
constexpr int32_t kPromptConnectAuxTrig = 252, kPromptDisconnectAll = 253;
constexpr int32_t kPromptConnectCable = 259, kPromptCheckCable = 260;
constexpr int32_t kFiftyOhmBoardIds[] = {25, 26, 28};
constexpr int32_t kRevisionA = 5, kRevisionB = 6;
constexpr int32_t kAllGroups = 44;
constexpr int32_t kMostReconnectPrompts = 10;
// The memory controllers' state selector: every block.
constexpr int32_t kWholeChipState = 2;
constexpr size_t kReasonChars = 160;
// The gain step's names start at its third value.
constexpr int32_t kFirstGainValueName = 2;
constexpr const char* kCalStepsBoxTitle = "Calibration";
// The channel control written again at the start, the acquisition control pressed after the
// defaults, and the preference controls the defaults pass over (group, id pairs, 0-ended).
constexpr int32_t kChannelRewrittenControl = 3;
constexpr int32_t kAcquisitionCalPress = 43;
constexpr int32_t kKeptPreferences[] = {kGroupPreferences, 1, kGroupPreferences, 2,
                                        kGroupPreferences, 3, kGroupPreferences, 4, 0};

// The memory controllers' state as "Init Main Cal" leaves it, held while the main pass's raw
// records set the controllers up for themselves.
bool g_MainPassStatesHeld = false;
// Between "Init Slot Cal" and "End Slot Cal": the pass's state is put aside.
bool g_SlotPassStatesHeld = false;

// Tests the running flag first, so the steps can call this whether or not an acquisition is under
// way.
void PauseIfRunning() {
  if (g_AcqRunning.load()) PauseAcquisition();
}

// The update pass over every group, then the analyzer starts afresh.
void UpdateAndReset() {
  UpdateControls(0, kAllGroups);
  ResetAnalyzer(true);
}

}  // namespace

// The cast gives null both for a missing front end and for one of another type, so callers test
// the result before they use it.
cVelmarFrontEnd* CalFrontEnd(int32_t channel) {
  return dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(channel));
}

// Only exact matches count: 26 gives true, while 27, though it lies between two listed ids, gives
// false and leads to the supplied cable's prompts.
bool TakesFiftyOhmCable(int32_t boardId) {
  for (int32_t id : kFiftyOhmBoardIds)
    if (id == boardId) return true;
  return false;
}

int32_t cInitMainFrameCal::Run(int32_t /*channel*/) {
  if (g_VelmarBoardRevision == kRevisionA)
    CalLogPrintf("Acq Board Rev A");
  else if (g_VelmarBoardRevision == kRevisionB)
    CalLogPrintf("Acq Board Rev B");
  else
    CalLogPrintf("Acq Board Rev Unknown");
  // Each input's control 3 once more with its own value.
  const int32_t installed = g_InstrumentInfo.GetAnalogChannelCount();
  // The loop stops at the smaller of the installed inputs and kChannels, and an input without this
  // control is passed over.
  for (int32_t c = 0; c < installed && c < kChannels; ++c)
    if (sControl* control = FindControl(ChannelGroup(c), kChannelRewrittenControl))
      SetControlValue(GetControlCells(control).current, control);
  UpdateControls(0, kAllGroups);
  // Any answer but a pass ends the step here, before the defaults are loaded and before the memory
  // controllers' state is put aside, so nothing is left held by this call.
  if (const int32_t r = CalPrompt(kPromptDisconnectAll, 0, 0); r != kCalPassed) return r;
  PauseIfRunning();
  if (g_pCalMgr && g_pCalMgr->Header()) CalProgress(g_pCalMgr->Header()->mainCalTime);
  // Every setting to its default but the preferences, the display and the calibration's own
  // diagnostics and channel choice (the run puts the user's settings back at its end).
  const int32_t diagnostics = GetControlInt(kGroupCalibration, kCalDiagnostics);
  // Both values are read ahead of the reset loop, which does not exempt the calibration group, and
  // are written back once the defaults are in.
  const int32_t slot = GetControlInt(kGroupCalibration, kCalSlot);
  // The same list is cleared again further down. No path returns between the two calls, and an
  // early return added there would leave the controls flagged.
  SetControlsSkipFlag(kKeptPreferences);
  // The probe interface starts afresh: its events stop while the inputs' probe records go back
  // to their defaults, and come back once every input holds its default probe again.
  const bool probeEvents = g_pProbeInterface && g_pProbeInterface->DisableProbeEvents() != 0;
  {
    // The notice lives until the end of this block, so it spans the resets, the probe records and
    // the update pass that sends them out.
    sBusyNotice busy;
    for (int32_t g = 0; g < kControlGroupCount; ++g)
      if (g != kGroupPreferences && g != kGroupDisplay) ResetGroupDefaults(g, 0);
    ResetProbeCalRecords();
    for (int32_t c = 0; c < installed && c < kChannels; ++c)
      ProbeManagerNeighbours().ReinitProbeSettings(c, true);
    UpdateControls(0, kAllGroups);
  }
  // Events are enabled again only if DisableProbeEvents returned nonzero above. After a zero
  // return they are left as they are.
  if (probeEvents) g_pProbeInterface->EnableProbeEvents();
  ResetAnalyzer(true);
  PauseIfRunning();
  // The acquisition cycle's NVRAM byte starts from 0 after a calibration.
  WriteAcqCycleNvramByte(0);
  ClearControlsSkipFlag(kKeptPreferences);
  SetControlValueById(kGroupCalibration, kCalDiagnostics, diagnostics);
  SetControlValueById(kGroupCalibration, kCalSlot, slot);
  // Written after the group resets, which would otherwise come later and overwrite it. With
  // internalMode at 0 the flag keeps what the reset gave it.
  if (g_CmdSwitches.internalMode != 0) SetControlValueById(kGroupCalibration, kCalServiceFlag, 0);
  ClearAnalysisSetup(0);
  PressControlById(kGroupAcquisition, kAcquisitionCalPress);
  UpdateAndReset();
  // The main steps' raw records leave the memory controllers set up for them: their state goes
  // aside here and comes back before the channel passes (or at the run's end).
  if (g_pQuillonUtil) {
    // Saved as the last act, after UpdateAndReset, so the state that comes back later belongs to
    // the default settings just applied. The flag is set only when there is a controller object
    // that did the saving.
    g_pQuillonUtil->SaveChipStates(kWholeChipState);
    g_MainPassStatesHeld = true;
  }
  return kCalPassed;
}

RawRecordsBracket::RawRecordsBracket() {
  // Within a channel's pass nothing is saved here, and the destructor's restore brings back what
  // HoldSlotState put aside. Outside a pass this save is the one the destructor undoes. The
  // destructor does not look at the flag, so a bracket should not straddle the start or end of a
  // pass.
  if (!g_SlotPassStatesHeld && g_pQuillonUtil) g_pQuillonUtil->SaveChipStates(kWholeChipState);
}

RawRecordsBracket::~RawRecordsBracket() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kWholeChipState);
}

// The front end is marked before the call because the update pass at the end of
// ApplyAcquisitionAfterRawRecords is what sends the settings out. A null front end only skips the
// mark; the acquisition settings are still applied.
void ApplySettingsAfterRawRecords(int32_t channel) {
  if (cVelmarFrontEnd* fe = CalFrontEnd(channel)) fe->MarkForReprogram();
  ApplyAcquisitionAfterRawRecords();
}

// The order matters: the controllers' state comes back first, then the acquisition group is marked
// as changed, then the update runs. Restoring after the update could undo what the update had just
// written. Outside a channel's pass the restore does nothing and only the settings are sent.
void ApplyAcquisitionAfterRawRecords() {
  RestoreHeldChipStates();
  MarkGroupChanged(kGroupAcquisition, 0, 1);
  UpdateControls(1, kAllGroups);
}

// Clearing the flag makes repeated calls harmless. HoldSlotState and cInitSecondaryCal both call
// this, and whichever comes first does the restore while the later one returns at once.
void RestoreMainPassChipStates() {
  if (!g_MainPassStatesHeld) return;
  g_MainPassStatesHeld = false;
  if (g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kWholeChipState);
}

// The main pass's hold is ended before the new save, so what is put aside is the state from the
// end of cInitMainFrameCal and not the one the main steps' raw records left behind.
void HoldSlotState() {
  PauseIfRunning();
  RestoreMainPassChipStates();
  // The pass's raw records set the memory controllers up for themselves: their state goes aside
  // and "End Slot Cal" puts it back.
  if (g_pQuillonUtil) g_pQuillonUtil->SaveChipStates(kWholeChipState);
  g_SlotPassStatesHeld = true;
}

void RestoreHeldChipStates() {
  if (g_SlotPassStatesHeld && g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kWholeChipState);
}

// Expects an earlier HoldSlotState, since the restore here does not depend on the flag. Clearing
// the flag afterwards makes RestoreHeldChipStates do nothing and lets a RawRecordsBracket save for
// itself again.
void RestoreSlotState(int32_t channel) {
  PauseIfRunning();
  if (g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kWholeChipState);
  g_SlotPassStatesHeld = false;
  // The channel's front end as its settings have it (the steps left it on their last setting).
  if (cVelmarFrontEnd* fe = CalFrontEnd(channel)) {
    fe->MarkForReprogram();
    fe->ApplyVertical();
  }
}

int32_t cInitSlotCal::Run(int32_t channel) {
  HoldSlotState();
  if (g_pCalMgr && g_pCalMgr->Header() && channel >= 0 && channel < kChannels) {
    const sFrameCalHeader& h = *g_pCalMgr->Header();
    // Channel 0 announces slotRefTime[0], the other inputs their own slotCalTime entry. The range
    // test above keeps the index between 0 and kChannels - 1; for a channel outside it no time is
    // announced, but the step still runs.
    CalProgress(channel == 0 ? h.slotRefTime[0] : h.slotCalTime[channel]);
  }
  UpdateAndReset();
  return kCalPassed;
}

int32_t cConnectCalSignal::Run(int32_t channel) {
  const bool fiftyOhm = TakesFiftyOhmCable(GetAcqBoardId());
  int32_t result = CalPrompt(fiftyOhm ? kPromptConnect50Ohm : kPromptConnectCable, channel, 1);
  // The first input is asked once and its answer returned as it is, without a look at the signal.
  if (channel == 0) return result;
  // CheckCalSignal returns true while the signal is missing, so the loop goes on as long as it
  // says true. Without a front end there is nothing to check and the first answer stands. A prompt
  // that does not pass also ends the loop, and its result is returned.
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  // Asked again while no signal comes; a prompt answered at once time after time (nobody at the
  // instrument) would ask for ever, so the run is given up after kMostReconnectPrompts.
  for (int32_t asked = 0; result == kCalPassed && fe && fe->GetGainDriver()->CheckCalSignal();
       ++asked) {
    // The count covers the repeated prompts, not the first one. Checks that fail with asked at 0
    // to 9 lead to ten more prompts; the eleventh failed check finds asked at 10 and aborts.
    if (asked == kMostReconnectPrompts) {
      char text[kReasonChars];
      std::snprintf(text, sizeof text, "Connection not detected on Channel %d", channel + 1);
      CalLogPrintf("%s", text);
      NoteCalAbortReason(text);
      return kCalAborted;
    }
    result = fiftyOhm ? CalPrompt(kPromptReconnect50Ohm, channel, 1)
                      : CalPrompt(kPromptCheckCable, channel, 0);
  }
  return result;
}

// A missing front end takes the same path as a missing signal. The driver's false means that the
// signal is there.
int32_t cTestCalConnection::Run(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  if (fe && !fe->GetGainDriver()->CheckCalSignal()) return kCalPassed;
  char text[kReasonChars];
  std::snprintf(text, sizeof text,
                "Calibration Failure, you must connect Aux Out to Channel %d.  Please restart the "
                "calibration procedure",
                channel + 1);
  // The reason is noted before the box opens, so it is already in place while the box waits for an
  // answer.
  NoteCalAbortReason(text);
  cCalNeighbours& n = CalNeighbours();
  n.Beep();
  // The answer is not read: OK and Cancel both lead to kCalAborted.
  ui::MessageBox(n.CalDialogWindow(), text, kCalStepsBoxTitle, MB_OKCANCEL);
  return kCalAborted;
}

// The channel's state is put back before the update pass, so that pass and the analyzer's reset
// already work on the restored controllers and front end.
int32_t cEndSlotCal::Run(int32_t channel) {
  RestoreSlotState(channel);
  UpdateAndReset();
  return kCalPassed;
}

int32_t cInitSecondaryCal::Run(int32_t /*channel*/) {
  RestoreMainPassChipStates();
  if (g_pCalMgr && g_pCalMgr->Header()) CalProgress(g_pCalMgr->Header()->secondaryCalTime);
  return kCalPassed;
}

// Asks once and passes the answer on; unlike cConnectCalSignal, it does not check that a signal
// arrives.
int32_t cConnectCalSignalToAuxTrig::Run(int32_t /*channel*/) {
  return CalPrompt(kPromptConnectAuxTrig, 0, 1);
}

// Switches every input at once, whatever channel is passed, and skips inputs without a Velmar
// front end. Protection then stays off until EnableOverload is called, which in these steps is the
// work of cEnableOvlCal.
int32_t cDisableOvlCal::Run(int32_t /*channel*/) {
  for (int32_t c = 0; c < kChannels; ++c)
    if (cVelmarFrontEnd* fe = CalFrontEnd(c)) fe->GetGainDriver()->DisableOverload();
  return kCalPassed;
}

int32_t cEnableOvlCal::Run(int32_t /*channel*/) {
  for (int32_t c = 0; c < kChannels; ++c)
    if (cVelmarFrontEnd* fe = CalFrontEnd(c)) fe->GetGainDriver()->EnableOverload();
  CalNeighbours().Beep();
  return kCalPassed;
}

// ranChannel_ starts at 0, so before the first Run this reads the first input's constants. The
// pointer leads into the front end's block and is not a copy.
const sVelmarVertChanCal* cVelmarChannelCal::RanChannelCal() const {
  cVelmarFrontEnd* fe = CalFrontEnd(ranChannel_);
  return fe && fe->Hw().block ? &fe->Hw().block->vert[ranChannel_] : nullptr;
}

cVelmarGainLimitsCal::cVelmarGainLimitsCal() : cVelmarChannelCal(kLimits, "GainLimit") {}

// The input is remembered before the front end is looked up, so RecordValues refers to this input
// even when the calibration fails.
int32_t cVelmarGainLimitsCal::Run(int32_t channel) {
  RunsFor(channel);
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  return fe ? fe->GetGainDriver()->RunGainLimitsCal() : kCalFailed;
}

// Names and values are matched by position alone, so this order has to stay the same as in
// RecordValues: with first at 20, the 4 dB limit is value 22 in both.
void cVelmarGainLimitsCal::NameValues(int32_t first) {
  static const char* const kNames[kLimits] = {"1dB Limit", "3dB Limit", "4dB Limit", "6dB Limit"};
  for (int32_t i = 0; i < kLimits; ++i) SetValueName(first + i, kNames[i]);
}

void cVelmarGainLimitsCal::RecordValues(int32_t first) {
  const sVelmarVertChanCal* v = RanChannelCal();
  if (!v) return;
  const int32_t limits[kLimits] = {v->maxDac1dB, v->maxDac3dB, v->maxDac4dB, v->maxDac6dB};
  for (int32_t i = 0; i < kLimits; ++i) RecordValue(first + i, limits[i]);
}

// CalProgress is handed over as a callback, so the driver can report progress while the routine
// runs.
int32_t cVelmarGainCal::Run(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  return fe ? fe->GetGainDriver()->RunGainCal(CalProgress) : kCalFailed;
}

// The defaults depend on the board revision as well as the input. They go into the block only, and
// nothing happens without one.
void cVelmarGainCal::SetDefaults(int32_t channel) {
  if (cVelmarFrontEnd* fe = CalFrontEnd(channel); fe && fe->Hw().block)
    cVelmarFtEndDriver::SetChannelDefaults(*fe->Hw().block, channel, g_VelmarBoardRevision);
}

// The fourteen names fill first + 2 to first + 15, in pairs of gain and offset per range; "100mV
// Gain", for example, lands on first + 8.
void cVelmarGainCal::NameValues(int32_t first) {
  static const char* const kNames[] = {"10mV Gain",   "10mV Offset", "20mV Gain",  "20mV Offset",
                                       "50mV Gain",   "50mV Offset", "100mV Gain", "100mV Offset",
                                       "200mV Gain",  "200mV Offset", "500mV Gain", "500mV Offset",
                                       "1V Gain",     "1V Offset"};
  int32_t i = first + kFirstGainValueName;
  for (const char* name : kNames) SetValueName(i++, name);
}

cVelmarLinearityCal::cVelmarLinearityCal()
    : cVelmarChannelCal(kVelmarScales * kCoefficients, "Linearity") {}

int32_t cVelmarLinearityCal::Run(int32_t channel) {
  RunsFor(channel);
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  return fe ? fe->GetGainDriver()->RunLinearityCal(CalProgress) : kCalFailed;
}

// Values run scale by scale, with the highest coefficient first. For s = 2 and k = 1 the position
// is first + 9 and the name ends in B2, since 4 - 1 - 1 = 2.
void cVelmarLinearityCal::NameValues(int32_t first) {
  char name[kNameBytes];
  for (int32_t s = 0; s < kVelmarScales; ++s)
    for (int32_t k = 0; k < kCoefficients; ++k) {
      std::snprintf(name, sizeof name, "LinEq Range: %d : B%d", s, kCoefficients - 1 - k);
      SetValueName(first + s * kCoefficients + k, name);
    }
}

// Uses the same reversed order as NameValues: position first + 9 takes linearity[2] of scale 2.
// Changing the order in one of the two would put values under the wrong names.
void cVelmarLinearityCal::RecordValues(int32_t first) {
  const sVelmarVertChanCal* v = RanChannelCal();
  if (!v) return;
  for (int32_t s = 0; s < kVelmarScales; ++s)
    for (int32_t k = 0; k < kCoefficients; ++k)
      RecordValue(first + s * kCoefficients + k, v->scale[s].linearity[kCoefficients - 1 - k]);
}

cVelmarNullOffsetCal::cVelmarNullOffsetCal() : cCal(kChannels, "Null Offset") {}

// A failure on one input does not keep the others from being calibrated, but the step as a whole
// then reports failure. An abort ends the loop at once and outranks earlier failures. An input
// without a front end counts as failed.
int32_t cVelmarNullOffsetCal::Run(int32_t /*channel*/) {
  int32_t result = kCalPassed;
  for (int32_t c = 0; c < kChannels; ++c) {
    cVelmarFrontEnd* fe = CalFrontEnd(c);
    const int32_t r = fe ? fe->GetOffsetDriver()->RunNullOffsetCal() : kCalFailed;
    if (r == kCalAborted) return kCalAborted;
    if (r != kCalPassed) result = kCalFailed;
  }
  return result;
}

void cVelmarNullOffsetCal::SetDefaults(int32_t /*channel*/) {
  for (int32_t c = 0; c < kChannels; ++c)
    if (cVelmarFrontEnd* fe = CalFrontEnd(c); fe && fe->Hw().block)
      cVelmarOffsetDriver::SetNullDefault(*fe->Hw().block, c);
}

void cVelmarNullOffsetCal::NameValues(int32_t first) {
  char name[kNameBytes];
  for (int32_t c = 0; c < kChannels; ++c) {
    std::snprintf(name, sizeof name, "Ch.%d NullOffset DAC", c + 1);
    SetValueName(first + c, name);
  }
}

// An input without a block leaves its position unrecorded, and the later inputs do not move up:
// input 3 is still recorded at first + 2.
void cVelmarNullOffsetCal::RecordValues(int32_t first) {
  for (int32_t c = 0; c < kChannels; ++c)
    if (cVelmarFrontEnd* fe = CalFrontEnd(c); fe && fe->Hw().block)
      RecordValue(first + c, fe->Hw().block->vert[c].offsetNull);
}

cVelmarOffsetCal::cVelmarOffsetCal() : cCal(0, "Offset") {}

int32_t cVelmarOffsetCal::Run(int32_t channel) {
  cVelmarFrontEnd* fe = CalFrontEnd(channel);
  return fe ? fe->GetOffsetDriver()->RunOffsetCal(CalProgress) : kCalFailed;
}

void cVelmarOffsetCal::SetDefaults(int32_t channel) {
  if (cVelmarFrontEnd* fe = CalFrontEnd(channel); fe && fe->Hw().block)
    cVelmarOffsetDriver::SetScaleDefaults(*fe->Hw().block, channel);
}

// Sixteen names are given out by position, from first to first + 15, so adding or moving an entry
// shifts every name after it.
void cVelmarOffsetCal::NameValues(int32_t first) {
  static const char* const kNames[] = {
      "5mV OffDac Scale",  "10mV OffDac Scale",  "20mV OffDac Scale",  "50mV OffDac Scale",
      "100mV OffDac Scale", "200mV OffDac Scale", "500mV OffDac Scale", "1V OffDac Zero",
      "5mV OffDac Zero",   "10mV OffDac Zero",   "20mV OffDac Zero",   "50mV OffDac Zero",
      "100mV OffDac Zero", "200mV OffDac Zero",  "500mV OffDac Zero",  "1V OffDac Scale"};
  int32_t i = first;
  for (const char* name : kNames) SetValueName(i++, name);
}

// The static is built on the first call, and later calls return the same object. References to it
// therefore stay valid until the program ends, and what a step remembers lasts from one call to
// the next. The accessors below work alike.
cInitMainFrameCal& InitMainFrameCal() {
  static cInitMainFrameCal step;
  return step;
}
cInitSlotCal& InitSlotCal() {
  static cInitSlotCal step;
  return step;
}
cEndSlotCal& EndSlotCal() {
  static cEndSlotCal step;
  return step;
}
cInitSecondaryCal& InitSecondaryCal() {
  static cInitSecondaryCal step;
  return step;
}
cConnectCalSignal& ConnectCalSignal() {
  static cConnectCalSignal step;
  return step;
}
cTestCalConnection& TestCalConnection() {
  static cTestCalConnection step;
  return step;
}
cConnectCalSignalToAuxTrig& ConnectCalSignalToAuxTrig() {
  static cConnectCalSignalToAuxTrig step;
  return step;
}
cDisableOvlCal& DisableOvlCal() {
  static cDisableOvlCal step;
  return step;
}
cEnableOvlCal& EnableOvlCal() {
  static cEnableOvlCal step;
  return step;
}
// One object serves all inputs, so RecordValues has to be called before Run moves on to another
// input, or it records that one instead.
cVelmarGainLimitsCal& VelmarGainLimitsCal() {
  static cVelmarGainLimitsCal step;
  return step;
}
cVelmarGainCal& VelmarGainCal() {
  static cVelmarGainCal step;
  return step;
}
cVelmarNullOffsetCal& VelmarNullOffsetCal() {
  static cVelmarNullOffsetCal step;
  return step;
}

cVelmarOffsetCal& VelmarOffsetCal() {
  static cVelmarOffsetCal step;
  return step;
}

// Shared by all inputs like the gain limits step: it holds only the input of its latest Run.
cVelmarLinearityCal& VelmarLinearityCal() {
  static cVelmarLinearityCal step;
  return step;
}

}  // namespace Velmar
