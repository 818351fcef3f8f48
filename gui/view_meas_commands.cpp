// The view's measurement commands: the measurement items of the Measure menu, the Delete submenu
// and the menu of one measurement's readout.
#include "gui/view_meas_commands.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "display/screen_coords.h"
#include "gui/dlg_mgr.h"
#include "gui/jitter_wizard.h"
#include "gui/main_frame.h"
#include "gui/meas_bar_drag.h"
#include "gui/meas_src_dlg.h"
#include "gui/results_pane.h"
#include "gui/scope_view.h"
#include "gui/undo_dialogs.h"
#include "gui/view_commands.h"
#include "gui/zoom_history.h"
#include "measure/meas_command_args.h"
#include "measure/jitter_frame.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_markers.h"
#include "measure/measurement_slots.h"
#include "measure/one_shot.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace view_meas_commands {

// The measurement setup's controls (group 35) that the commands use.
constexpr int32_t kClearAllId = 0, kEditSource1Id = 6, kSource2Id = 7, kTypeId = 13;
constexpr int32_t kSourceModeId = 18, kSource1Id = 46, kAddId = 48, kTrackedSlotId = 110;
constexpr int32_t kIdealClockId = 107, kEdgeByRefId = 111, kEdgeDirDefId = 113;
constexpr int32_t kFixedClockId = 129;
constexpr int32_t kMarkerModeId = 0, kTrackMeasurements = 3;
// The two values a measurement takes from a drop point, and the jitter mode.
constexpr int32_t kDropIntegerId = 24, kDropLevelId = 83, kJitterModeId = 103;
constexpr int32_t kTakesScreenPoint = 2;
constexpr int32_t kAllEdgesMessage = 49;
constexpr int32_t kDisplayModeId = 7;
constexpr int32_t kPromptTwoSources = 2;
constexpr int32_t kNoSource = -1;

// Messages.
constexpr int32_t kNoSourceMessage = 141, kNoColourGradeMessage = 143, kCannotMeasureMessage = 31;
constexpr int32_t kNotMeasuredMessage = 81;
constexpr int32_t kNewMessageSlot = -1;

// Definition flags.
constexpr uint32_t kHistogramLikeFlags = 0x18, kColourGradeKindFlag = 0x2000;
constexpr uint32_t kColourGradeFlag = 0x20;
constexpr int32_t kMarkerPlacementBits = 7;

// Types with a dialog layout of their own.
struct sSourceKind {
  int32_t type;
  int32_t kind;
};
constexpr sSourceKind kSourceKinds[] = {
    {46, 4},  {47, 4},  {48, 4},  {57, 4},  {58, 4},  {59, 4},  {54, 3},  {55, 3},
    {56, 3},  {120, 3}, {121, 3}, {122, 3}, {43, 11}, {96, 10}, {97, 10}, {98, 10},
    {100, 5}, {118, 6}, {145, 7}, {153, 8}, {154, 8}};
constexpr int32_t kHistogramKind = 9, kColourGradeKind = 2, kPlainKind = 1;
constexpr int32_t kJitterType = 100;
constexpr int32_t kDataTieType = 154, kSerialSourceMode = 2;
constexpr int32_t kHighSpeedSerialDialog = 828;
constexpr int32_t kThresholdsDialog = 703;

// The menu items and the types they add.
struct sMenuType {
  UINT command;
  int32_t type;
};
constexpr sMenuType kMenuTypes[] = {
    {32348, 34},  {32349, 32},  {32350, 33},  {32351, 54},  {32355, 46},  {32352, 39},
    {32353, 38},  {32354, 37},  {32303, 51},  {32302, 52},  {32358, 60},  {32359, 61},
    {32360, 62},  {32304, 120}, {32340, 28},  {32341, 29},  {32343, 30},  {32342, 31},
    {32414, 49},  {32415, 50},  {32417, 53},  {32416, 43},  {32614, 142}, {32357, 36},
    {32356, 35},  {32624, 158}, {32625, 161}, {32620, 155}, {32413, 64},  {32412, 65},
    {32424, 66},  {32411, 67},  {32577, 96},  {32578, 99},  {32581, 100}, {32579, 97},
    {32580, 98},  {32582, 118}, {32621, 153}, {32618, 141}, {32623, 145}, {32632, 151},
    {32633, 152}, {32619, 150}, {32622, 154}, {32628, 146}, {32629, 147}};
constexpr UINT kClockTieCommand = 32621;

int32_t g_editedSlot = kNoSource;

int32_t Control(int32_t id) { return GetControlInt(kGroupMeasureSetup, id); }
void SetQuietly(int32_t id, int32_t value) {
  if (FindControl(kGroupMeasureSetup, id)) SetControlIntById(kGroupMeasureSetup, id, value);
}
const char* TypeName(int32_t type) { return IsValidMeasType(type) ? GetMeasDef(type).name : ""; }
uint32_t TypeFlags(int32_t type) { return IsValidMeasType(type) ? GetMeasDef(type).flags : 0; }

int32_t FirstOf(const sSignalSet& set) {
  sSignalSetIter it(set);
  int32_t signal = kNoSource;
  return it.Next(signal) ? signal : kNoSource;
}

// More than one of the three marker placements.
bool OffersPlacements(int32_t type) {
  return IsValidMeasType(type) &&
         std::popcount(static_cast<uint32_t>(GetMeasDef(type).markerBits & kMarkerPlacementBits)) > 1;
}

sSignalSet UsableSources(int32_t type) {
  return ViewNeighbours().UsableMeasurementSources(type, GetSelectableSignals());
}

bool MarkersTrackMeasurements() {
  return GetControlInt(kGroupMarkers, kMarkerModeId) == kTrackMeasurements;
}

// A type that takes a point of the screen, dropped on `target`: the published drop point's row
// becomes a value of the target, which the measurement engine turns into the measurement's two
// values. True when they were written.
bool TakeValuesFromDropPoint(int32_t type, int32_t target) {
  const sMeasDropPoint& drop = MeasDropPoint();
  cViewNeighbours& n = ViewNeighbours();
  if (drop.x < 0 || drop.y < 0 || n.MeasurementDropMode(type) != kTakesScreenPoint) return false;
  PauseAcquisition();
  const double value = ScreenYToValue(target, drop.lowerGrid ? 1 : 0, drop.y);
  int32_t integer = 0;
  double level = 0.0;
  const bool converted = n.MeasurementDropValues(type, target, value, &integer, &level);
  if (converted) {
    SetQuietly(kDropIntegerId, integer);
    if (FindControl(kGroupMeasureSetup, kDropLevelId))
      SetControlDoubleById(kGroupMeasureSetup, kDropLevelId, level);
  }
  ResumeAcquisition();
  if (Control(kJitterModeId) != 0) ShowUserMessage(kAllEdgesMessage);
  return converted;
}

// The name the set-up dialog shows: the type's name with each word capitalised ("Jitter" for
// the eye jitter).
std::string SetupDialogName(int32_t type) {
  if (type == kJitterType) return "Jitter";
  std::string name = TypeName(type);
  bool wordStart = true;
  for (char& c : name) {
    if (wordStart) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    wordStart = c == ' ';
  }
  return name;
}

// The dialog that asks for the sources of the type being placed (35, 13), laid out for it:
// true when it ended with OK.
bool OpenMeasurementSourceDialog(int32_t kind, int32_t trackMode, int32_t promptMode,
                                 int32_t dialogMode) {
  auto* dialog = g_pDlgMgr ? dynamic_cast<CMeasSrcDlg*>(g_pDlgMgr->GetDialog(kMeasurementSetupDialog))
                           : nullptr;
  if (dialog) {
    const int32_t type = Control(kTypeId);
    dialog->SetMeasurementName(SetupDialogName(type).c_str());
    dialog->SetPicture(kMeasSetupPictureBitmap, type);
    dialog->SetLayout(kind, trackMode, promptMode);
  }
  return ViewNeighbours().OpenDialog(kMeasurementSetupDialog, dialogMode) == IDOK;
}

void AddFromMenu(UINT id) {
  for (const sMenuType& m : kMenuTypes) {
    if (m.command != id) continue;
    if (id == kClockTieCommand) UiSetControlById(kGroupMeasureSetup, kIdealClockId, 1);
    AddMeasurementFromMenu(m.type, kNoSource);
  }
}

// Whether the type is computed from the top and base or the threshold levels (which the
// thresholds dialog sets).
constexpr int32_t kThresholdBaseTypes[] = {23, 25, 26};
bool BuiltOnThresholds(int32_t type) {
  constexpr int32_t kBaseTypeCapacity = 64;
  int32_t base[kBaseTypeCapacity];
  GetMeasurementBaseTypes(type, base, kBaseTypeCapacity);
  for (int32_t k = 0; base[k] != 0; ++k)
    for (int32_t t : kThresholdBaseTypes)
      if (base[k] == t) return true;
  return false;
}

int32_t SlotCount() { return MeasurementSlotCount(); }

void ClearAll() {
  ViewNeighbours().PressControl(kGroupMeasureSetup, kClearAllId);
  CommitSettingChange(1);
}

// Deletes slot `slot`; the last one also clears the measurement area.
void DeleteSlot(int32_t slot) {
  if (slot < 0 || slot >= SlotCount()) return;
  DeleteMeasurementSlot(slot);
  if (SlotCount() == 0) ClearAll();
  CommitSettingChange(1);
}

constexpr UINT kAllCommand = 32538, kDeleteAllPrompt = 32409, kFirstDeleteCommand = 32534;
constexpr UINT kFifthDeleteCommand = 32649;
int32_t DeleteIndex(UINT id) {
  return id == kFifthDeleteCommand ? kMeasurementSlotCount - 1 : static_cast<int32_t>(id - kFirstDeleteCommand);
}
void RunDeleteAll(UINT) { ClearAll(); }
void UpdateAnyActive(UINT, sCommandState* s) { s->enabled = AnyMeasurementActive(); }
void RunDelete(UINT id) { DeleteSlot(DeleteIndex(id)); }
void UpdateDelete(UINT id, sCommandState* s) {
  const int32_t index = DeleteIndex(id);
  s->enabled = index == 0 ? AnyMeasurementActive() : SlotCount() > index;
}

// ---- the menu of one measurement's readout

// The slot whose menu the results pane opened (the frame's answer when it has one).
int32_t ClickedSlot() {
  const int32_t slot = FrameNeighbours().MeasMenuFacts().slot;
  return slot >= 0 ? slot : MeasurementContextSlot();
}
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < SlotCount(); }

void Nothing(UINT) {}

void TrackWithMarkers(UINT) {
  const int32_t slot = ClickedSlot();
  if (!ValidSlot(slot)) return;
  if (!MarkersTrackMeasurements()) UiSetControlById(kGroupMarkers, kMarkerModeId, kTrackMeasurements);
  UiSetControlById(kGroupMeasureSetup, kTrackedSlotId, slot);
  CommitSettingChange(1);
}

void DeleteClicked(UINT) { DeleteSlot(ClickedSlot()); }

// The sources Customize asks for (2 for a two-source type, else none), and Change Source (as a
// new measurement of the type would).
int32_t PromptModeOf(int32_t type, bool customize) {
  if (customize) return IsTwoSourceMeasurement(type) ? kPromptTwoSources : 0;
  return GetMeasurementPromptMode(type, UsableSources(type));
}

// Customize and Change Source: the slot's type and sources go to the controls, the dialog asks,
// OK replaces the slot; the fixed clock mode comes back either way.
void EditSlot(int32_t slot, bool customize) {
  const sMeasurementSlot* record = GetMeasurementSlot(slot);
  if (!record) return;
  const int32_t type = record->w.kind;
  if (customize) g_editedSlot = slot;
  SetQuietly(kEditSource1Id, record->w.source1);
  SetQuietly(kSource2Id, record->w.source2);
  SetQuietly(kTypeId, type);
  // The serial data settings follow the loaded slot.
  RefreshSerialMeasurement();
  const int32_t fixedClock = Control(kFixedClockId);
  if (customize && type == kDataTieType && Control(kSourceModeId) == kSerialSourceMode) {
    ViewNeighbours().OpenDialog(kHighSpeedSerialDialog, cDlgMgr::kModeless);
  } else if (OpenMeasurementSourceDialog(customize ? GetMeasurementSourceKind(type) : kPlainKind,
                                         customize ? GetMarkerTrackMode(type) : 0,
                                         PromptModeOf(type, customize), cDlgMgr::kModal)) {
    if (customize) {
      const int32_t track = GetMarkerTrackMode(type);
      SetQuietly(kEdgeDirDefId, track ? (MarkersTrackMeasurements() ? 2 : 1) : 0);
    }
    AddMeasurementSlot(slot);
  }
  SetQuietly(kFixedClockId, fixedClock);
  CommitSettingChange(1);
  g_editedSlot = kNoSource;
}
void Customize(UINT) {
  if (ValidSlot(ClickedSlot())) EditSlot(ClickedSlot(), true);
}
void ChangeSource(UINT) {
  if (ValidSlot(ClickedSlot())) EditSlot(ClickedSlot(), false);
}
void ChangeThresholds(UINT) { ViewNeighbours().OpenDialog(kThresholdsDialog, cDlgMgr::kModeless); }
void ThresholdsState(UINT, sCommandState* s) { s->enabled = ViewNeighbours().DialogExists(kThresholdsDialog); }

// Zoom to the minimum or maximum: a measurement that cannot be made says so and nothing zooms;
// otherwise the acquisition stops and the timebase zooms to a tenth of the span the walk found
// around the extreme, the place kept where the horizontal reference keeps it.
constexpr int32_t kFirstFailedStatus = 4, kWarningStatus = 5, kGoodEnoughStatus = 40;
constexpr int32_t kZoomDelayedId = 18, kZoomOptionId = 30, kStopControl = 1;
constexpr int32_t kDelayedSweepId = 2, kReferenceId = 3, kReferenceLeft = 0, kReferenceRight = 2;
constexpr UINT kZoomToMaxCommand = 32658;
constexpr int32_t kEverySignal = 55, kPlainSignalKind = 0;
constexpr double kZoomSpanFraction = 0.1, kHalf = 0.5;

// The signal the zoom aims at: a function that follows the timebase takes every signal along.
int32_t ZoomSignalOf(int32_t source) {
  const int32_t function = source - kFirstFunction;
  if (function >= 0 && function < kFunctionCount && !FuncHasOwnHorizScale(function)) return kEverySignal;
  return source;
}

void ZoomToExtreme(UINT id) {
  const int32_t slot = ClickedSlot();
  if (!ValidSlot(slot)) return;
  cViewNeighbours& n = ViewNeighbours();
  const int32_t status = n.MeasureSlotOnce(slot);
  const sMeasurementSlot* record = GetMeasurementSlot(slot);
  if (!record) return;
  if (status >= kFirstFailedStatus && status != kWarningStatus && status != kGoodEnoughStatus) {
    ShowUserMessageWith(kNotMeasuredMessage, TypeName(record->w.kind), kNewMessageSlot);
    CommitSettingChange(1);
    return;
  }
  const int32_t source = record->w.source1;
  SetControlIntById(kGroupPreferences, kZoomDelayedId, GetControlInt(kGroupTimebase, kDelayedSweepId) != 0);
  SetControlIntById(kGroupPreferences, kZoomOptionId, 0);
  n.PressControl(kGroupRunActions, kStopControl);
  double position = 0.0, span = 0.0;
  if (n.MeasuredExtreme(id == kZoomToMaxCommand, &position, &span)) {
    const int32_t signal = ZoomSignalOf(source);
    if (signal == kEverySignal || source < kAnalogChannelCount || n.SignalKindOf(signal) == kPlainSignalKind) {
      const int32_t reference = GetControlInt(kGroupTimebase, kReferenceId);
      if (reference == kReferenceRight) position += span * kHalf;
      if (reference == kReferenceLeft) position -= span * kHalf;
    }
    n.ZoomTimebase(signal, span * kZoomSpanFraction, position);
  }
  CommitSettingChange(1);
}

const sViewCommand kMeasViewCommands[] = {
    {32302, 32304, AddFromMenu, nullptr},
    {32340, 32343, AddFromMenu, nullptr},
    {32348, 32360, AddFromMenu, nullptr},
    {32411, 32417, AddFromMenu, nullptr},
    {32424, 32424, AddFromMenu, nullptr},
    {32577, 32582, AddFromMenu, nullptr},
    {32614, 32614, AddFromMenu, nullptr},
    {32618, 32625, AddFromMenu, nullptr},
    {32628, 32629, AddFromMenu, nullptr},
    {32632, 32633, AddFromMenu, nullptr},
    {kAllCommand, kAllCommand, RunDeleteAll, UpdateAnyActive},
    {kDeleteAllPrompt, kDeleteAllPrompt, RunDeleteAll, nullptr},
    {kFirstDeleteCommand, kFirstDeleteCommand + 3, RunDelete, UpdateDelete},
    {kFifthDeleteCommand, kFifthDeleteCommand, RunDelete, UpdateDelete},
    {32643, 32643, Nothing, nullptr},
    {32644, 32644, TrackWithMarkers, nullptr},
    {32645, 32645, DeleteClicked, nullptr},
    {32646, 32646, Customize, nullptr},
    {32647, 32647, ChangeSource, nullptr},
    {32648, 32648, ChangeThresholds, ThresholdsState},
    {32657, 32658, ZoomToExtreme, nullptr},
};

}  // namespace view_meas_commands
namespace vmc = view_meas_commands;

std::span<const sViewCommand> MeasurementCommands() { return view_meas_commands::kMeasViewCommands; }

int32_t GetMeasurementSourceKind(int32_t type) {
  for (const auto& k : vmc::kSourceKinds)
    if (k.type == type) return k.kind;
  const uint32_t flags = vmc::TypeFlags(type);
  if (flags & vmc::kHistogramLikeFlags) return vmc::kHistogramKind;
  if (flags & vmc::kColourGradeKindFlag) return vmc::kColourGradeKind;
  return vmc::kPlainKind;
}

int32_t GetMarkerTrackMode(int32_t type) {
  if (!IsValidMeasType(type) || !SerialSettingsNeighbours().MeasurementUsesMarkers(type)) return 0;
  if (!IsTwoSourceMeasurement(type)) return vmc::OffersPlacements(type) ? 1 : 0;
  const sMeasDef& d = GetMeasDef(type);
  const bool first = vmc::OffersPlacements(d.prerequisites[0]);
  const bool second = vmc::OffersPlacements(d.prerequisites[1]);
  return (first ? 1 : 0) | (second ? 2 : 0);
}

sSignalSet GetSelectableSignals() {
  constexpr int32_t kLastFixedSignal = 53;
  constexpr int32_t kFirstTwoChannels = 2;
  sSignalSet set(kSignalCount);
  const int32_t channels = g_InstrumentInfo.GetAnalogChannelCount() > kFirstTwoChannels
                               ? kAnalogChannelCount
                               : kFirstTwoChannels;
  for (int32_t c = 0; c < channels; ++c) set.Add(c);
  if (g_InstrumentInfo.IsMixedSignal())
    for (int32_t d = 0; d < kDigitalChannelCount; ++d) set.Add(kFirstDigitalChannel + d);
  for (int32_t s = kFirstMemory; s <= kLastFixedSignal; ++s) set.Add(s);
  return set;
}

int32_t GetMeasurementPromptMode(int32_t type, const sSignalSet& usable) {
  if (IsTwoSourceMeasurement(type)) return view_meas_commands::kPromptTwoSources;
  return usable.Count() == 1 ? 0 : 1;
}

bool GetEditedMeasSlot(int32_t* slot) {
  if (view_meas_commands::g_editedSlot < 0) return false;
  if (slot) *slot = view_meas_commands::g_editedSlot;
  return true;
}

void AddMeasurementFromMenu(int32_t type, int32_t source) {
  UiSetControlById(kGroupMeasureSetup, vmc::kTypeId, type);
  sSignalSet usable = vmc::UsableSources(type);
  if (usable.IsEmpty()) {
    const int32_t message =
        (vmc::TypeFlags(type) & vmc::kColourGradeFlag) ? vmc::kNoColourGradeMessage : vmc::kNoSourceMessage;
    ShowUserMessageWith(message, vmc::TypeName(type), vmc::kNewMessageSlot);
    return;
  }
  const int32_t first = vmc::FirstOf(usable);
  if (vmc::Control(vmc::kSource1Id) == vmc::kNoSource) vmc::SetQuietly(vmc::kSource1Id, first);
  if (vmc::Control(vmc::kSource2Id) == vmc::kNoSource) vmc::SetQuietly(vmc::kSource2Id, first);
  // The open jitter wizard takes the choice in place of an added measurement.
  if (CJitterWizardDlg* wizard = CJitterWizardDlg::OpenWizard()) {
    // An icon dropped on a signal names the source as a chosen source does.
    const int32_t dropped = TakeMeasDropTarget();
    if (source == vmc::kNoSource && usable.Contains(dropped)) source = dropped;
    if (source != vmc::kNoSource) vmc::SetQuietly(vmc::kSource1Id, source);
    wizard->OnMeasurementChosen({GetMeasurementSourceKind(type), GetMarkerTrackMode(type),
                                 IsTwoSourceMeasurement(type) ? 2 : 1});
    return;
  }
  int32_t target = TakeMeasDropTarget();
  bool levelSet = false;
  const bool twoSources = IsTwoSourceMeasurement(type);
  int32_t prompt = 0;
  if (source == vmc::kNoSource && target != vmc::kNoSource) {
    if (GetControlInt(kGroupDisplay, vmc::kDisplayModeId) != 0 && usable.Contains(kDatabaseSignal))
      target = kDatabaseSignal;
    if (!usable.Contains(target)) {
      ShowUserMessageWith(vmc::kCannotMeasureMessage, vmc::TypeName(type), vmc::kNewMessageSlot);
      return;
    }
    levelSet = vmc::TakeValuesFromDropPoint(type, target);
    vmc::SetQuietly(vmc::kSource1Id, target);
  } else {
    prompt = GetMeasurementPromptMode(type, usable);
    if (source == vmc::kNoSource) {
      if (prompt < vmc::kPromptTwoSources) vmc::SetQuietly(vmc::kSource1Id, first);
    } else {
      vmc::SetQuietly(vmc::kSource1Id, source);
      prompt = -1;
    }
  }
  const int32_t edgeByRef = twoSources ? 0 : 1;
  const int32_t kind = GetMeasurementSourceKind(type);
  const int32_t track = GetMarkerTrackMode(type);
  vmc::SetQuietly(vmc::kEdgeDirDefId,
                  track ? (vmc::MarkersTrackMeasurements() ? 2 : 1) : (levelSet ? 1 : 0));
  if ((prompt <= 0 && kind == vmc::kPlainKind && track == 0) ||
      vmc::OpenMeasurementSourceDialog(kind, track, prompt, cDlgMgr::kModal)) {
    vmc::SetQuietly(vmc::kEdgeByRefId, edgeByRef);
    ViewNeighbours().PressControl(kGroupMeasureSetup, vmc::kAddId);
    CommitSettingChange(1);
  }
}

sMeasMenuFacts SpecificMeasMenuFacts(int32_t slot) {
  sMeasMenuFacts f;
  const sMeasurementSlot* record = vmc::ValidSlot(slot) ? GetMeasurementSlot(slot) : nullptr;
  if (!record) return f;
  f.slot = slot;
  const int32_t type = record->w.kind;
  // Customize asks for the sources the slot has: each must still be one the type can use.
  sSignalSet usable = vmc::UsableSources(type);
  const bool two = IsTwoSourceMeasurement(type);
  f.customizable = usable.Contains(record->w.source1) && (!two || usable.Contains(record->w.source2));
  // Change Source needs another source to offer.
  usable.Add(record->w.source1);
  f.sourceChangeable = two || usable.Count() != 1;
  f.hasThresholds = vmc::BuiltOnThresholds(type);
  constexpr int32_t kIdealClock = 1;
  // The walks over every edge (jitter mode) are what record the extremes.
  f.zoomToExtremes = (GetMeasDef(type).flags & kMeasFlagMarkersFollowEdges) != 0 &&
                     g_MeasAnalysisFlags.measureAllEdges != 0 && MarkersTrackMeasurement() &&
                     SlotMarkersFollow(slot) &&
                     !(type == vmc::kDataTieType && vmc::Control(vmc::kIdealClockId) == kIdealClock);
  return f;
}

sMeasMenuFacts cFrameNeighbours::MeasMenuFacts() { return SpecificMeasMenuFacts(MeasurementContextSlot()); }

bool cViewNeighbours::MeasuredExtreme(bool largest, double* time, double* span) {
  const sWorstCase w = WorstCaseSnapshot();
  const double value = largest ? w.largest : w.smallest;
  // The tracker starts at the far end of the doubles: a walk that found nothing leaves it there.
  if (!std::isfinite(value) || std::fabs(value) >= std::numeric_limits<double>::max()) return false;
  *time = largest ? w.largestTime : w.smallestTime;
  *span = largest ? w.largestSpan : w.smallestSpan;
  return true;
}

int32_t cViewNeighbours::SignalKindOf(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  return s ? s->GetKind(kContextCurrent) : vmc::kPlainSignalKind;
}

bool cViewNeighbours::ZoomTimebase(int32_t signal, double scale, double position) {
  if (!ZoomDisplay(kZoomAction, signal, nullptr, nullptr, scale, position, 0)) return false;
  ShowZoomUndoBox();
  return true;
}

int32_t cViewNeighbours::MeasureSlotOnce(int32_t slot) {
  const sMeasurementSlot* record = GetMeasurementSlot(slot);
  if (!record) return kMeasStatusRefused;
  MeasureOnce(*record, kOneShotNoTimeout, 0);
  return OneShotResult.groups[0].records[0].status;
}

sSignalSet cViewNeighbours::UsableMeasurementSources(int32_t type, const sSignalSet& selectable) {
  sSignalSet usable;
  GetMeasurementSources(type, vmc::Control(vmc::kSourceModeId), vmc::Control(vmc::kIdealClockId),
                        true, &usable, &selectable);
  return usable;
}
