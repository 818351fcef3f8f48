// The view's commands that write one setting directly, with the rules that give their items the
// check mark and grey state of the current values. The writes go through the user interface's
// setters (refused with message 30 under remote control); the marks always read the controls.
#include <iterator>

#include "gui/control_support.h"
#include "gui/horizontal_readouts.h"
#include "gui/mask_test_dlg.h"
#include "gui/scope_view.h"
#include "core/run_state.h"
#include "gui/view_commands.h"
#include "settings/acquisition_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"

namespace view_setting_commands {

// What a row of the simple table does and how its item shows.
enum : uint32_t {
  kWriteValue = 1u << 0,     // the control = value
  kWriteFlip = 1u << 1,      // the control = 1 when it was not 1, else 0
  kWriteNext = 1u << 2,      // the control steps to its next allowed entry
  kCheckEqual = 1u << 3,     // checked when the control = value
  kCheckOn = 1u << 4,        // checked when the control is not 0
  kEnableAllowed = 1u << 5,  // enabled when value is allowed in the control
  kEnableChoice = 1u << 6,   // enabled when the control allows more than one value
};

// The one value field serves three uses: it is what kWriteValue writes, what kCheckEqual compares
// with and what kEnableAllowed looks up in the control's choices. A flip or next row therefore
// still carries a value when its mark or grey state needs one.
struct sSettingRow {
  UINT command;
  int32_t group;
  int32_t id;
  int32_t value;
  uint32_t how;
};

// An id means something only together with its group: 5 is the grid switch in the display group,
// averaging in the acquisition group and roll mode in the display configuration group. Passing an
// id with the wrong group reaches a different control.
constexpr int32_t kDisplayModeId = 7, kGridCountId = 2, kPersistenceId = 6, kConnectDotsId = 0;
constexpr int32_t kGridOnId = 5, kResultsInsideId = 22, kLabelStateId = 23;
constexpr int32_t kRealTimeId = 4, kAveragingId = 5, kRealTimeModeId = 6, kInterpolationId = 13;
constexpr int32_t kRollModeId = 5, kDelayedSweepId = 2, kReferenceId = 3;
constexpr int32_t kSweepId = 0, kTriggerModeId = 2, kEdgeSourceId = 7, kGlitchPolarityId = 9;
constexpr int32_t kGlitchSourceId = 110;
constexpr int32_t kMarkerModeId = 0, kShowValuesId = 1;
constexpr int32_t kHistogramOnId = 0, kHistogramAxisId = 2, kHistogramScaleId = 9;
constexpr int32_t kHistogramWindowId = 26;
constexpr int32_t kMaskOnId = 0, kUseFileSetupId = 52, kClearMaskId = 55, kStartMaskId = 68;
constexpr int32_t kStopMaskId = 69, kInvertMaskId = 72, kAlignMaskId = 77, kFailuresRecordedId = 81;
constexpr int32_t kFirstFailureId = 86, kNoFirstFailureId = 121;
constexpr int32_t kTransparencyId = 0, kDialogModeId = 1, kParentAccessId = 2;
constexpr int32_t kOptimiseId = 3, kTimeoutId = 4, kWindowsDisplayCtrlId = 26;

constexpr int32_t kNormalDisplay = 0, kVastview = 2, kPeakDetect = 1, kModalDialogs = 2;
constexpr int32_t kEdgeMode = 0, kGlitchMode = 1, kAdvancedMode = 2;
constexpr int32_t kTrackMeasurements = 3;
constexpr int32_t kFirstAutoSweep = 2, kLastAutoSweep = 4;
// Taking this base from a digital source command gives the source number: 32661 - 32657 = 4 and
// 32676 - 32657 = 19, so the digital sources continue after the channel numbers 0 to 3.
constexpr int32_t kDigitalSourceBase = 32657;
constexpr int32_t kAuxSource = 36, kLineSource = 37;
constexpr int32_t kExternalSource = 3;

// The radio item pattern: the command writes its value and the item is marked while the control
// holds that value. Rows that share a control then exclude each other without any code for it.
constexpr uint32_t kSet = kWriteValue | kCheckEqual;
// Each command may stand here once, because FindRow stops at the first match, and it must also be
// routed in kSettingViewCommands. Some rows are only half used: 2422 has no write flag because
// RunRoll does the writing, and 32486 and 32487 have no check flag because UpdateAdvancedMode and
// UpdateAutoSweep set their marks.
constexpr sSettingRow kSettingRows[] = {
    // Display mode, grids, persistence and the display switches.
    {32584, kGroupDisplay, kDisplayModeId, 0, kSet},
    {32576, kGroupDisplay, kDisplayModeId, 1, kSet},
    {32654, kGroupDisplay, kGridCountId, 1, kSet | kEnableAllowed},
    {32613, kGroupDisplay, kGridCountId, 2, kSet | kEnableAllowed},
    {32655, kGroupDisplay, kGridCountId, 4, kSet | kEnableAllowed},
    {32499, kGroupDisplay, kConnectDotsId, 1, kWriteFlip | kCheckEqual | kEnableAllowed},
    {32480, kGroupDisplay, kGridOnId, 1, kWriteNext | kCheckEqual},
    {32448, kGroupDisplay, kResultsInsideId, 0, kWriteNext | kCheckOn},
    {32638, kGroupDisplay, kLabelStateId, 0, kWriteNext | kCheckOn},
    // Acquisition.
    {32506, kGroupAcquisition, kInterpolationId, 1, kWriteFlip | kCheckEqual | kEnableChoice},
    {32478, kGroupAcquisition, kRealTimeId, 0, kSet},
    // Horizontal.
    {2422, kGroupDisplayConfig, kRollModeId, 0, kCheckOn},
    {32498, kGroupTimebase, kDelayedSweepId, 1, kWriteNext | kCheckEqual | kEnableAllowed},
    {32531, kGroupTimebase, kReferenceId, 0, kSet},
    {32532, kGroupTimebase, kReferenceId, 1, kSet},
    {32533, kGroupTimebase, kReferenceId, 2, kSet},
    // Trigger mode and sweep.
    {32484, kGroupTrigger, kTriggerModeId, kEdgeMode, kSet},
    {32485, kGroupTrigger, kTriggerModeId, kGlitchMode, kSet},
    {32486, kGroupTrigger, kTriggerModeId, kAdvancedMode, kWriteValue},
    {32487, kGroupTrigger, kSweepId, kFirstAutoSweep, kWriteValue},
    {32488, kGroupTrigger, kSweepId, 0, kSet},
    {32489, kGroupTrigger, kSweepId, 1, kSet},
    // Markers.
    {32512, kGroupMarkers, kMarkerModeId, 0, kSet},
    {32513, kGroupMarkers, kMarkerModeId, 2, kSet},
    {32514, kGroupMarkers, kMarkerModeId, 1, kSet},
    {32515, kGroupMarkers, kMarkerModeId, kTrackMeasurements, kSet},
    // Histogram.
    {32591, kGroupHistogram, kHistogramAxisId, 0, kSet},
    {32592, kGroupHistogram, kHistogramAxisId, 1, kSet},
    {32593, kGroupHistogram, kHistogramScaleId, 0, kSet},
    {32594, kGroupHistogram, kHistogramScaleId, 1, kSet},
    // Mask test.
    {32606, kGroupMaskTest, kUseFileSetupId, 0, kWriteNext | kCheckOn},
    // Dialogs.
    {32452, kGroupPreferences, kDialogModeId, 1, kWriteFlip | kCheckEqual},
    {32455, kGroupPreferences, kDialogModeId, kModalDialogs, kSet},
    {32456, kGroupPreferences, kDialogModeId, 0, kSet},
    {32457, kGroupPreferences, kDialogModeId, 1, kSet},
    {32460, kGroupPreferences, kOptimiseId, 0, kSet},
    {32461, kGroupPreferences, kOptimiseId, 1, kSet},
    {32462, kGroupPreferences, kTimeoutId, 0, kSet},
    {32463, kGroupPreferences, kTimeoutId, 1, kSet},
    {32464, kGroupPreferences, kTimeoutId, 2, kSet},
};

// Returns null for a command without a row. RunRow and UpdateRow use the result untested, so every
// command in a range routed to them must have a row here.
const sSettingRow* FindRow(UINT id) {
  for (const sSettingRow& r : kSettingRows)
    if (r.command == id) return &r;
  return nullptr;
}

int32_t Value(int32_t group, int32_t id) { return GetControlInt(group, id); }
bool Is(int32_t group, int32_t id, int32_t value) { return Value(group, id) == value; }

// False as well when no choice list is found for the control, which greys the item.
bool Allowed(int32_t group, int32_t id, int32_t value) {
  const sOneOfNValue* v = RecordChoices(FindControl(group, id));
  return v && ChoiceAllowed(*v, value);
}

// Counts the entries that are allowed now, not those that exist: a control with two entries of
// which one is allowed counts 1 and its item is greyed, as there is nothing to switch to.
bool SeveralAllowed(int32_t group, int32_t id) {
  const sOneOfNValue* v = RecordChoices(FindControl(group, id));
  if (!v) return false;
  int32_t allowed = 0;
  for (int32_t i = 0; i < v->count; ++i)
    if (ChoiceAllowed(*v, v->entries[i].value)) ++allowed;
  return allowed > 1;
}

// The direct write of a command, committed (the setters refuse it under remote control).
void Write(int32_t group, int32_t id, int32_t value) {
  // A command whose control is not found does nothing.
  if (FindControl(group, id)) UiSetControlById(group, id, value);
}

// No row carries more than one write flag, so one command makes at most one write. A flip treats
// everything but 1 as off: for 32452 a dialog mode of 2 becomes 1, and 1 becomes 0.
void RunRow(UINT id) {
  const sSettingRow* r = FindRow(id);
  if (r->how & kWriteValue) Write(r->group, r->id, r->value);
  if (r->how & kWriteFlip) Write(r->group, r->id, Is(r->group, r->id, 1) ? 0 : 1);
  // Stepping does not pass through Write, so it needs its own test that the control exists.
  if ((r->how & kWriteNext) && FindControl(r->group, r->id)) UiSelectNextChoiceById(r->group, r->id);
}

// Only the fields whose flags are set are touched; the others keep what the caller put in. A row
// with both check flags would end up with the kCheckOn result, since that line runs last.
void UpdateRow(UINT id, sCommandState* s) {
  const sSettingRow* r = FindRow(id);
  if (r->how & kCheckEqual) s->checked = Is(r->group, r->id, r->value);
  if (r->how & kCheckOn) s->checked = Value(r->group, r->id) != 0;
  if (r->how & kEnableAllowed) s->enabled = Allowed(r->group, r->id, r->value);
  if (r->how & kEnableChoice) s->enabled = SeveralAllowed(r->group, r->id);
}

// ---- rows with rules of their own

void RunVastview(UINT) { Write(kGroupDisplay, kDisplayModeId, kVastview); }
void UpdateVastview(UINT, sCommandState* s) {
  // The item is greyed while the mask test is on, but its mark keeps following the display mode.
  s->enabled = Value(kGroupMaskTest, kMaskOnId) == 0;
  s->checked = Is(kGroupDisplay, kDisplayModeId, kVastview);
}

// Indexed by the distance from the first command: 32481 writes 0, 32482 writes 1 and 32483 writes
// 5. The command range in kSettingViewCommands must stay as long as this array, or the index runs
// past its end.
constexpr int32_t kPersistenceValues[] = {0, 1, 5};
constexpr UINT kFirstPersistenceCommand = 32481;
void RunPersistence(UINT id) {
  Write(kGroupDisplay, kPersistenceId, kPersistenceValues[id - kFirstPersistenceCommand]);
}
void UpdatePersistence(UINT id, sCommandState* s) {
  const int32_t value = kPersistenceValues[id - kFirstPersistenceCommand];
  // Persistence can be chosen only in the normal display mode, and only where the control allows
  // the value. The mark below ignores both conditions and shows the stored value in other display
  // modes too.
  s->enabled = Allowed(kGroupDisplay, kPersistenceId, value) &&
               Is(kGroupDisplay, kDisplayModeId, kNormalDisplay);
  s->checked = Is(kGroupDisplay, kPersistenceId, value);
}

bool PeakDetectOn() { return Is(kGroupAcquisition, kRealTimeModeId, kPeakDetect); }
void RunAveraging(UINT) {
  // The same rule greys the item, so a command that still arrives during peak detect changes
  // nothing.
  if (PeakDetectOn()) return;
  Write(kGroupAcquisition, kAveragingId, Is(kGroupAcquisition, kAveragingId, 1) ? 0 : 1);
}
void UpdateAveraging(UINT, sCommandState* s) {
  s->enabled = !PeakDetectOn();
  // A stored averaging value of 1 is not shown as checked while peak detect greys the item.
  s->checked = s->enabled && Is(kGroupAcquisition, kAveragingId, 1);
}

// Real-time sampling in one of its three modes.
struct sSamplingRow {
  UINT command;
  int32_t mode;
};
// The command numbers are not consecutive, so the mode comes from this table and not from a
// subtraction: 32476 is mode 0, 32477 mode 1 and 32650 mode 2.
constexpr sSamplingRow kSamplingRows[] = {{32476, 0}, {32477, kPeakDetect}, {32650, 2}};
int32_t SamplingMode(UINT id) {
  for (const sSamplingRow& r : kSamplingRows)
    if (r.command == id) return r.mode;
  // Not reached by the commands routed to RunSampling and UpdateSampling, which all have a row.
  return 0;
}
// Two settings make up one choice, and each Write is a change of its own, so between them
// real-time sampling is already on with the previous mode.
void RunSampling(UINT id) {
  Write(kGroupAcquisition, kRealTimeId, 1);
  Write(kGroupAcquisition, kRealTimeModeId, SamplingMode(id));
}
void UpdateSampling(UINT id, sCommandState* s) {
  const int32_t mode = SamplingMode(id);
  // A blocked peak detect item is greyed and left at once, with its check mark as the caller set
  // it.
  if (mode == kPeakDetect && IsPeakDetectBlocked()) {
    s->enabled = false;
    return;
  }
  // Both settings have to agree. Command 32478 writes only the real-time switch, so the mode can
  // still hold a value while real-time sampling is off, and testing the mode alone would mark a
  // second item next to 32478.
  s->checked = Is(kGroupAcquisition, kRealTimeId, 1) && Is(kGroupAcquisition, kRealTimeModeId, mode);
}

// Every value but 0 counts as on and goes to 0. The mark comes from UpdateRow through the 2422
// row, whose kCheckOn uses the same rule.
void RunRoll(UINT) { Write(kGroupDisplayConfig, kRollModeId, Value(kGroupDisplayConfig, kRollModeId) ? 0 : 1); }

constexpr UINT kSampleRateCommand = 32651;
// The distance from the first command is the unit itself: 32651 sets 0 and 32652 sets 1.
void RunSampleUnits(UINT id) { SetSampleUnits(static_cast<int32_t>(id - kSampleRateCommand)); }
void UpdateSampleUnits(UINT id, sCommandState* s) {
  s->checked = GetSampleUnits() == static_cast<int32_t>(id - kSampleRateCommand);
}

// The command writes 2, but each trigger mode from 2 upwards counts as advanced. With mode 4 the
// item is still marked, which a plain comparison with 2 would miss.
void UpdateAdvancedMode(UINT, sCommandState* s) {
  s->checked = Value(kGroupTrigger, kTriggerModeId) >= kAdvancedMode;
}
// The command writes 2, while 3 and 4 keep the item marked too. Sweep values 0 and 1 belong to the
// rows 32488 and 32489.
void UpdateAutoSweep(UINT, sCommandState* s) {
  const int32_t sweep = Value(kGroupTrigger, kSweepId);
  s->checked = sweep >= kFirstAutoSweep && sweep <= kLastAutoSweep;
}

// The trigger sources: the edge source in edge mode, the glitch source in glitch mode, nothing in
// the other modes.
constexpr UINT kFirstChannelSourceCommand = 32492;
constexpr UINT kExternalSourceCommand = 32502;
constexpr UINT kAuxSourceCommand = 32496;
// Turns a menu command into the number stored in a source control: 32492 to 32495 give 0 to 3,
// 32502 gives 3, 32496 gives 36 and 32497 gives 37. Whatever is left is taken for a digital
// source, so a new source command needs its own test before the last line.
int32_t SourceOf(UINT id) {
  if (id == kExternalSourceCommand) return kExternalSource;
  if (id == kAuxSourceCommand) return kAuxSource;
  if (id == kAuxSourceCommand + 1) return kLineSource;
  if (id >= kFirstChannelSourceCommand && id < kFirstChannelSourceCommand + 4)
    return static_cast<int32_t>(id - kFirstChannelSourceCommand);
  return static_cast<int32_t>(id) - kDigitalSourceBase;
}
// These two sources are neither written nor offered in glitch mode.
bool EdgeOnly(UINT id) { return id == kAuxSourceCommand || id == kAuxSourceCommand + 1; }
int32_t TriggerMode() { return Value(kGroupTrigger, kTriggerModeId); }

// The trigger mode picks the control that receives the source. From mode 2 upwards neither test
// holds and nothing is written; UpdateSource greys the items under the same conditions, so the two
// have to change together.
void RunSource(UINT id) {
  const int32_t mode = TriggerMode();
  if (mode == kEdgeMode) Write(kGroupTrigger, kEdgeSourceId, SourceOf(id));
  if (mode == kGlitchMode && !EdgeOnly(id)) Write(kGroupTrigger, kGlitchSourceId, SourceOf(id));
}
void UpdateSource(UINT id, sCommandState* s) {
  const int32_t mode = TriggerMode();
  if (mode == kEdgeMode || (mode == kGlitchMode && !EdgeOnly(id))) {
    s->checked = Is(kGroupTrigger, mode == kEdgeMode ? kEdgeSourceId : kGlitchSourceId, SourceOf(id));
    return;
  }
  s->enabled = false;
}

// Rising and falling: the slope of the edge source, or the glitch polarity.
constexpr UINT kRisingCommand = 32490;
void RunSlope(UINT id) {
  const int32_t rising = id == kRisingCommand ? 1 : 0;
  const int32_t mode = TriggerMode();
  if (mode == kEdgeMode) {
    // The slope control is looked up for the current edge source, and the write uses the group and
    // id of the control found. Without one the command does nothing.
    if (sControl* slope = FindEdgeSlopeControl(Value(kGroupTrigger, kEdgeSourceId)))
      UiSetControlById(slope->group, slope->id, rising);
  } else if (mode == kGlitchMode) {
    Write(kGroupTrigger, kGlitchPolarityId, rising);
  }
}
void UpdateSlope(UINT id, sCommandState* s) {
  const int32_t rising = id == kRisingCommand ? 1 : 0;
  const int32_t mode = TriggerMode();
  // Null has two meanings here: the trigger is not in edge mode, or the edge source has no slope
  // control. In the second case the glitch test below fails as well and the item ends up greyed.
  const sControl* slope =
      mode == kEdgeMode ? FindEdgeSlopeControl(Value(kGroupTrigger, kEdgeSourceId)) : nullptr;
  if (slope) {
    s->checked = Is(slope->group, slope->id, rising);
  } else if (mode == kGlitchMode) {
    s->checked = Is(kGroupTrigger, kGlitchPolarityId, rising);
  } else {
    s->enabled = false;
  }
}

void RunShowValues(UINT) {
  if (FindControl(kGroupMarkers, kShowValuesId)) UiSelectNextChoiceById(kGroupMarkers, kShowValuesId);
}
void UpdateShowValues(UINT, sCommandState* s) {
  // The values can be switched only while the markers track measurements; the mark shows the
  // stored setting in every marker mode.
  s->enabled = Is(kGroupMarkers, kMarkerModeId, kTrackMeasurements);
  s->checked = Is(kGroupMarkers, kShowValuesId, 1);
}

// The "Enable" items of the colour grade, histogram and mask menus show while the feature is on:
// choosing one turns it off.
void RunColourGradeOff(UINT) { Write(kGroupDisplay, kDisplayModeId, kNormalDisplay); }
void RunHistogramOff(UINT) { Write(kGroupHistogram, kHistogramOnId, 0); }
void RunMaskOff(UINT) { Write(kGroupMaskTest, kMaskOnId, 0); }
void CheckedAlways(UINT, sCommandState* s) { s->checked = true; }

// The press is handed to the view's neighbours, unlike RunClearMask, which presses the control
// itself and then commits.
void PressById(int32_t group, int32_t id) {
  if (FindControl(group, id)) ViewNeighbours().PressControl(group, id);
}
void RunHistogramWindow(UINT) { PressById(kGroupHistogram, kHistogramWindowId); }

constexpr UINT kStartMaskCommand = 32590, kStopMaskCommand = 32589;
// Start and stop are two controls, and each is triggered by setting it to 1; neither is ever set
// to 0 here. The write does not go through Write, so the commit follows explicitly, and the
// dialogs are refreshed last to show the state after it.
void RunMaskStartStop(UINT id) {
  const int32_t control = id == kStartMaskCommand ? kStartMaskId : kStopMaskId;
  if (FindControl(kGroupMaskTest, control)) SetControlIntById(kGroupMaskTest, control, 1);
  CommitSettingChange(1);
  RefreshMaskTestDialogs();
}
// Start and stop mirror each other. With a mask loaded and the test stopped, start is enabled and
// stop is checked; while the test runs, start is checked and stop is enabled.
void UpdateMaskStart(UINT, sCommandState* s) {
  const bool running = ViewNeighbours().MaskTestRunning();
  s->checked = IsMaskLoaded() && running;
  s->enabled = IsMaskLoaded() && !running;
}
void UpdateMaskStop(UINT, sCommandState* s) {
  const bool running = ViewNeighbours().MaskTestRunning();
  // Without a mask nothing can run, so stop shows as checked and both items are greyed.
  s->checked = !IsMaskLoaded() || !running;
  s->enabled = IsMaskLoaded() && running;
}
// The align mode is asked for when the command runs and is not fixed in the item. UpdateAlignMask
// greys the item while that mode is 0.
void RunAlignMask(UINT) {
  if (FindControl(kGroupMaskTest, kAlignMaskId))
    SetControlIntById(kGroupMaskTest, kAlignMaskId, ViewNeighbours().MaskAlignMode());
  CommitSettingChange(1);
}
void UpdateAlignMask(UINT, sCommandState* s) { s->enabled = ViewNeighbours().MaskAlignMode() != 0; }
void RunClearMask(UINT) {
  if (FindControl(kGroupMaskTest, kClearMaskId)) PressControlById(kGroupMaskTest, kClearMaskId);
  CommitSettingChange(1);
  RefreshMaskTestDialogs();
}
void UpdateClearMask(UINT, sCommandState* s) { s->enabled = IsMaskLoaded(); }
void RunInvertMask(UINT) {
  if (FindControl(kGroupMaskTest, kInvertMaskId))
    SetControlIntById(kGroupMaskTest, kInvertMaskId, Value(kGroupMaskTest, kInvertMaskId) ? 0 : 1);
  CommitSettingChange(1);
}
// A mask that cannot be inverted switches inversion off when its menu opens.
void UpdateInvertMask(UINT, sCommandState* s) {
  // Unlike the other update functions here, this one can change a setting, so asking for the
  // item's state is not a pure read.
  if (!ViewNeighbours().MaskInversionPossible()) {
    if (FindControl(kGroupMaskTest, kInvertMaskId)) SetControlIntById(kGroupMaskTest, kInvertMaskId, 0);
    s->enabled = false;
  }
  // Read after the possible reset above, so the mark shows the inversion as it stands now and not
  // as it was when the menu opened.
  s->checked = Value(kGroupMaskTest, kInvertMaskId) != 0;
  CommitSettingChange(1);
}
void RunFirstFailure(UINT) { PressById(kGroupMaskTest, kFirstFailureId); }
// All four conditions must hold: failures are recorded, the control that rules out a first failure
// is not 1, the acquisition is stopped and at least one failure has been counted. That second
// control lies in the measurement setup group, not with the other mask controls.
void UpdateFirstFailure(UINT, sCommandState* s) {
  s->enabled = Value(kGroupMaskTest, kFailuresRecordedId) != 0 &&
               Value(kGroupMeasureSetup, kNoFirstFailureId) != 1 && g_AcqRunning == 0 &&
               ViewNeighbours().MaskFailureCount() > 0;
}

// The dialog looks: translucent and transparent are locked out while the windows display
// control is on.
constexpr UINT kOpaqueCommand = 32449;
// The distance from the opaque command is the stored value: 32449 writes 0, 32450 writes 1 and
// 32451 writes 2.
void RunTransparency(UINT id) {
  Write(kGroupPreferences, kTransparencyId, static_cast<int32_t>(id - kOpaqueCommand));
}
void UpdateTransparency(UINT id, sCommandState* s) {
  s->checked = Is(kGroupPreferences, kTransparencyId, static_cast<int32_t>(id - kOpaqueCommand));
  // Opaque stays enabled in every case, so there is a way back from the other two looks when they
  // are locked out.
  s->enabled = id == kOpaqueCommand || Value(kGroupPreferences, kWindowsDisplayCtrlId) == 0;
}

// Access to the parent dialogs: none while every dialog is modal.
constexpr UINT kNoParentAccessCommand = 32458, kParentAccessCommand = 32459;
void RunParentAccess(UINT id) {
  Write(kGroupPreferences, kParentAccessId, static_cast<int32_t>(id - kNoParentAccessCommand));
}
void UpdateParentAccess(UINT id, sCommandState* s) {
  const bool access = id == kParentAccessCommand;
  // While every dialog is modal the items show no access whatever the stored value is. Only the
  // display is overridden: the setting itself stays and shows again once the dialog mode changes.
  if (Is(kGroupPreferences, kDialogModeId, kModalDialogs)) {
    s->checked = !access;
    s->enabled = !access;
    return;
  }
  s->checked = Is(kGroupPreferences, kParentAccessId, access ? 1 : 0);
}
// Not a setting of its own but a pair of them: dialog mode 1 together with parent access 1.
bool MultipleDialogs() {
  return Is(kGroupPreferences, kDialogModeId, 1) && Is(kGroupPreferences, kParentAccessId, 1);
}
void RunMultipleDialogs(UINT) {
  // Worked out once before the writes, because the first write changes what MultipleDialogs
  // returns. From mode 1 with access 1 both go to 0; from mode 2 with access 1 the result is 1, so
  // the mode becomes 1 and the access stays 1.
  const int32_t v = MultipleDialogs() ? 0 : 1;
  Write(kGroupPreferences, kDialogModeId, v);
  Write(kGroupPreferences, kParentAccessId, v);
}
void UpdateMultipleDialogs(UINT, sCommandState* s) { s->checked = MultipleDialogs(); }


// Sixteen commands, which SourceOf turns into the sources 4 to 19.
constexpr UINT kFirstDigitalSourceCommand = 32661, kLastDigitalSourceCommand = 32676;

// Each entry gives the first and last command of a range, both included, then the function that
// runs it and the one that sets its item's state; a null update means no mark or grey rule is
// given. Neighbouring numbers can belong to different handlers, as 32477, 32478 and 32479 do, so
// check a range before widening it. 32479 and 32598 are two items for the same averaging switch.
const sViewCommand kSettingViewCommands[] = {
    {32584, 32584, RunRow, UpdateRow},
    {32576, 32576, RunRow, UpdateRow},
    {2406, 2406, RunVastview, UpdateVastview},
    {32654, 32654, RunRow, UpdateRow},
    {32613, 32613, RunRow, UpdateRow},
    {32655, 32655, RunRow, UpdateRow},
    {kFirstPersistenceCommand, kFirstPersistenceCommand + 2, RunPersistence, UpdatePersistence},
    {32499, 32499, RunRow, UpdateRow},
    {32480, 32480, RunRow, UpdateRow},
    {32448, 32448, RunRow, UpdateRow},
    {32638, 32638, RunRow, UpdateRow},
    {32479, 32479, RunAveraging, UpdateAveraging},
    {32598, 32598, RunAveraging, UpdateAveraging},
    {32506, 32506, RunRow, UpdateRow},
    {32476, 32477, RunSampling, UpdateSampling},
    {32650, 32650, RunSampling, UpdateSampling},
    {32478, 32478, RunRow, UpdateRow},
    {2422, 2422, RunRoll, UpdateRow},
    {32498, 32498, RunRow, UpdateRow},
    {32531, 32533, RunRow, UpdateRow},
    {32651, 32652, RunSampleUnits, UpdateSampleUnits},
    {32484, 32485, RunRow, UpdateRow},
    {32486, 32486, RunRow, UpdateAdvancedMode},
    {32487, 32487, RunRow, UpdateAutoSweep},
    {32488, 32489, RunRow, UpdateRow},
    {kFirstChannelSourceCommand, kFirstChannelSourceCommand + 3, RunSource, UpdateSource},
    {kExternalSourceCommand, kExternalSourceCommand, RunSource, nullptr},
    {kFirstDigitalSourceCommand, kLastDigitalSourceCommand, RunSource, UpdateSource},
    {kAuxSourceCommand, kAuxSourceCommand + 1, RunSource, UpdateSource},
    {kRisingCommand, kRisingCommand + 1, RunSlope, UpdateSlope},
    {32512, 32515, RunRow, UpdateRow},
    {32516, 32516, RunShowValues, UpdateShowValues},
    {32585, 32585, RunColourGradeOff, CheckedAlways},
    {32588, 32588, RunHistogramOff, CheckedAlways},
    {32591, 32594, RunRow, UpdateRow},
    {32604, 32604, RunHistogramWindow, nullptr},
    {32603, 32603, RunMaskOff, CheckedAlways},
    {kStartMaskCommand, kStartMaskCommand, RunMaskStartStop, UpdateMaskStart},
    {kStopMaskCommand, kStopMaskCommand, RunMaskStartStop, UpdateMaskStop},
    {32596, 32596, RunAlignMask, UpdateAlignMask},
    {32606, 32606, RunRow, UpdateRow},
    {32605, 32605, RunClearMask, UpdateClearMask},
    {32597, 32597, RunInvertMask, UpdateInvertMask},
    {2424, 2424, RunFirstFailure, UpdateFirstFailure},
    {kOpaqueCommand, kOpaqueCommand + 2, RunTransparency, UpdateTransparency},
    {32452, 32452, RunRow, UpdateRow},
    {32455, 32457, RunRow, UpdateRow},
    {kNoParentAccessCommand, kParentAccessCommand, RunParentAccess, UpdateParentAccess},
    {32475, 32475, RunMultipleDialogs, UpdateMultipleDialogs},
    {32460, 32464, RunRow, UpdateRow},
};

}  // namespace view_setting_commands

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const sViewCommand> SettingCommands() { return view_setting_commands::kSettingViewCommands; }
