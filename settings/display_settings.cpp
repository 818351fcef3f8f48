/*
 * Keeps the display group's controls and turns their changes into calls on the graphics, signal
 * and colour code. DisplaySettingsGroupDescriptor takes the settings block once and builds the
 * controls, most of whose cells point straight into its current, shadow and default copies.
 * Handlers read the new values back through Item and pause a running acquisition before the larger
 * changes. RefreshAllowed recomputes a control's choices from the roll, mask-test, zoom and other
 * modes in force. A recall first bounds the shadow words, then copies them to the current ones and
 * applies them; a reset fills the shadow with defaults and asks for a reapply.
 */
#include "settings/display_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "display/display_manager.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/disp_lookup_table.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/operator_kinds.h"
#include "settings/acquisition_records.h"
#include "settings/colour_schemes.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/settings_bracket.h"
#include "settings/setup_file.h"
#include "settings/setup_slots.h"
#include "signals/colour_grade_decay.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

using namespace display_item;

// Work outside this code goes through this holder. DisplaySettingsN asks it for the implementation
// at each use, so no reference is kept beyond a call.
cContract<cDisplaySettingsNeighbours> g_displaySettingsNeighbours;
cDisplaySettingsNeighbours& DisplaySettingsN() { return g_displaySettingsNeighbours.Get(); }

// The word of each item that keeps a cell of its own in the block (the places setups have used
// since they were first saved; the chosen grids follow from word 22).
constexpr int32_t kWordConnectDots = 0, kWordGridCount = 1, kWordGridEditSignal = 2,
                  kWordPersistenceMode = 4, kWordDisplayMode = 5, kWordScheme = 6,
                  kWordEditColour = 7, kWordSwitch20 = 8, kWordLabelState = 9,
                  kWordBrightness = 10, kWordDecayTime = 11, kWordDimPeaks = 12,
                  kWordSingleMinPlane = 13, kWordPersistenceTime = 14, kWordGridOn = 15,
                  kWordViewItem = 16, kWordStatusPane = 17, kWordSwitch19 = 18,
                  kWordCaptureBackground = 19;
// Set in every block saved since the words 14-19 were kept: a setup saved before holds zeros
// there, and its recall takes those settings' factory values instead.
constexpr int32_t kWordLayoutMark = 20;
constexpr int32_t kLayoutMark = 0x44535031;
// For a block without the mark, recall copies exactly these words from the defaults. The copy is
// of raw 32-bit words, so the persistence time, a float, can stand in the same list. A setting
// added to the block later needs its own way of telling old setups apart, as their mark is already
// set.
constexpr int32_t kLaterWords[] = {kWordPersistenceTime, kWordGridOn,   kWordViewItem,
                                   kWordStatusPane,      kWordSwitch19, kWordCaptureBackground};
constexpr int32_t kGridSection = kDisplayGridSection;
constexpr int32_t kColourSection = kDisplayColourSection;

constexpr int32_t kMaxBrightness = 100;
constexpr int32_t kReducedBrightness = 50;
constexpr int32_t kDecimationItem = 6;  // group 2: the decimation mode; 1 peak decimation
constexpr int32_t kPeakDecimation = 1;
constexpr double kMillisecondsPerSecond = 999.99994;
constexpr int32_t kDecayMillisecondsPerSecond = 1000;
constexpr float kDefaultPersistenceTime = 0.1f;
constexpr float kMinPersistenceTime = 0.1f;
constexpr float kMaxPersistenceTime = 40.0f;
constexpr float kDefaultDecayTime = 1.0f;
constexpr float kMinDecayTime = 0.1f;
constexpr float kMaxDecayTime = 40.0f;
constexpr float kDisplayTimeResolution = 0.001f;
constexpr int32_t kDefaultBrightness = 50;
constexpr int32_t kColourPercentMax = 100;
// The legend of the colour-grade levels: row 1, a cell every 12 columns from column 9.
constexpr int32_t kLegendRow = 1;
constexpr int32_t kLegendFirstColumn = 9;
constexpr int32_t kLegendColumnStep = 12;
constexpr uint8_t kLegendCell[] = {235, 231, 231, 231, 236};
// The colour-grade database: the operator kind "database" over any number of signals.
constexpr int32_t kDatabaseOperatorKind = 4;
constexpr int32_t kDatabaseOperandMode = kModeNSignals;
// Timebase items: the zoom window, and the item whose refresh re-applies the horizontal settings.
constexpr int32_t kTimebaseZoomItem = 2;
constexpr int32_t kTimebaseRefreshItem = 13;
// Request flags of the connect-dots store.
constexpr uint16_t kStoreRemembered = 0x1002;
// Auxiliary display object of the database display.
constexpr int32_t kSignalsShown = 55;  // ids 0-54

struct sState {
  // The pointers are null until DisplaySettingsGroupDescriptor stores the real block, which has to
  // happen before BuildList takes addresses from it.
  sSettingsBlock block{nullptr, nullptr, nullptr, 0};
  int32_t dimPeaks = 0;
  // 1 once a mode other than Minimum has been applied. ApplyPersistence compares it with the mode
  // in force to decide whether to clear the accumulated planes, and ApplyDisplayMode presets it to
  // bring that clearing about.
  int32_t persistenceOn = 0;
  // The mode the last completed ApplyPersistence used, kept to notice a step into or out of
  // Infinite. It can lag behind the control in colour grade and Vastview, where ApplyPersistence
  // returns at once.
  int32_t rememberedPersistence = kPersistMinimum;
  // The value a quiet connect-dots request puts back; StoreConnectDots keeps it up to date.
  int32_t rememberedConnectDots = 1;
  int32_t lastDisplayMode = 0;
  int32_t decayMilliseconds = 0;
};
sState& St() {
  static sState s;
  return s;
}

// Word n starts 4 * n bytes into the block, so word 22 is at byte 88. A null base gives null
// instead of a small bogus address, and callers that dereference the result must know that the
// block is set.
int32_t* Word(uint8_t* base, int32_t word) {
  return base ? reinterpret_cast<int32_t*>(base + static_cast<size_t>(word) * sizeof(int32_t))
              : nullptr;
}
int32_t Item(int32_t id) { return GetControlInt(kGroupDisplay, id); }
bool DisplaySettingsRollMode() { return DisplaySwitchWords(0)[kCfgRollMode] != 0; }
bool MaskConfig() { return DisplaySwitchWords(0)[kCfgMaskTest] != 0; }
bool ZoomShown() { return g_Horz.delayedSweep != 0; }

// Ids outside 0 to 55 are dropped. The upper bound is kSignalsShown + 1, one beyond the 0 to 54
// that the loops over the signals cover.
void AddPending(int32_t id) {
  if (id >= 0 && id < kSignalsShown + 1) g_AnalysisRequests.changedData.Add(id);
}
void MarkAnalyzeSet() {
  if (sControl* analyze = FindControl(kGroupRunActions, kRunCtlAnalyzeSet)) MarkControlRefresh(analyze);
}
// Either flag is enough to call for a pause. Nothing here starts the acquisition again afterwards.
void PauseWhenRunning() {
  if (g_AcqRunning.load() || g_AnalyzerRunning.load()) PauseAcquisition();
}

// ---- the controls

const char* const nLabelState = "Label State";
const char* const nLabelFocus = "Label Focus";
const char* const nBrightness = "Waveform Brightness";
const char* const nDecay = "Vastview Decay Time";
const char* const nDimPeaks = "Dim Peaks";
const char* const nSingleMin = "Single Min Persist Plane";
const char* const eDisplaySettingsOff = "Off";
const char* const eDisplaySettingsOn = "On";
const char* const eNormal = "Normal";
const char* const eColourGrade = "Color Grade";
const char* const eVastview = "Vastview";
const char* const eMinimum = "Minimum";
const char* const eVariable = "Variable";
const char* const eInfinite = "Infinite";

sOneOfNEntry g_onOff0[] = {{0, 0, 0, &eDisplaySettingsOff, nullptr},
                           {1, 0, 0, &eDisplaySettingsOn, nullptr}};
sOneOfNEntry g_gridOn[] = {{0, 0, 0, &eDisplaySettingsOff, nullptr},
                           {1, 0, 0, &eDisplaySettingsOn, nullptr}};
sOneOfNEntry g_gridCounts[] = {{1, 0, 0, nullptr, nullptr}, {2, 0, 0, nullptr, nullptr},
                               {4, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_persistModes[] = {{kPersistMinimum, 0, 0, &eMinimum, nullptr},
                                 {kPersistVariable, 0, 0, &eVariable, nullptr},
                                 {kPersistInfinite, 0, 0, &eInfinite, nullptr}};
sOneOfNEntry g_displayModes[] = {{kDisplayModeNormal, 0, 0, &eNormal, nullptr},
                                 {kDisplayModeColourGrade, 0, 0, &eColourGrade, nullptr},
                                 {kDisplayModeVastview, 0, 0, &eVastview, nullptr}};
sOneOfNEntry g_schemes[kSchemeCount] = {{0, 0, 0, nullptr, nullptr}, {1, 0, 0, nullptr, nullptr},
                                        {2, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_grids[kMaxGrids] = {{0, 0, 0, nullptr, nullptr}, {1, 0, 0, nullptr, nullptr},
                                   {2, 0, 0, nullptr, nullptr}, {3, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_signals[kGridChoiceSignals];
sOneOfNEntry g_editColours[kEditableColourCount];
// The choice entries hold the address of an element of this array, not the text pointer itself, so
// the array must live as long as the controls do.
const char* g_editNames[kEditableColourCount];

// Allowed-value sets (a bit per value).
sSignalSet g_allowConnect(2, 2), g_allowGridCount(5, 0), g_allowPersist(6, 0),
    g_allowDimPeaks(2, 2), g_allowSingleMin(2, 2), g_allowMode(3, 0), g_allowCapture(2, 0),
    g_allowSwitch20(2, 0), g_allowScheme(kSchemeCount, 0),
    g_allowEdit(kLastDisplayColour + 1, 0);

// The times are set and shown to the millisecond the board is programmed with.
sLimitsFloat g_persistLimits{kMinPersistenceTime, kMaxPersistenceTime, kDisplayTimeResolution, 0.0f, 0.0f};
sLimitsFloat g_decayLimits{kMinDecayTime, kMaxDecayTime, kDisplayTimeResolution, 0.0f, 0.0f};
// The upper limit is not fixed: RefreshAllowed sets it to 50 or 100 from BrightnessLimit. The
// control holds a pointer to this object, so it sees the change without being rebuilt.
sLimitsInt g_brightnessLimits{0, kMaxBrightness, 1, 1};
sLimitsInt g_percentLimits{0, kColourPercentMax, 1, 1};
sLimitsInt g_viewLimits{INT32_MIN, INT32_MAX, 1, 1};

void RefreshAllowed(int32_t item);
// The request is not looked at: the hook only brings the control's own allowed set, or its limit,
// up to date.
void Validate(sControl* c, sControlRequest*) { RefreshAllowed(c->id); }

sControlStore& Store() {
  static sControlStore s(kGroupDisplay);
  return s;
}

// Adds the control to the store and lists the address of the stored copy, not of the local one.
// The container must therefore keep its elements in place while later controls are added. The list
// gets no terminator here; BuildList adds it after the last control.
sControl* Make(int32_t id, int32_t kind, const char* const* name, sControlValue* value,
               ControlNotifyFn notify, ControlApplyFn apply = nullptr, uint32_t flags = 0) {
  sControlStore& s = Store();
  sControl c{kind, flags, kGroupDisplay, id, name, value, notify, apply, 0, nullptr};
  s.controls.push_back(c);
  s.list.push_back(&s.controls.back());
  return &s.controls.back();
}

// The cells are three places for the same word, one in each copy of the block, so a store through
// the control changes the block directly. The Validate hook is attached only for items whose
// allowed set depends on other state; the others pass false and keep a fixed set or none.
sControlValue* DisplaySettingsOneOfN(int32_t word, sOneOfNEntry* entries, int32_t count,
                                     sSignalSet* allowed, bool validated) {
  sState& st = St();
  return &Store().values.emplace_back(sOneOfNValue{
      count, kOneOfNShowAll, 0, Word(st.block.current, word), Word(st.block.defaults, word),
      entries, allowed, validated ? Validate : nullptr, Word(st.block.shadow, word)});
}
// The cells are passed as int32_t pointers although they hold a float; kSubtypeFloat tells how the
// 32 bits are to be read.
sControlValue* DisplaySettingsFloat(int32_t word, sLimitsFloat* limits) {
  sState& st = St();
  return &Store().values.emplace_back(sContinuousValue{
      kSubtypeFloat, 0, 3, 0, nullptr, limits, nullptr, Word(st.block.current, word),
      Word(st.block.defaults, word), Word(st.block.shadow, word), nullptr, nullptr});
}
// Takes the cell addresses directly instead of a word number, because the colour items have their
// cells in the colour tables, outside the settings block.
sControlValue* DisplaySettingsInt(int32_t* current, const int32_t* defaults, int32_t* shadow,
                                  sLimitsInt* limits, ControlValidateFn validate = nullptr) {
  return &Store().values.emplace_back(sContinuousValue{kSubtypeInt, 0, 3, 0, nullptr, limits,
                                                       validate, current, defaults, shadow,
                                                       nullptr, nullptr});
}

// ---- handlers

void NoteNothing(sControl*, uint32_t) {}

// The connect-dots store: the stored word when the request asks for it, a bulk reset keeps the
// value it sets, a quiet request brings the remembered value back.
uint16_t StoreConnectDots(sControl* c, sControlRequest* r) {
  sState& st = St();
  int32_t* stored = Word(st.block.shadow, kWordConnectDots);
  // Taken before anything is written, because a quiet request overwrites the stored word just
  // below.
  const int32_t v = (r->flags & kReqUseStored) && stored ? *stored : r->value.i;
  // During a recall the value is remembered even for a quiet request, so the restore that follows
  // puts back the recalled value and not the one from before it.
  if (IsRecallInProgress()) st.rememberedConnectDots = v;
  if (r->flags & kReqQuiet) {
    if (stored) *stored = st.rememberedConnectDots;
    r->flags |= kStoreRemembered;
  }
  const uint16_t result = StoreOneOfNValue(c, r);
  // A quiet request does not change what is remembered outside a recall. With 1 remembered, a
  // quiet request for 0 writes 1 to the stored word and leaves 1 remembered, while an ordinary
  // request for 0 makes it 0.
  if (!(r->flags & kReqQuiet)) st.rememberedConnectDots = v;
  return result;
}

// Uses neither parameter, so ApplyDisplayMode can call it directly with a null control when it
// returns to the normal mode. The planes are cleared before the refresh, so signals drawn in the
// former style do not remain under the new ones.
void OnConnectDots(sControl*, uint32_t) {
  ::ApplyConnectDots(Item(kConnectDots));
  BuildClipTables();
  DisplaySettingsN().UpdateMarkerPositions();
  ClearDisplayPlanes();
  RefreshSignalDisplays();
}

// Serves the persistence time, the persistence mode and the single-plane item alike, as
// ApplyPersistence reads what it needs from the controls. The 0 is passed on to SetPersistence;
// the return to the normal display mode passes 1.
void OnPersistence(sControl*, uint32_t) { ApplyPersistence(0); }

// The layout is applied first, so the zoom history, the waveform window and the readouts are dealt
// with under the new grids.
void OnGridCount(sControl*, uint32_t) {
  PauseWhenRunning();
  ApplyGridLayout();
  DisplaySettingsN().ClearZoomHistory();
  DisplaySettingsN().RefreshWaveformWindow();
  DisplaySettingsN().RefreshHorizontalReadouts();
}

// Item 4 edits the grid choice of the signal item 3 selects.
void PointEditedGrid() {
  // Called on each change of the selected signal and once at start-up. Instead of copying a value,
  // it moves the control's current and shadow pointers to that signal's words, so later edits land
  // in the right place of the block.
  sControl* c = FindControl(kGroupDisplay, kEditedGrid);
  if (!IsOneOfN(c)) return;
  // The selection can come from a stored setup, and an id outside the table would give a pointer
  // to some other setting's word.
  const int32_t id = std::clamp(Item(kGridEditSignal), 0, kGridChoiceSignals - 1);
  sOneOfNValue& v = c->value->oneofn;
  // Each signal has two consecutive words, one per window, and this control edits the first.
  // Signal 3 gives kGridChoiceWord + 6; the word after it belongs to window 1, as in
  // GridChoiceCell.
  const size_t word = kGridChoiceWord + 2 * static_cast<size_t>(id);
  v.current = Word(St().block.current, static_cast<int32_t>(word));
  v.shadow = Word(St().block.shadow, static_cast<int32_t>(word));
}
void OnGridSignal(sControl*, uint32_t) { PointEditedGrid(); }
void OnEditedGrid(sControl*, uint32_t) { SetSignalGrid(); }

void OnGridOn(sControl*, uint32_t) {
  DisplaySettingsN().UpdateMarkerPositions();
  // The waveform window's own picture of the grids (dotted or only framed) is drawn anew too.
  DisplaySettingsN().RefreshWaveformWindow();
  if (cScopeGraphics* g = ScopeGraphics()) g->ClearAllPlanes();
  DrawGrids();
  RefreshSignalDisplays();
}

void OnDisplayMode(sControl*, uint32_t) {
  // The switch itself is handed to the queue, while the decay setting and the matching
  // configuration item are dealt with at once. ApplyDisplayMode reads the mode again when it runs,
  // so it follows the value in force then.
  DisplaySettingsN().Queue(ApplyDisplayMode);
  const int32_t mode = Item(kDisplayMode);
  // The colour-grade database fades at the decay time's pace in Vastview only: colour grade keeps
  // every hit, and in the normal mode the database is the histogram's or the mask test's, whose
  // counts must not fade.
  SetDecayEnabled(mode == kDisplayModeVastview ? 1 : 0);
  // The configuration group has an item of its own for the mode. Comparing first avoids a needless
  // store, and with it a needless round of change handling, when the two already agree.
  if (DisplaySwitchWords(0)[kCfgColorGrade] != mode)
    SetOneOfNById(kGroupDisplayConfig, kCfgColorGrade, mode);
}

void OnScheme(sControl*, uint32_t) { ApplyColorScheme(); }
void OnEditColour(sControl*, uint32_t) { SelectEditColor(); }
void OnEditedColour(sControl*, uint32_t) { ApplyEditedColor(); }
// The board takes the grid colour at once; the waveform window draws its grids in it as well.
void OnGridIntensity(sControl*, uint32_t) {
  ApplyGridIntensity();
  DisplaySettingsN().RefreshWaveformWindow();
}
void OnDefaultAll(sControl*, uint32_t) { ResetAllColors(); }
void OnDefaultEdited(sControl*, uint32_t) { ResetEditedColor(); }
void OnApplyColours(sControl*, uint32_t) { ApplyColorsToDisplay(); }

// Reads the item when the queue runs it and not when the change was made, so after several quick
// changes the pane ends up matching the last one.
void ShowStatusPaneNow() { DisplaySettingsN().ShowStatusPane(Item(kStatusPane) == 1); }
void OnStatusPane(sControl*, uint32_t) { DisplaySettingsN().Queue(ShowStatusPaneNow); }
void OnReapplyGrids(sControl*, uint32_t) {
  PauseWhenRunning();
  ApplyGridLayout();
}
void OnCaptureBackground(sControl*, uint32_t) { UpdateDisplayModeFlag(); }
void OnLabelState(sControl*, uint32_t) { DisplaySettingsN().SetLabelState(Item(kLabelState)); }
void OnLabelFocus(sControl*, uint32_t) { DisplaySettingsN().ShowSignalLabels(true); }

// Brightness has no call of its own on the graphics: the whole scheme in use is applied again.
// Without a graphics object or a scheme nothing is done.
void OnBrightness(sControl*, uint32_t) {
  const sHsv* scheme = ColourScheme(ColourSchemeNeighbours().SchemeIndex());
  if (cScopeGraphics* g = ScopeGraphics(); g && scheme) g->ApplySignalColours(scheme);
}

void OnDecayTime(sControl*, uint32_t) {
  const double seconds = GetControlDouble(kGroupDisplay, kDecayTime);
  // A time that is not finite or is negative keeps the former decay, and the conversion to an
  // integer below never sees it.
  if (!std::isfinite(seconds) || seconds < 0.0) return;
  // The fraction is cut off after scaling, so 1.0 s gives 1000 ms. The Vastview display gets this
  // integer, while the database's decay interval is worked out from the seconds.
  St().decayMilliseconds = static_cast<int32_t>(std::trunc(seconds * kDecayMillisecondsPerSecond));
  DisplaySettingsN().SetVastviewDecay(St().decayMilliseconds);
  SetDecayInterval(DecayIntervalFromSeconds(static_cast<float>(seconds)));
}

void OnDimPeaks(sControl*, uint32_t) {
  // The copy is updated in every display mode, before the early return, because DimPeaksCopy hands
  // it out whatever the mode. The clearing and the persistence call below are for the normal mode
  // only.
  St().dimPeaks = Item(kDimPeaks) != 0 ? 1 : 0;
  if (Item(kDisplayMode) != kDisplayModeNormal) return;
  ClearAccumulatedPlanes();
  if (cScopeGraphics* g = ScopeGraphics())
    g->SetPersistence(Item(kPersistenceMode), PersistenceMilliseconds(GetControlDouble(
                                                  kGroupDisplay, kPersistenceTime)),
                      0);
}

// ---- allowed values

void RefreshAllowed(int32_t item) {
  // Rebuilds one item's set from nothing and in place, since the controls and the callers of
  // AllowedDisplayValues hold pointers to these sets. The current value is not touched here, even
  // when it is no longer in the set. A new rule that depends on other state also needs a refresh
  // when that state changes.
  cDisplaySettingsNeighbours& n = DisplaySettingsN();
  const bool roll = DisplaySettingsRollMode(), mask = MaskConfig(),
             acq = n.AcquisitionForbidsPersistence();
  switch (item) {
    case kConnectDots:
      g_allowConnect.Clear();
      g_allowConnect.Add(0);
      // Joined dots need the normal display mode and the mask test's database flag clear;
      // otherwise 0 is the one choice left.
      if (!n.MaskDatabaseFlag() && Item(kDisplayMode) == kDisplayModeNormal) g_allowConnect.Add(1);
      break;
    case kGridCount:
      g_allowGridCount.Clear();
      // With neither zoom nor mask test the choices are 1, 2 and 4. Zoom alone leaves 2, and the
      // mask test alone leaves 1.
      if (!ZoomShown()) g_allowGridCount.Add(1);
      if (!n.MaskTestOn()) g_allowGridCount.Add(2);
      if (!ZoomShown() && !n.MaskTestOn()) g_allowGridCount.Add(4);
      break;
    case kPersistenceMode:
      g_allowPersist.Clear();
      g_allowPersist.Add(kPersistMinimum);
      // Minimum is always on offer, so the set is never empty; roll mode or a forbidding
      // acquisition mode takes away the other two.
      if (!roll && !acq) {
        g_allowPersist.Add(kPersistVariable);
        g_allowPersist.Add(kPersistInfinite);
      }
      break;
    case kDimPeaks:
      // Off under roll, the acquisition modes and the mask test; otherwise the user's choice
      // (off by default: a record drawn with dim peaks does not yet reach the screen whole).
      g_allowDimPeaks.Clear();
      g_allowDimPeaks.Add(0);
      if (!(roll || acq || mask)) g_allowDimPeaks.Add(1);
      break;
    case kSingleMinPlane:
      g_allowSingleMin.Clear();
      // Exactly one value is allowed at a time, so this item follows the state instead of being a
      // choice: 1 under roll or a forbidding acquisition mode, otherwise 0.
      g_allowSingleMin.Add(roll || acq ? 1 : 0);
      break;
    case kDisplayMode:
      g_allowMode.Clear();
      g_allowMode.Add(kDisplayModeNormal);
      // Roll mode leaves the normal mode alone. The mask-test configuration takes away Vastview
      // but keeps colour grade.
      if (!roll) g_allowMode.Add(kDisplayModeColourGrade);
      if (!roll && !mask) g_allowMode.Add(kDisplayModeVastview);
      break;
    case kCaptureBackground:
      g_allowCapture.Clear();
      g_allowCapture.Add(0);
      if (!n.AlternateWindowMode()) g_allowCapture.Add(1);
      break;
    case kSwitch20:
      g_allowSwitch20.Clear();
      g_allowSwitch20.Add(0);
      if (Item(kSwitch19) != 1) g_allowSwitch20.Add(1);
      break;
    case kEditColour: {
      g_allowEdit.Clear();
      const bool mixed = g_InstrumentInfo.IsMixedSignal();
      // The set holds colour numbers, not positions in kEditableColours, which is why it is sized
      // by kLastDisplayColour + 1. The entry list in BuildList uses the same numbers as its
      // values.
      for (int32_t colour : kEditableColours) {
        if (colour == 30) continue;  // never offered
        if (!mixed && (colour == 25 || colour == 26)) continue;
        if (g_CmdSwitches.maskTest == 0 && colour == 63) continue;
        g_allowEdit.Add(colour);
      }
      break;
    }
    case kBrightness:
      // Only the limit moves. A brightness of 80 set while 100 was allowed is not lowered by this
      // line when the limit drops to 50.
      g_brightnessLimits.max = BrightnessLimit();
      break;
    default:
      break;
  }
}

// ---- group handlers

void InitDisplaySettings(int32_t) {
  sState& st = St();
  // Of the scheme entries only 0 enters the allowed set, and RefreshAllowed has no case for this
  // item, so the set stays as it is made here.
  g_allowScheme.Add(0);
  for (int32_t item : {kConnectDots, kGridCount, kPersistenceMode, kDimPeaks, kSingleMinPlane,
                       kDisplayMode, kCaptureBackground, kSwitch20, kEditColour, kBrightness})
    RefreshAllowed(item);
  // BuildList aims the edited-grid control at signal 0 and the colour items at the grid colour.
  // These two calls aim them at what the selection items really name, so they need the controls to
  // exist already.
  PointEditedGrid();
  SelectEditColor();
  st.dimPeaks = Item(kDimPeaks);
  st.rememberedConnectDots = Item(kConnectDots);
  // A new database has applied no persistence yet: the display starts at its minimum.
  st.persistenceOn = 0;
  st.rememberedPersistence = kPersistMinimum;
}

// Runs once, from the descriptor, with the block already stored. It fills the choice tables, then
// the factory values in all copies of the block, and makes the controls last. All three block
// pointers must be valid here, as the two helpers write through them unchecked.
sControl* const* BuildList() {
  sState& st = St();
  sSettingsBlock& b = st.block;
  for (int32_t i = 0; i < kGridChoiceSignals; ++i) g_signals[i] = {i, 0, 0, nullptr, nullptr};
  for (int32_t k = 0; k < kEditableColourCount; ++k) {
    g_editNames[k] = EditableColourName(kEditableColours[k]);
    g_editColours[k] = {kEditableColours[k], 0, 0, &g_editNames[k], nullptr};
  }
  // Factory values.
  auto setWord = [&](int32_t word, int32_t v) {
    for (uint8_t* base : {b.current, b.shadow, b.defaults}) *Word(base, word) = v;
  };
  auto setFloat = [&](int32_t word, float v) {
    // The float's bits are copied, because the words are addressed as int32_t and writing a float
    // through such a pointer would break the aliasing rules.
    for (uint8_t* base : {b.current, b.shadow, b.defaults})
      std::memcpy(Word(base, word), &v, sizeof v);
  };
  setWord(kWordLayoutMark, kLayoutMark);
  // Channel n is placed in grid n (folded for two grids: channels 2 and 4 in the lower one).
  for (int32_t n = 0; n < kAnalogChannelCount; ++n) setWord(kGridChoiceWord + 2 * n, n);
  setWord(kWordConnectDots, 1);
  setWord(kWordGridCount, 1);
  setWord(kWordGridOn, 1);
  setWord(kWordEditColour, kEditableColours[0]);
  setWord(kWordBrightness, kDefaultBrightness);
  setFloat(kWordPersistenceTime, kDefaultPersistenceTime);
  setFloat(kWordDecayTime, kDefaultDecayTime);

  // Both tables begin at colour kFirstDisplayColour, so the recalled one is indexed by the
  // distance from it. SchemeColour takes the colour number itself.
  sHsv* grid = SchemeColour(kUserScheme, kGridColour);
  sHsv* recalledGrid = RecalledUserScheme() + (kGridColour - kFirstDisplayColour);
  // Static because the controls keep the addresses of these defaults after the function has
  // returned.
  static int32_t s_gridDefault = kDefaultGridIntensity;
  static int32_t s_editDefault = 0;

  // clang-format off
  Make(kConnectDots, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordConnectDots, g_onOff0, 2, &g_allowConnect, true), OnConnectDots, StoreConnectDots, kCtlPreValidate);
  Make(kPersistenceTime, kControlContinuous, nullptr, DisplaySettingsFloat(kWordPersistenceTime, &g_persistLimits), OnPersistence);
  Make(kGridCount, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordGridCount, g_gridCounts, 3, &g_allowGridCount, true), OnGridCount, nullptr, kCtlPreValidate);
  Make(kGridEditSignal, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordGridEditSignal, g_signals, kGridChoiceSignals, nullptr, false), OnGridSignal);
  // Starts at the words of signal 0; PointEditedGrid moves the current and shadow cells with the
  // selected signal.
  Make(kEditedGrid, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kGridChoiceWord, g_grids, kMaxGrids, nullptr, false), OnEditedGrid);
  Make(kGridOn, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordGridOn, g_gridOn, 2, nullptr, false), OnGridOn);
  Make(kPersistenceMode, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordPersistenceMode, g_persistModes, 3, &g_allowPersist, true), OnPersistence, nullptr, kCtlPreValidate);
  Make(kDisplayMode, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordDisplayMode, g_displayModes, 3, &g_allowMode, true), OnDisplayMode, nullptr, kCtlPreValidate);
  Make(kViewItem, kControlContinuous, nullptr, DisplaySettingsInt(Word(b.current, kWordViewItem), Word(b.defaults, kWordViewItem), Word(b.shadow, kWordViewItem), &g_viewLimits), [](sControl*, uint32_t) { DisplaySettingsN().RunViewItem8(); });
  Make(kScheme, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordScheme, g_schemes, kSchemeCount, &g_allowScheme, false), OnScheme);
  Make(kEditColour, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordEditColour, g_editColours, kEditableColourCount, &g_allowEdit, true), OnEditColour, nullptr, kCtlPreValidate);
  // Hue, saturation and value start out on the grid colour's cells and are aimed at another colour
  // through PointDisplayColourItems. Their defaults all come from the one shared zero cell.
  Make(kHue, kControlContinuous, nullptr, DisplaySettingsInt(&grid->hue, &s_editDefault, &recalledGrid->hue, &g_percentLimits, ValidateHue), OnEditedColour, nullptr, kCtlSkip);
  Make(kSaturation, kControlContinuous, nullptr, DisplaySettingsInt(&grid->saturation, &s_editDefault, &recalledGrid->saturation, &g_percentLimits), OnEditedColour, nullptr, kCtlSkip);
  Make(kValue, kControlContinuous, nullptr, DisplaySettingsInt(&grid->value, &s_editDefault, &recalledGrid->value, &g_percentLimits), OnEditedColour, nullptr, kCtlSkip);
  // Shares its cells with the value item above as long as the grid colour is the one being edited,
  // so a change through one is seen through the other.
  Make(kGridIntensity, kControlContinuous, nullptr, DisplaySettingsInt(&grid->value, &s_gridDefault, &recalledGrid->value, &g_percentLimits), OnGridIntensity, nullptr, kCtlSkip);
  Make(kDefaultAll, kControlMomentary, nullptr, nullptr, OnDefaultAll, nullptr, kCtlSkip);
  Make(kDefaultEdited, kControlMomentary, nullptr, nullptr, OnDefaultEdited, nullptr, kCtlSkip);
  Make(kApplyColours, kControlMomentary, nullptr, nullptr, OnApplyColours, nullptr, kCtlSkip);
  Make(kStatusPane, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordStatusPane, g_onOff0, 2, nullptr, false), OnStatusPane);
  Make(kSwitch19, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordSwitch19, g_onOff0, 2, nullptr, false), nullptr);
  Make(kSwitch20, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordSwitch20, g_onOff0, 2, &g_allowSwitch20, true), NoteNothing, nullptr, kCtlPreValidate);
  Make(kReapplyGrids, kControlMomentary, nullptr, nullptr, OnReapplyGrids, nullptr, kCtlSkip);
  Make(kCaptureBackground, kControlOneOfN, nullptr, DisplaySettingsOneOfN(kWordCaptureBackground, g_onOff0, 2, &g_allowCapture, true), OnCaptureBackground, nullptr, kCtlPreValidate);
  Make(kLabelState, kControlOneOfN, &nLabelState, DisplaySettingsOneOfN(kWordLabelState, g_onOff0, 2, nullptr, false), OnLabelState);
  Make(kLabelFocus, kControlMomentary, &nLabelFocus, nullptr, OnLabelFocus, nullptr, kCtlSkip);
  Make(kBrightness, kControlContinuous, &nBrightness, DisplaySettingsInt(Word(b.current, kWordBrightness), Word(b.defaults, kWordBrightness), Word(b.shadow, kWordBrightness), &g_brightnessLimits, Validate), OnBrightness, nullptr, kCtlPreValidate);
  Make(kDecayTime, kControlContinuous, &nDecay, DisplaySettingsFloat(kWordDecayTime, &g_decayLimits), OnDecayTime);
  Make(kDimPeaks, kControlOneOfN, &nDimPeaks, DisplaySettingsOneOfN(kWordDimPeaks, g_onOff0, 2, &g_allowDimPeaks, true), OnDimPeaks, nullptr, kCtlPreValidate);
  // A change runs the whole persistence handling again, since OnPersistence is the handler here
  // too.
  Make(kSingleMinPlane, kControlOneOfN, &nSingleMin, DisplaySettingsOneOfN(kWordSingleMinPlane, g_onOff0, 2, &g_allowSingleMin, true), OnPersistence, nullptr, kCtlPreValidate);
  // clang-format on
  Store().list.push_back(nullptr);
  // The address is taken after the last entry, the terminator, has been added: growing the list
  // can move its storage and would leave an earlier pointer stale.
  return Store().list.data();
}

void ApplySchemeNow() { ApplyColorScheme(); }

// Setups saved before the colours were kept with them hold zeros in the colour table's place:
// such a setup keeps the colours in use.
bool StoredColoursPresent(const uint8_t* table) {
  // One non-zero byte anywhere is enough for the table to count as stored. The test looks at raw
  // bytes, so it needs no knowledge of the fields.
  const size_t bytes = kSchemeColours * sizeof(sHsv);
  return std::any_of(table, table + bytes, [](uint8_t b) { return b != 0; });
}

}  // namespace

cDisplaySettingsNeighbours& DisplaySettingsNeighbours() { return DisplaySettingsN(); }
void InstallDisplaySettingsNeighbours(std::unique_ptr<cDisplaySettingsNeighbours> impl) {
  g_displaySettingsNeighbours.Install(std::move(impl));
}

// The leading :: below picks the free function, which this member of the same name would otherwise
// hide. The third argument is fixed at -1 here.
void cDisplaySettingsNeighbours::UpdateSourceUsage(int32_t add, int32_t id) {
  ::UpdateSourceUsage(add, id, -1);
}
bool cDisplaySettingsNeighbours::DatabaseDefined() { return IsDerivedDefined(kDatabaseDefinition); }
void cDisplaySettingsNeighbours::DefineDatabase(const sSignalSet& sources, int32_t item8) {
  // The request holds a pointer to this local array, so the ids are valid for the length of the
  // DefineDerived call and no longer. The loop stops after kSignalsShown ids and so cannot write
  // past the end.
  int32_t ids[kSignalsShown];
  int32_t count = 0;
  sSignalSetIter it(sources);
  for (int32_t id = 0; it.Next(id) && count < kSignalsShown;) ids[count++] = id;
  sDerivedRequest r;
  r.sources = ids;
  r.sourceCount = count;
  r.updateInterval = item8;
  DefineDerived(kDatabaseDefinition, kDatabaseOperatorKind, kDatabaseOperandMode, r);
}
void cDisplaySettingsNeighbours::AddDatabaseSource(int32_t id) {
  AddDerivedSource(kDatabaseDefinition, id);
}
void cDisplaySettingsNeighbours::RemoveDatabase() { RemoveDerivedDefinition(kDatabaseDefinition); }
bool cDisplaySettingsNeighbours::AllowedDatabaseSource(int32_t id) {
  // The allowed set is fetched anew on each call, since what the operator accepts may differ from
  // one call to the next.
  sSignalSet allowed(kSignalCount);
  GetAllowedSources(kDatabaseOperatorKind, &allowed);
  return allowed.Contains(id);
}

const sGroupTag* DisplaySettingsGroupDescriptor(sSettingsBlock block) {
  // The static initialiser runs on the first call only, and the block passed then is the one in
  // use for good; later calls get the same descriptor and their argument is ignored. The block is
  // stored before BuildList because the controls take their cell addresses from it.
  static const sGroupTag* descriptor = [&] {
    St().block = block;
    static sGroupTag tags[] = {GroupList(BuildList()), GroupAfterInit(InitDisplaySettings),
                               GroupReapply(RecallDisplaySettings),
                               GroupReset(ResetDisplayDefaults), GroupEnd()};
    return tags;
  }();
  return descriptor;
}

int32_t DimPeaksCopy() { return St().dimPeaks; }
int32_t PersistenceModeCopy() { return St().rememberedPersistence; }
bool PersistenceOn() { return St().persistenceOn != 0; }

// Window 0 and window 1 sit side by side for each signal: id 2, window 1 is word kGridChoiceWord +
// 5. A bad id or window gives null, as does a block that has not been set, so callers have to
// check.
int32_t* GridChoiceCell(int32_t id, int32_t window) {
  if (id < 0 || id >= kGridChoiceSignals || (window != 0 && window != 1)) return nullptr;
  return Word(St().block.current, kGridChoiceWord + 2 * id + window);
}

int32_t PersistenceMilliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0) return 0;
  // Adding 0.5 before the cut rounds to the nearest millisecond. For 0.1 s the sum is about 100.5,
  // just under it, and gives 100; for 40 s it is just under 40000.5 and gives 40000.
  return static_cast<int32_t>(std::trunc(seconds * kMillisecondsPerSecond + 0.5));
}

void ApplyPersistence(int32_t arg) {
  sState& st = St();
  // In colour grade and Vastview ApplyDisplayMode sets the graphics' persistence itself, and a
  // call from here would override it. The user's setting stays in the control and is applied on
  // the way back to normal.
  if (Item(kDisplayMode) != kDisplayModeNormal) return;
  PauseWhenRunning();
  cDisplaySettingsNeighbours& n = DisplaySettingsN();
  const int32_t mode = Item(kPersistenceMode);
  // True when the flag and the mode disagree. Off with Variable chosen compares false with false,
  // so the flag becomes 1 and the planes are cleared; on with a change from Variable to Infinite
  // compares true with false, and the picture is kept.
  if ((st.persistenceOn != 0) == (mode == kPersistMinimum)) {
    st.persistenceOn = mode == kPersistMinimum ? 0 : 1;
    ClearAccumulatedPlanes();
  }
  // Both tests need the mode of the previous run, so rememberedPersistence must not be updated
  // before them. Variable to Infinite is entering, Infinite to Minimum is leaving, and Infinite to
  // Infinite is neither.
  const bool entering = st.rememberedPersistence != kPersistInfinite && mode == kPersistInfinite;
  const bool leaving = st.rememberedPersistence == kPersistInfinite && mode != kPersistInfinite;
  if (entering || leaving || n.AlternateWindowMode()) {
    // Leaving Infinite passes 0. Entering it passes 1, and so does any other call in the alternate
    // window mode, even when the persistence mode has not changed.
    const int32_t add = leaving ? 0 : 1;
    for (int32_t id = 0; id < kSignalCount; ++id)
      if (g_pSignalMgr && g_pSignalMgr->Signal(id)) n.UpdateSourceUsage(add, id);
  }
  for (int32_t id = 0; id < kSignalCount; ++id) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    if (!s) continue;
    // Each existing signal is marked as changed, but only the displayed ones are queued for
    // redrawing. The marks have to be set before the refresh further down.
    s->SetVerticalChangeBitsOr(kDisplayChanged, 1);
    if (IsSignalDisplayed(id)) RedrawSignals().Add(id);
  }
  if (cScopeGraphics* g = ScopeGraphics())
    g->SetPersistence(mode, PersistenceMilliseconds(GetControlDouble(kGroupDisplay, kPersistenceTime)),
                      arg);
  RefreshSignalDisplays();
  st.rememberedPersistence = mode;
  // The brightness limit depends on the persistence mode, so it is worked out again: going from
  // Infinite to Minimum can lower it from 100 to 50.
  RefreshAllowed(kBrightness);
}

int32_t BrightnessLimit() {
  // Any one of peak decimation, persistence above Minimum or roll mode opens the full range.
  // Otherwise the limit is 50, which is also the factory brightness.
  const bool full = GetControlInt(kGroupAcquisition, kDecimationItem) == kPeakDecimation ||
                    Item(kPersistenceMode) != kPersistMinimum || DisplaySettingsRollMode();
  return full ? kMaxBrightness : kReducedBrightness;
}

void UpdateAllowedDisplayValues() {
  for (int32_t item : {kConnectDots, kGridCount, kPersistenceMode, kDimPeaks, kSingleMinPlane,
                       kDisplayMode, kCaptureBackground, kSwitch20, kEditColour, kBrightness})
    RefreshAllowed(item);
}

const sSignalSet* AllowedDisplayValues(int32_t item) {
  // The set is refreshed before its address is returned, but the pointer leads to shared storage
  // that the next refresh rewrites, so a caller that needs the values for longer should copy them.
  // For the brightness item the limit is refreshed and the result is still null.
  RefreshAllowed(item);
  switch (item) {
    case kConnectDots: return &g_allowConnect;
    case kGridCount: return &g_allowGridCount;
    case kPersistenceMode: return &g_allowPersist;
    case kDimPeaks: return &g_allowDimPeaks;
    case kSingleMinPlane: return &g_allowSingleMin;
    case kDisplayMode: return &g_allowMode;
    case kCaptureBackground: return &g_allowCapture;
    case kSwitch20: return &g_allowSwitch20;
    case kEditColour: return &g_allowEdit;
    case kScheme: return &g_allowScheme;
    default: return nullptr;
  }
}

void UpdateDisplayModeFlag() {
  cDisplaySettingsNeighbours& n = DisplaySettingsN();
  int32_t flag = 1;
  // The background capture comes first and gives 1 whatever else is on. After it, an active
  // measurement or colour grade gives 0.
  if (Item(kCaptureBackground) == 1) {
    flag = 1;
  } else if (n.AnyMeasurementActive() || Item(kDisplayMode) == kDisplayModeColourGrade) {
    flag = 0;
  } else if (n.HistogramOn() || n.MaskTestOn() || n.MaskSourceSet() || n.MarkerMode() == 1 ||
             n.MarkerMode() == 2 ||
             (n.MarkerMode() == 3 && n.MarkerSourceSet() && n.AnyMeasurementActive())) {
    flag = 0;
  }
  // The item is written only when the value differs, so calling this often does not set off the
  // pane's change handler each time.
  if (Item(kStatusPane) != flag) SetControlIntById(kGroupDisplay, kStatusPane, flag);
}

void DrawColorGradeFrame() {
  cDisplaySettingsNeighbours& n = DisplaySettingsN();
  n.ShowLegend(true);
  // The cells are spaced evenly along one row: level 0 goes to column 9, level 1 to column 21 and
  // level 2 to column 33, each in its own level colour.
  for (int32_t k = 0; k < kLevelColourCount; ++k)
    n.DrawLegendCell(kLegendRow, kLegendFirstColumn + kLegendColumnStep * k, kFirstLevelColour + k,
                     kLegendCell, static_cast<int32_t>(sizeof kLegendCell));
}

// Has two halves: colour grade and Vastview feed the displayed signals into the database and show
// that, while the normal mode takes the database away and restores persistence and connected dots.
// Both end in the same redraw. OnDisplayMode queues this function, so it works from the controls
// as they stand when it runs.
void ApplyDisplayMode() {
  cDisplaySettingsNeighbours& n = DisplaySettingsN();
  PauseWhenRunning();
  const int32_t mode = Item(kDisplayMode);
  auto displayed = [](int32_t id) { return IsSignalDisplayed(id) != 0; };
  if (mode == kDisplayModeColourGrade || mode == kDisplayModeVastview) {
    // Zoom is switched off before the signals are collected and redrawn, as the database modes are
    // shown without it.
    if (ZoomShown()) SetControlIntById(kGroupTimebase, kTimebaseZoomItem, 0);
    sSignalSet sources(kSignalCount);
    for (int32_t id = 0; id < kSignalsShown; ++id) {
      // The database signal is left out because it is the result built from the others, and it
      // must not become a source of itself.
      if (!displayed(id) || id == kDatabaseSignalId) continue;
      // Switching the signal off and on again puts it through the display set-up under the new
      // mode. Every displayed signal gets this, including those that are not accepted as database
      // sources.
      DisplaySignalOff(id, 0);
      DisplaySignalOn(id);
      AddPending(id);
      const int32_t category = SignalCategoryOfId(id);
      if ((category == kCategoryAnalog || category == kCategoryDigital ||
           category == kCategoryFunction) &&
          n.AllowedDatabaseSource(id))
        sources.Add(id);
    }
    n.UpdateMarkerPositions();
    ClearDisplayPlanes();
    // An existing database, such as one made for a histogram, is kept and given the sources one by
    // one. Otherwise it is defined in one step with the whole set, and the timebase item is marked
    // for refresh.
    if (n.DatabaseDefined()) {
      sSignalSetIter it(sources);
      for (int32_t id = 0; it.Next(id);) n.AddDatabaseSource(id);
      n.RunViewItem8();
    } else {
      sSignalSetIter it(sources);
      for (int32_t id = 0; it.Next(id);) AddPending(id);
      n.DefineDatabase(sources, Item(kViewItem));
      MarkControlRefresh(FindControl(kGroupTimebase, kTimebaseRefreshItem));
    }
    DisplaySignalOn(kDatabaseSignalId);
    // The database modes run with Infinite on the graphics, set directly: the persistence control
    // keeps the user's choice, and ApplyPersistence would return at once in these modes.
    if (cScopeGraphics* g = ScopeGraphics()) g->SetPersistence(kPersistInfinite, 0, 1);
    AddPending(kDatabaseSignalId);
    MarkAnalyzeSet();
    if (mode == kDisplayModeColourGrade) {
      DrawColorGradeFrame();
      n.ShowSignalLabels(false);
    } else {
      n.ShowLegend(false);
      n.ShowSignalLabels(true);
    }
  } else {
    // The histogram and the mask test use the same database, so it is removed only when neither of
    // them needs it.
    if (!n.HistogramDatabaseOn() && !n.MaskDatabaseFlag()) {
      n.RemoveDatabase();
      MarkControlRefresh(FindControl(kGroupTimebase, kTimebaseRefreshItem));
    }
    for (int32_t id = 0; id < kSignalsShown; ++id) {
      if (!displayed(id) || id == kDatabaseSignalId) continue;
      // Only the colour-grade source bit is cleared; the signal's other display flags stay. This
      // precedes DisplaySignalOn, so the signal comes back as an ordinary one.
      SetDisplayFlags(id, 0, DisplayFlags(id, 0) & ~kColourGradeSource);
      n.RepostSlotReadouts(id);
      DisplaySignalOn(id);
      AddPending(id);
    }
    n.UpdateMarkerPositions();
    ClearDisplayPlanes();
    DisplaySignalOff(kDatabaseSignalId, 1);
    AddPending(kDatabaseSignalId);
    n.RunViewItem8();
    // The persistence is set afresh for the normal mode.
    St().persistenceOn = Item(kPersistenceMode) == kPersistMinimum ? 1 : 0;
    // The flag now holds the opposite of what the mode calls for, so the comparison in
    // ApplyPersistence is bound to find a difference and clear the planes. With Minimum it goes in
    // as 1 and comes out as 0; with Variable it goes in as 0 and comes out as 1.
    ApplyPersistence(1);
    OnConnectDots(nullptr, 0);
    n.ShowLegend(false);
  }
  SwitchLevelColors();
  UpdateDisplayModeFlag();
  // The planes are wiped before the grids are drawn, and the signals are refreshed last; in
  // another order the clearing would take away what had just been drawn.
  if (cScopeGraphics* g = ScopeGraphics()) g->ClearAllPlanes();
  DrawGrids();
  RefreshSignalDisplays();
  St().lastDisplayMode = mode;
}

void RecallDisplaySettings(int32_t, int32_t) {
  sState& st = St();
  sSettingsBlock& b = st.block;
  // A block without current or shadow words leaves nothing to recall, and the lines below write
  // through both.
  if (!b.current || !b.shadow) return;
  cDisplaySettingsNeighbours& n = DisplaySettingsN();
  PauseWhenRunning();
  n.Queue([] { DisplaySettingsNeighbours().DeleteAnnotations(); });
  // This has to come before the range checks, so that they see the defaults. The mark is then
  // written to the shadow, and a second recall of the same block keeps its words instead of
  // resetting them again.
  if (*Word(b.shadow, kWordLayoutMark) != kLayoutMark) {
    for (int32_t w : kLaterWords) *Word(b.shadow, w) = *Word(b.defaults, w);
    *Word(b.shadow, kWordLayoutMark) = kLayoutMark;
  }
  // The stored words are held to what the controls can take before any serves as an index.
  int32_t* count = Word(b.shadow, kWordGridCount);
  // An unknown count falls back to 1 instead of to the nearest value: a stored 3 becomes 1.
  if (*count != 1 && *count != 2 && *count != 4) *count = 1;
  int32_t* on = Word(b.shadow, kWordGridOn);
  *on = *on != 0 ? 1 : 0;
  int32_t* connect = Word(b.shadow, kWordConnectDots);
  *connect = *connect != 0 ? 1 : 0;
  int32_t* edit = Word(b.shadow, kWordGridEditSignal);
  *edit = std::clamp(*edit, 0, kGridChoiceSignals - 1);
  float time;
  std::memcpy(&time, Word(b.shadow, kWordPersistenceTime), sizeof time);
  // Has to precede the clamp: NaN compares false with both bounds and would come through
  // unchanged. An infinite time also becomes the default, 0.1 s, and not the 40 s maximum.
  if (!std::isfinite(time)) time = kDefaultPersistenceTime;
  time = std::clamp(time, kMinPersistenceTime, kMaxPersistenceTime);
  std::memcpy(Word(b.shadow, kWordPersistenceTime), &time, sizeof time);
  // Raw words again, so the time's float bits pass unchanged. Only words already checked above are
  // copied here.
  for (int32_t w : {kWordConnectDots, kWordGridOn, kWordGridCount, kWordPersistenceTime})
    *Word(b.current, w) = *Word(b.shadow, w);
  ::ApplyConnectDots(*Word(b.current, kWordConnectDots));
  // The grid rectangles and annotations come back as stored.
  const sSetupSection* sections = GetSetupSections();
  // When both pointers are the same the data is already in place, and memcpy must not be given
  // overlapping areas.
  if (sections && sections[kGridSection].shadow != sections[kGridSection].state)
    std::memcpy(sections[kGridSection].state, sections[kGridSection].shadow,
                sections[kGridSection].size);
  // The next ApplyPersistence in the normal mode with Variable or Infinite therefore finds a
  // difference and clears the accumulated planes.
  st.persistenceOn = 0;
  BuildClipTables();
  for (int32_t id = 0; id < kGridChoiceSignals; ++id)
    for (int32_t w = 0; w < 2; ++w) {
      // Both windows' choices are bounded and written to both copies before ApplyGridLayout runs,
      // so a stored -1 becomes 0 in the shadow as well.
      const int32_t word = kGridChoiceWord + 2 * id + w;
      *Word(b.current, word) = std::clamp(*Word(b.shadow, word), 0, kMaxGrids - 1);
      *Word(b.shadow, word) = *Word(b.current, word);
    }
  ApplyGridLayout();
  // The scheme and edit colour, and the user colour table.
  for (int32_t w : {kWordScheme, kWordEditColour}) *Word(b.current, w) = *Word(b.shadow, w);
  // The size test guards the copy of a full table below, and the section pointer is tested first
  // because there may be no sections at all.
  if (sections && sections[kColourSection].size >= kSchemeColours * sizeof(sHsv) &&
      StoredColoursPresent(sections[kColourSection].shadow)) {
    // Copied to a local array first, as the section is plain bytes and need not be aligned for the
    // colour structure.
    sHsv stored[kSchemeColours];
    std::memcpy(stored, sections[kColourSection].shadow, sizeof stored);
    sHsv* user = ColourScheme(kUserScheme);
    sHsv* recalled = RecalledUserScheme();
    for (int32_t k = 0; k < kSchemeColours; ++k) {
      // Each part is held to 0 to 100, the range the colour controls use. The live and the
      // recalled table get the same colour, so the edited items start with matching current and
      // shadow values.
      sHsv c = stored[k];
      c.hue = std::clamp(c.hue, 0, kColourPercentMax);
      c.saturation = std::clamp(c.saturation, 0, kColourPercentMax);
      c.value = std::clamp(c.value, 0, kColourPercentMax);
      user[k] = recalled[k] = c;
    }
  }
  MarkGroupChanged(kGroupDisplay, 0, 1);
  // The colours are applied from the queue, after the tables, the scheme and the edit colour have
  // been copied above.
  n.Queue(ApplySchemeNow);
  n.LayoutPanes();
}

void ResetDisplayDefaults(int32_t) {
  sState& st = St();
  sSettingsBlock& b = st.block;
  if (!b.shadow || !b.defaults) return;
  // Only the shadow is filled here. The current values follow through the reapply at the end,
  // whose handler in the descriptor is RecallDisplaySettings.
  std::memcpy(b.shadow, b.defaults, b.size);
  const bool recall = IsRecallInProgress();
  // Left out when a recall is under way, so that only the stored copies are set and the reapply
  // below does the rest.
  if (!recall) ResetGroupDefaults(kGroupDisplay, 0);
  const sSetupSection* sections = GetSetupSections();
  if (sections && sections[kColourSection].size >= kSchemeColours * sizeof(sHsv)) {
    sHsv table[kSchemeColours];
    // During a recall the stored table gets the factory colours throughout. A plain reset keeps
    // the user's colours and puts back only the grid's intensity.
    if (recall) {
      for (int32_t k = 0; k < kSchemeColours; ++k) table[k] = DefaultDisplayColour(kFirstDisplayColour + k);
    } else {
      std::memcpy(table, ColourScheme(kUserScheme), sizeof table);
      table[kGridColour - kFirstDisplayColour].value = kDefaultGridIntensity;
    }
    // The shadow section has to be ready before the reapply, because RecallDisplaySettings reads
    // the colours from there into the live tables.
    std::memcpy(sections[kColourSection].shadow, table, sizeof table);
  }
  if (sections)
    std::memcpy(sections[kGridSection].shadow, sections[kGridSection].defaults,
                sections[kGridSection].size);
  // Must stay last: it reads back the shadow words and sections filled above.
  ReapplyGroup(kGroupDisplay, 0, 1);
}

// Brings the saved sections in line with the live colours and grids, which are kept outside them;
// a save that skipped this would write the sections' former contents. If the colour section is
// absent or too small, the grids are not stored either.
void StoreDisplaySettingsSections() {
  const sSetupSection* sections = GetSetupSections();
  if (!sections || sections[kColourSection].size < kSchemeColours * sizeof(sHsv)) return;
  std::memcpy(sections[kColourSection].state, ColourScheme(kUserScheme),
              kSchemeColours * sizeof(sHsv));
  // Rectangle i goes to byte offset i * sizeof(sScreenRect), packed one after another from the
  // start of the section.
  for (int32_t i = 0; i < kMaxGrids; ++i)
    std::memcpy(sections[kGridSection].state + i * sizeof(sScreenRect), &ActiveGrid(i),
                sizeof(sScreenRect));
}

namespace {
void PointInt(int32_t item, int32_t* current, const int32_t* recalled) {
  sControl* c = FindControl(kGroupDisplay, item);
  // Nothing changes if the control does not exist yet, is of another kind or gets no current cell,
  // so a call made before the controls are built does no harm.
  if (!IsContinuous(c) || !current) return;
  c->value->continuous.current = current;
  // The control's shadow field is not const, hence the cast. It means that a store through the
  // control can write to the recalled table, so callers must not pass truly constant data.
  c->value->continuous.shadow = const_cast<int32_t*>(recalled);
}
}  // namespace

void PointDisplayColourItems(sHsv* colour, const sHsv* recalled) {
  // Checked here because the addresses of the fields are formed below, and that must not be done
  // from a null pointer. All three items move together, so they always name the same colour.
  if (!colour || !recalled) return;
  PointInt(kHue, &colour->hue, &recalled->hue);
  PointInt(kSaturation, &colour->saturation, &recalled->saturation);
  PointInt(kValue, &colour->value, &recalled->value);
}

// Moves the intensity item alone. A null value leaves it where it was, through the check in
// PointInt.
void PointDisplayGridIntensity(int32_t* value, const int32_t* recalled) {
  PointInt(kGridIntensity, value, recalled);
}
