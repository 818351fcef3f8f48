/*
 * Keeps the histogram's settings as controls over one 128-byte block and turns each change into
 * signal definitions. In waveform mode a window source feeds a count database and the histogram
 * signal is computed from that database; in measurement mode the histogram is defined directly on
 * a measurement slot. Control notifications pause a running acquisition, then define, rescale or
 * release these through TurnOn, TurnOff and the Apply functions. CopyWindow must run before
 * DefineDatabase, which reads the working window and not the controls. The descriptor stores the
 * block before the controls are built, because their values point into it.
 */
#include "settings/histogram_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/acq_loop.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/number_format.h"
#include "core/run_state.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/histogram_frame.h"
#include "math/histogram_window.h"
#include "math/operator_kinds.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/histogram_readouts.h"
#include "settings/serial_settings.h"
#include "settings/marker_modes.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/function_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"

namespace {

using namespace histogram_item;

// Answers what this code can't know itself: whether a measurement is selected, its slot, name and
// sources, and whether the database has another user. InstallHistogramSettingsNeighbours supplies
// the implementation.
cContract<cHistogramSettingsNeighbours> g_histNeighbours;
cHistogramSettingsNeighbours& HistN() { return g_histNeighbours.Get(); }

constexpr int32_t kGroup = kGroupHistogram;
constexpr int32_t kHistogramSignalId = 52, kDatabaseSignalId = 53;
constexpr int32_t kDatabaseKind = 4, kVerticalKind = 5, kHorizontalKind = 6, kMeasurementKind = 7;
constexpr int32_t kSignalChoices = 55;  // signals 0-54
constexpr int32_t kDisplayModeItem = 7;  // group 24: 0 normal, 1 colour grade, 2 Vastview
constexpr int32_t kMessageWrongWaveform = 40;
constexpr int32_t kSignificantDigits = 6;
// Flag words of the definitions: the database re-derives both axes, the histogram its horizontal
// axis (and with automatic position also follows the range).
constexpr uint32_t kDatabaseFlags = kScaleHorizontalRequest | kScaleVerticalRequest;
constexpr uint32_t kManualPositionFlags = kScaleVerticalRequest;
constexpr uint32_t kAutoPositionFlags =
    kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto;
// Divisions of the count axis: ten across a vertical histogram, eight up a horizontal one.
constexpr double kHistVerticalDivisions = 10.0, kHorizontalDivisions = 8.0;
// Percent to fraction, and decibels to an amplitude ratio as ten to the power dB times 0.05: -20
// dB gives 0.1.
constexpr double kPercent = 0.01;
constexpr double kDecibel = 0.05;
constexpr double kFullScale = 100.0;
// The default window: the middle 80 % of the horizontal span, 75 % of the vertical one (an XY
// source: two thirds about its position).
constexpr double kWindowLeft = 0.1, kWindowRight = 0.9, kWindowHalfHeight = 0.375;
constexpr double kXyHalfWidth = 1.0 / 3.0;
constexpr int32_t kVersusKind = 4;
constexpr float kMinSize = 1.0f, kMinLogSize = 2.0f, kMaxSize = 8.0f, kWideMaxSize = 10.0f;
constexpr int32_t kRunLimitEntries = 6;
// The marker override (group 20) that puts the markers on the histogram window.
constexpr int32_t kHistMarkersOverride = 1;

// The words of the 128-byte block: the two doubles 8-byte aligned.
enum : int32_t {
  // Each name is the index of a 4-byte word, so a new word in the middle moves all the later ones.
  // The High names only reserve the second half of a double. The digits in wScale12 to wPosition30
  // aren't word indexes: wScale12 is word 14 and wPosition30 is word 31.
  wOn, wMode, wAxis, wRefresh, wSource, wAy, wAx, wAxHigh, wBx, wBxHigh, wBy, wScaleType,
  wLinearMode, wLogMode, wScale12, wScale13, wScale14, wScale15, wScale16, wScale17, wScale18,
  wScale19, wRunMode, wRunWaveforms, wRunSamples, wRunHits, wRunSeconds, wSmoothing, wSize,
  wPositionMode, wPosition29, wPosition30, kWords
};
static_assert(kWords * 4 == 128);
static_assert(wAx % 2 == 0 && wBx % 2 == 0);

struct sHistState {
  sSettingsBlock block{nullptr, nullptr, nullptr, 0};
  // The mode in force before the latest change. The mode control already holds the new value when
  // OnMode runs, and TurnOff has to release what the old mode set up.
  int32_t previousMode = kModeWaveform;
  // The run-limit stop hook while the histogram is on in waveform mode (null: none).
  void* stopHook = nullptr;
  // The measurement slot the measurement histogram is defined on (-1: none).
  int32_t followedSlot = -1;
};
sHistState& HistSt() {
  static sHistState s;
  return s;
}

// A copy of the block that isn't there stays null instead of becoming a small bogus address. Word
// 6 lies at byte 24.
void* HistWord(uint8_t* base, int32_t word) { return base ? base + static_cast<size_t>(word) * 4 : nullptr; }

int32_t HistItem(int32_t id) { return GetControlInt(kGroup, id); }
double HistValue(int32_t id) { return GetControlDouble(kGroup, id); }
bool HistOn() { return HistItem(kOn) == 1; }
bool WaveformMode() { return HistItem(kMode) == kModeWaveform; }
bool Logarithmic() { return HistItem(kScaleType) == kScaleLogarithmic; }
bool VerticalWaveform() { return WaveformMode() && HistItem(kAxis) == kAxisVertical; }
bool HistRollMode() { return DisplaySwitchWords(0)[kCfgRollMode] != 0; }
// Vastview counts as colour grade here, since only display mode 0 gives false.
bool ColourGradeOn() { return GetControlInt(kGroupDisplay, kDisplayModeItem) != 0; }

// Sets a number control of the group whatever the width of its value.
uint16_t SetNumber(int32_t id, double v, uint16_t flags = 0) {
  sControl* c = FindControl(kGroup, id);
  if (c == nullptr) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  // The request carries one value member, and it has to be the one the control's own type reads.
  // An integer control drops the fraction: 2.9 is sent as 2.
  if (IsContinuousFloat(c))
    r.value.f = static_cast<float>(v);
  else if (IsContinuousDouble(c))
    r.value.d = v;
  else
    r.value.i = static_cast<int32_t>(v);
  return SetControl(c, &r);
}

// The notifications call this before they touch definitions, window or scales, so that these don't
// change under a running acquisition or analysis. With both flags clear it does nothing.
void HistPauseWhenRunning() {
  if (g_AcqRunning.load() || g_AnalyzerRunning.load()) PauseAcquisition();
}

// ---- the controls

sControlStore& HistStore() {
  static sControlStore s(kGroup);
  return s;
}

// The tables below store the address of these pointers, not the text, so they have to be objects
// that live as long as the tables.
const char* const eOff = "off";
const char* const eOn = "on";
const char* const eWaveform = "waveform";
const char* const eMeasurement = "measurement";
const char* const eVertical = "vertical";
const char* const eHorizontal = "horizontal";
const char* const eLinear = "linear";
const char* const eLogarithmic = "logarithmic";
const char* const eAuto = "auto";
const char* const eManual = "manual";
const char* const eForever = "forever";
const char* const eWaveforms = "waveforms";
const char* const eSamples = "samples";

sOneOfNEntry g_histOnOff[] = {{0, 0, 0, &eOff, nullptr}, {1, 0, 0, &eOn, nullptr}};
sOneOfNEntry g_modes[] = {{kModeWaveform, 0, 0, &eWaveform, nullptr},
                          {kModeMeasurement, 0, 0, &eMeasurement, nullptr}};
sOneOfNEntry g_axes[] = {{kAxisVertical, 0, 0, &eVertical, nullptr},
                         {kAxisHorizontal, 0, 0, &eHorizontal, nullptr}};
sOneOfNEntry g_scaleTypes[] = {{kScaleLinear, 0, 0, &eLinear, nullptr},
                               {kScaleLogarithmic, 0, 0, &eLogarithmic, nullptr}};
sOneOfNEntry g_autoManual[] = {{0, 0, 0, &eAuto, nullptr}, {1, 0, 0, &eManual, nullptr}};
// The values are bits, not positions in the list: ApplyRunLimits passes the chosen one on as a
// mask, in which 2 selects the waveform limit, 4 the sample limit and 1 none.
sOneOfNEntry g_runModes[] = {{1, 0, 0, &eForever, nullptr},
                             {2, 0, 0, &eWaveforms, nullptr},
                             {4, 0, 0, &eSamples, nullptr}};
// HistBuildList fills this so that each entry's value is the signal id itself.
sOneOfNEntry g_histSignals[kSignalChoices];

// Every value allowed until the first validation refines the sets.
sSignalSet g_allowOn(2, 2), g_histAllowMode(2, 2), g_allowSource(kSignalChoices, kSignalChoices);

sLimitsInt g_refreshLimits{1, 3600, 1, 1};
sLimitsDouble g_timeLimits{-1e16, 1e16, 1e-16, 0.0, 0.0};
sLimitsFloat g_valueLimits{-1e16f, 1e16f, 1e-16f, 0.0f, 0.0f};
sLimitsFloat g_percentScale{1.0f, 100.0f, 0.01f, 0.0f, 0.0f};
sLimitsFloat g_percentOffset{0.0f, 100.0f, 1.0f, 0.0f, 0.0f};
sLimitsFloat g_decibelScale{1.0f, 100.0f, 0.01f, 0.0f, 0.0f};
sLimitsFloat g_decibelOffset{-160.0f, 0.0f, 0.1f, 0.0f, 0.0f};
sLimitsInt g_countLimits{1, 2147483647, 1, 1};
sLimitsInt g_secondsLimits{1, 3600, 1, 1};
// The minimum and maximum are only starting values. HistRefreshAllowed replaces them with those
// for the current axis and scale type.
sLimitsFloat g_sizeLimits{kMinSize, kMaxSize, 0.1f, 0.5f, 0.0f};
sLimitsFloat g_positionLimits{-1e16f, 1e16f, 1e-16f, 0.0f, 0.0f};

// Rebuilds in place the sets and limits that the control values point to, so that a request is
// checked against the present state. Off is in the set whatever the roll mode, so the histogram
// can be turned off at all times.
void HistRefreshAllowed(sControl* c, sControlRequest*) {
  switch (c->id) {
    case kOn:
      g_allowOn.Clear();
      g_allowOn.Add(0);
      // A recalled setup brings the histogram back before the roll mode it was saved without.
      if (!HistRollMode() || g_ReapplyFlag.load() > 0) g_allowOn.Add(1);
      break;
    case kMode:
      g_histAllowMode.Clear();
      g_histAllowMode.Add(kModeWaveform);
      // Without a selected measurement there would be no slot to define the histogram on.
      if (HistN().MeasurementSelected()) g_histAllowMode.Add(kModeMeasurement);
      break;
    case kWindowSource: {
      sSignalSet allowed(kSignalCount);
      GetAllowedSources(kDatabaseKind, &allowed);
      g_allowSource.Clear();
      // The present source stays in the set even when it is no longer an allowed one, so the
      // control's own value isn't rejected.
      for (int32_t id = 0; id < kSignalChoices; ++id)
        if (allowed.Contains(id) || id == HistItem(kWindowSource)) g_allowSource.Add(id);
      break;
    }
    case kSize: HistogramSizeLimits(&g_sizeLimits.min, &g_sizeLimits.max); break;
    default: break;
  }
}

sControl* HistMake(int32_t id, int32_t kind, const char* name, sControlValue* value,
               ControlNotifyFn notify, uint32_t flags = 0) {
  return HistStore().Add(id, kind, flags, name, value, notify);
}

sControlValue* HistOneOfN(int32_t word, sOneOfNEntry* entries, int32_t count, sSignalSet* allowed) {
  const sSettingsBlock& b = HistSt().block;
  // The control keeps the address of this element, so the container must not move its elements as
  // more are added. A null set also means no refresh callback, which suits lists whose entries are
  // all allowed in every state.
  return &HistStore().values.emplace_back(sOneOfNValue{
      count, kOneOfNShowAll, 0, static_cast<int32_t*>(HistWord(b.current, word)),
      static_cast<const int32_t*>(HistWord(b.defaults, word)), entries, allowed,
      allowed ? HistRefreshAllowed : nullptr, static_cast<int32_t*>(HistWord(b.shadow, word))});
}
// The limits come as an untyped pointer, so the compiler can't check them: the structure must
// match the subtype, for example sLimitsDouble with kSubtypeDouble. The word must also have room
// for that type.
sControlValue* HistContinuous(int32_t subtype, int32_t word, void* limits, int32_t digits,
                          ControlValidateFn validate = nullptr) {
  const sSettingsBlock& b = HistSt().block;
  return &HistStore().values.emplace_back(sContinuousValue{
      subtype, 0, digits, 0, nullptr, limits, validate, HistWord(b.current, word),
      HistWord(b.defaults, word), HistWord(b.shadow, word), nullptr, nullptr});
}

// Callers name the type because its size decides how many bytes are written: Default<double>(wAx,
// 0.0) fills words 6 and 7, while a plain integer 0 would fill only word 6.
template <class T>
void Default(int32_t word, T value) {
  // The current, shadow and default copies all get the value, which overwrites whatever the block
  // held. A copy that is null is skipped.
  const sSettingsBlock& b = HistSt().block;
  for (uint8_t* base : {b.current, b.shadow, b.defaults})
    if (base) std::memcpy(HistWord(base, word), &value, sizeof value);
}

void WriteDefaults() {
  Default<int32_t>(wOn, 0);
  Default<int32_t>(wMode, kModeWaveform);
  Default<int32_t>(wAxis, kAxisHorizontal);
  Default<int32_t>(wRefresh, 1);
  Default<int32_t>(wSource, 0);
  // Four zero limits mean that no window has been set yet: TurnOn looks for exactly this and then
  // places the default window.
  Default<double>(wAx, 0.0);
  Default<double>(wBx, 0.0);
  Default<float>(wAy, 0.0f);
  Default<float>(wBy, 0.0f);
  Default<int32_t>(wScaleType, kScaleLinear);
  // 1 is manual, so HistogramCountFactors uses the scale and offset controls from the start.
  Default<int32_t>(wLinearMode, 1);
  Default<int32_t>(wLogMode, 1);
  Default<float>(wScale12, 20.0f);
  Default<float>(wScale13, 0.0f);
  Default<float>(wScale14, 20.0f);
  Default<float>(wScale15, -100.0f);
  Default<float>(wScale16, 25.0f);
  Default<float>(wScale17, 0.0f);
  Default<float>(wScale18, 20.0f);
  Default<float>(wScale19, -80.0f);
  Default<int32_t>(wRunMode, 1);
  Default<int32_t>(wRunWaveforms, 1000);
  Default<int32_t>(wRunSamples, 100000);
  Default<int32_t>(wRunHits, 1000);
  Default<int32_t>(wRunSeconds, 1);
  Default<int32_t>(wSmoothing, 0);
  // For a horizontal histogram size 4 agrees with the scales above: 100 / 4 gives 25 percent and 8
  // / 4 * 10 gives 20 dB per division.
  Default<float>(wSize, 4.0f);
  Default<int32_t>(wPositionMode, 0);
  Default<float>(wPosition29, 0.0f);
  Default<float>(wPosition30, 0.0f);
}

// ---- definitions

// Copies the window settings into the working copy the accumulation reads; values out of range
// (a recalled or remote value) are held to what the accumulation can use.
void CopyWindow() {
  sHistogramWindow& w = g_HistogramWindow;
  const int32_t source = HistItem(kWindowSource);
  // -1 marks a source outside 0 to 54. DefineDatabase takes the source from this copy, so a
  // changed control has no effect there until CopyWindow has run.
  w.source = source >= 0 && source < kSignalChoices ? source : -1;
  // A NaN or an infinity becomes 0, since comparisons and sums with it would spoil the
  // accumulation.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  w.ax = finite(HistValue(kAx));
  w.bx = finite(HistValue(kBx));
  w.ay = static_cast<float>(finite(HistValue(kAy)));
  w.by = static_cast<float>(finite(HistValue(kBy)));
  w.smoothing = HistItem(kSmoothing) != 0 ? 1 : 0;
}

// Manual position leaves out both horizontal bits, so the histogram stays where it was put. Any
// mode value other than 1 counts as automatic.
uint32_t HistogramFlags() {
  return HistItem(kPositionMode) == 1 ? kManualPositionFlags : kAutoPositionFlags;
}

// Does nothing before the signal manager exists or when it has no signal of this id, so callers
// needn't check.
void MarkChanged(int32_t id) {
  if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr)
    s->SetVerticalChangeBitsOr(1, kContextCurrent);
}

// A histogram defined anew is built again from the database's cells when the database is
// analysed: the analysis is asked for at once, so that a stopped instrument shows and measures
// the new histogram of the record it holds (a running one does at its next record anyway).
void AnalyseAgain() {
  MarkChanged(kDatabaseSignalId);
  MarkChanged(kHistogramSignalId);
  g_AnalysisRequests.changedData.Add(kDatabaseSignalId);
  g_AnalysisRequests.changedData.Add(kHistogramSignalId);
  sControl* analyze = FindControl(kGroupRunActions, kRunCtlAnalyzeSet);
  // During a recall or a re-application only the analysis request is left out. The two signals
  // stay in the changed set.
  if (analyze != nullptr && !IsRecallInProgress() && g_ReapplyFlag.load() == 0)
    MarkControlRefresh(analyze);
}

void ApplyRunLimits() {
  // Limits that aren't chosen stay 0, and the array order is the field order of sRunLimits. With
  // run mode 4 and the default counts only l[3] is set, to 100000, and the flags passed are 4. Run
  // mode 1 becomes 0 once its bit is masked off, so no limit is flagged.
  int32_t l[kRunLimitEntries] = {};
  const uint32_t bits = static_cast<uint32_t>(HistItem(kRunMode));
  FillHistogramRunLimits(bits, l);
  const sRunLimits limits{l[0], l[1], l[2], l[3], l[4], l[5]};
  if (IsDerivedDefined(kDatabaseDefinitionId))
    SetDerivedRunLimits(kDatabaseDefinitionId, bits & ~1u, limits);
}

void ApplyRefreshRate() {
  if (!IsDerivedDefined(kDatabaseDefinitionId)) return;
  // The setting may come from a recall or a remote request, so it is held to 1 to 3600 here: 0
  // becomes 1 and 5000 becomes 3600.
  const int32_t rate = std::clamp(HistItem(kRefreshRate), g_refreshLimits.min, g_refreshLimits.max);
  // With a colour-graded display the database also feeds the screen, so the histogram's refresh
  // rate leaves its interval alone.
  if (HistOn() && WaveformMode() && !ColourGradeOn()) SetDerivedUpdateInterval(kDatabaseDefinitionId, rate);
}

void DefineDatabase() {
  const int32_t source = g_HistogramWindow.source;
  // A database of the histogram's own counts the window source alone: one left from an earlier
  // source would wait for that source's records (shown or not) before each update.
  const bool shared = ColourGradeOn() || HistN().DatabaseUsedElsewhere();
  // A shared database keeps the sources it has and gains the window source. Otherwise it is
  // defined anew with that source alone. If the source isn't usable, neither branch adds one, and
  // a database already there stays as it was.
  if (IsDerivedDefined(kDatabaseDefinitionId) && shared) {
    if (IsWindowSource(source)) AddDerivedSource(kDatabaseDefinitionId, source);
    SetDerivedScaleFlags(kDatabaseDefinitionId, kDatabaseFlags);
    MarkChanged(kDatabaseSignalId);
  } else if (IsWindowSource(source)) {
    sDerivedRequest r;
    r.sources = &source;
    r.sourceCount = 1;
    r.scaleFlags = kDatabaseFlags;
    r.updateInterval = HistItem(kRefreshRate);
    DefineDerived(kDatabaseDefinitionId, kDatabaseKind, kModeNSignals, r);
  }
  // These two come last because they do nothing while the database is undefined, and a new
  // definition needs its limits and interval set.
  ApplyRunLimits();
  ApplyRefreshRate();
}

// While the colour-graded display or another user still needs the database, it is left in place
// and the histogram merely stops reading it.
void RemoveDatabase() {
  if (ColourGradeOn() || HistN().DatabaseUsedElsewhere()) return;
  RemoveDerivedDefinition(kDatabaseDefinitionId);
  MarkChanged(kDatabaseSignalId);
}

// The only source is the database signal, not the window source, so DefineDatabase has to come
// first when the histogram is turned on. A change of axis needs only this step, as the counts in
// the database serve both axes.
void DefineWaveformHistogram() {
  const int32_t source = kDatabaseSignalId;
  sDerivedRequest r;
  r.sources = &source;
  r.sourceCount = 1;
  r.scaleFlags = HistogramFlags();
  r.horizontalSpan = 1.0f;
  // Each axis has its own position setting, so switching the axis and back finds the earlier
  // position again.
  r.horizontalCentre = HistItem(kAxis) == kAxisHorizontal ? HistValue(kHorizontalPosition)
                                                      : HistValue(kVerticalPosition);
  r.verticalRange = 1.0f;
  DefineDerived(kHistogramDefinition, HistItem(kAxis) == kAxisHorizontal ? kHorizontalKind : kVerticalKind,
                kModeOneSignal, r);
}

// Returns false, with nothing defined, when no slot is selected or the slot's first source can't
// be used. The caller then leaves the signal and the readouts off.
bool DefineMeasurementHistogram() {
  const int32_t slot = HistN().MeasurementSlot();
  int32_t a = -1, b = -1;
  if (slot == -1) return false;
  HistN().SlotSources(slot, &a, &b);
  if (!IsWindowSource(a)) return false;
  // A second source that can't be used is replaced by the first, and the count below then drops to
  // 1: sources 2 and none give {2, 2} with a count of 1.
  const int32_t sources[2] = {a, IsWindowSource(b) ? b : a};
  sDerivedRequest r;
  r.sources = sources;
  r.sourceCount = sources[1] != a ? 2 : 1;
  r.scaleFlags = HistogramFlags();
  r.horizontalCentre = HistValue(kVerticalPosition);
  r.measurementSlot = slot;
  const bool defined =
      DefineDerived(kHistogramDefinition, kMeasurementKind, kModeMeasurementSlot, r) != 0;
  // HistogramFollowJitterSelection compares against this slot. -1 after a failure makes its next
  // call try again.
  HistSt().followedSlot = defined ? slot : -1;
  return defined;
}

void OnDefaultWindow(sControl*, uint32_t);

// What the title row names: the measurement a measurement histogram follows, or the waveform
// histogram's axis and window source ("Vert Histogram(1)").
std::string FeedingName() {
  if (!WaveformMode()) {
    const int32_t slot = HistN().MeasurementSlot();
    return slot != -1 ? HistN().MeasurementName(slot) : std::string();
  }
  const int32_t source = HistItem(kWindowSource);
  if (!IsWindowSource(source)) return {};
  const char* axis = HistItem(kAxis) == kAxisVertical ? "Vert Histogram(" : "Horz Histogram(";
  return axis + std::string(GetSourceLabel(source, nullptr, false, false)) + ")";
}

// The readouts of the current mode, axis and scale type.
void PlaceReadouts() {
  sHistogramReadoutLayout layout;
  layout.measurementMode = !WaveformMode();
  layout.logarithmic = Logarithmic();
  layout.countAxisAcross = VerticalWaveform();
  // The layout holds only a pointer to the text, so the string needs a name that lives until
  // PlaceHistogramReadouts returns. Taking c_str() of the temporary would leave the pointer
  // dangling.
  const std::string name = FeedingName();
  layout.feedingName = name.c_str();
  PlaceHistogramReadouts(layout);
}


// The order matters: the window is copied before the database is defined from it, and the
// histogram's definition exists before its signal is displayed. The stop hook is added only when
// there is none, so turning on again after a shared database kept it doesn't register a second
// one.
void TurnOn() {
  CopyWindow();
  if (WaveformMode()) {
    DefineDatabase();
    // The histogram sums the database's cells: the database is evaluated though not shown.
    SetAnalysedUnshown(kDatabaseSignalId, true);
    if (HistSt().stopHook == nullptr) HistSt().stopHook = AddAcqHook(RunLimitStopHook);
    DefineWaveformHistogram();
    if (HistValue(kAx) == 0.0 && HistValue(kBx) == 0.0 && HistValue(kAy) == 0.0 && HistValue(kBy) == 0.0)
      OnDefaultWindow(nullptr, 0);
  } else if (!DefineMeasurementHistogram()) {
    // The control stays on though nothing is shown. HistogramFollowJitterSelection builds the
    // histogram once a usable measurement is selected.
    return;
  }
  DisplaySignalOn(kHistogramSignalId);
  PlaceReadouts();
  MarkChanged(kHistogramSignalId);
}

// The bars drawn leave the screen now: a histogram without its definition is never analysed
// again, so no later pass would erase them, and the bars of the other axis would stay beside new
// ones.
void EraseHistogramBars() {
  cScopeSignal* h = g_pSignalMgr ? g_pSignalMgr->Signal(kHistogramSignalId) : nullptr;
  if (h != nullptr && h->GetDisplay() != nullptr) h->GetDisplay()->Erase(1);
}

// The mode is a parameter because on a mode change the control already names the new one. Only
// waveform mode has a database, a marker override and a stop hook to give back; the rest applies
// to both modes.
void TurnOff(int32_t mode) {
  HistSt().followedSlot = -1;
  if (mode == kModeWaveform) {
    RemoveDatabase();
    SetAnalysedUnshown(kDatabaseSignalId, false);
    // The markers leave the histogram window (not the mask test's region).
    if (GetControlInt(kGroupMarkers, kMarkerOverrideId) == kHistMarkersOverride)
      SetOneOfNById(kGroupMarkers, kMarkerOverrideId, 0);
    // The mask test stops the runs of a database it shares.
    if (HistSt().stopHook != nullptr && !HistN().DatabaseUsedElsewhere()) {
      RemoveAcqHook(HistSt().stopHook);
      HistSt().stopHook = nullptr;
    }
  }
  RemoveDerivedDefinition(kHistogramDefinition);
  DisplaySignalOff(kHistogramSignalId, 1);
  EraseHistogramBars();
  HideHistogramReadouts();
  MarkChanged(kHistogramSignalId);
}

// Hands the scale type to the analysis record and the two factors to the signal. If the histogram
// already holds counts, its results are set again from the same peak and total, so a stopped
// instrument follows the new scale without a new record. An empty histogram skips that step.
void ApplyCountScale() {
  double a = 0.0, b = 1.0;
  HistogramCountFactors(&a, &b);
  if (sSignalAnalysisRecord* r = SignalAnalysisRecord(kHistogramSignalId))
    r->verticalScaleMode = HistItem(kScaleType);
  auto* h = dynamic_cast<cHistogramSignal*>(g_pSignalMgr ? g_pSignalMgr->Signal(kHistogramSignalId)
                                                         : nullptr);
  if (h != nullptr) h->SetCountFactors(static_cast<float>(a), static_cast<float>(b));
  if (HistOn() && h != nullptr && h->GetAcquiredDataCount() > 0 && h->PeakCount() > 0) {
    SetHistogramResults(*h, h->PeakCount(), h->TotalHits());
    MarkChanged(kHistogramSignalId);
  }
}

// Turns a size in divisions into a scale per division, so that a full-height peak fills that size.
// Horizontal at size 4 gives 25 percent and 20 dB. Both scale types are written, so a later change
// of scale type finds a matching scale, while the other axis keeps its own.
void ApplyHistogramSize() {
  const double size = HistValue(kSize);
  // A size of zero or less counts as one division, which avoids dividing by zero.
  const double linear = size > 0.0 ? kFullScale / size : kFullScale;
  const bool vertical = VerticalWaveform();
  const double divisions = vertical ? kHistVerticalDivisions : kHorizontalDivisions;
  const double log = size > 0.0 ? divisions / size * 10.0 : divisions * 10.0;
  // The logarithmic value is held to the range of its control, 1 to 100: a vertical size of 0.5
  // would give 200 and becomes 100.
  SetNumber(vertical ? kVerticalScale : kScale, linear);
  SetNumber(vertical ? kVerticalLogScale : kLogScale, std::clamp(log, 1.0, kFullScale));
}

// ---- notifications

void AfterOnOff() {
  // A recall brings the scales back with the rest of the group.
  if (!IsRecallInProgress()) ApplyHistogramSize();
  ApplyCountScale();
  // Written only when the two differ, so a change that came from this switch isn't sent back to
  // it.
  if (DisplaySwitchWords(0)[kCfgHistMode] != HistItem(kOn))
    SetOneOfNById(kGroupDisplayConfig, kCfgHistMode, HistItem(kOn));
}

// A recall or a setup file brings the jitter switches back with their own group.
bool SettingsComingBack() { return IsRecallInProgress() || g_ReapplyFlag.load() > 0; }

// A measurement histogram needs every edge measured: jitter mode comes on with it, and the
// jitter analysis's histogram switch shows whether one is on.
void FollowJitterSwitches() {
  const bool measurementOn = HistOn() && !WaveformMode();
  // Jitter mode is only ever switched on here. When the measurement histogram goes off, jitter
  // mode stays as it is and just the histogram switch goes to 0.
  if (measurementOn) SetControlIntById(kGroupMeasureSetup, serial_id::kJitterMode, 1);
  SetControlIntById(kGroupMeasureSetup, serial_id::kMeasHistogram, measurementOn ? 1 : 0);
}

void OnEnable(sControl*, uint32_t) {
  HistPauseWhenRunning();
  if (HistOn())
    TurnOn();
  else
    TurnOff(HistItem(kMode));
  AfterOnOff();
  // A recall brings the jitter switches back with their own group.
  if (!SettingsComingBack() && !WaveformMode()) FollowJitterSwitches();
}

void OnMode(sControl*, uint32_t) {
  HistPauseWhenRunning();
  // The remembered mode is updated even while the histogram is off, so the next change made while
  // it is on releases the right one. A notification that repeats the same mode leaves a running
  // histogram untouched.
  const int32_t previous = HistSt().previousMode;
  HistSt().previousMode = HistItem(kMode);
  if (HistOn() && previous != HistItem(kMode)) {
    TurnOff(previous);
    TurnOn();
  }
  AfterOnOff();
  if (HistOn() && !SettingsComingBack()) FollowJitterSwitches();
}

// The database stays as it is, since only the direction in which its cells are summed changes. The
// old bars are erased before the new definition, because they lie along the other edge.
void OnAxis(sControl*, uint32_t) {
  HistPauseWhenRunning();
  if (HistOn() && WaveformMode()) {
    EraseHistogramBars();
    DefineWaveformHistogram();
    PlaceReadouts();
    AnalyseAgain();
  }
  // The size comes first: the axis decides the number of divisions and which scale controls are
  // written, and the count factors are computed from those controls.
  ApplyHistogramSize();
  ApplyCountScale();
}

void OnRefreshRate(sControl*, uint32_t) {
  HistPauseWhenRunning();
  ApplyRefreshRate();
}

void OnWindowSource(sControl*, uint32_t) {
  HistPauseWhenRunning();
  CopyWindow();
  MarkersFollowHistogramWindow();
  if (HistOn() && WaveformMode()) {
    // The histogram itself needn't be defined again, because its source is still the database. The
    // readouts are placed anew because their title names the window source.
    DefineDatabase();
    SetDerivedScaleFlags(kHistogramDefinition, HistogramFlags());
    PlaceReadouts();
    MarkChanged(kHistogramSignalId);
  }
}

// Shared by the four window limits and smoothing. The working copy is renewed even while the
// histogram is off, and no definition changes, so it is enough to mark the signal as changed.
void OnLimit(sControl*, uint32_t) {
  HistPauseWhenRunning();
  CopyWindow();
  MarkersFollowHistogramWindow();
  MarkChanged(kHistogramSignalId);
}

void OnScale(sControl*, uint32_t) {
  HistPauseWhenRunning();
  ApplyCountScale();
}

// The scale and offset readouts take the measurements of the new scale type.
void OnScaleType(sControl* c, uint32_t bits) {
  OnScale(c, bits);
  if (HistOn()) PlaceReadouts();
}

void OnScaleMode(sControl* c, uint32_t) {
  HistPauseWhenRunning();
  // The linear and logarithmic mode controls share this handler, and the id tells them apart. A
  // change to the one that isn't in use leaves the definition's flags alone. The control is read
  // here, so unlike in OnDefaultWindow it must not be null.
  const int32_t current = Logarithmic() ? kLogScaleMode : kLinearScaleMode;
  if (HistOn() && c->id == current && IsDerivedDefined(kHistogramDefinition))
    SetDerivedScaleFlags(kHistogramDefinition, HistogramFlags());
  ApplyCountScale();
}

void OnRunLimits(sControl*, uint32_t) {
  HistPauseWhenRunning();
  ApplyRunLimits();
}

// Runs from its momentary control and also from TurnOn with a null control, so the arguments stay
// unused.
void OnDefaultWindow(sControl*, uint32_t) {
  HistPauseWhenRunning();
  const int32_t source = HistItem(kWindowSource);
  // The pointer stays null unless a waveform histogram is on with a usable source. That case and a
  // source without valid data both end in the message, and the window keeps its limits.
  const cScopeSignal* s =
      HistOn() && WaveformMode() && IsWindowSource(source) && g_pSignalMgr ? g_pSignalMgr->Signal(source)
                                                                      : nullptr;
  if (s == nullptr || s->GetValidFlag() == 0) {
    HistN().ShowMessage(kMessageWrongWaveform);
    return;
  }
  constexpr int32_t w = 0;
  const double position = s->GetHorizontalStart(w), span = s->GetHorizontalSpan(w);
  const double centre = s->GetVerticalCentre(w), height = s->GetVerticalRange(w);
  // A record starting at 0 with a span of 10 gives 1 and 9. For an XY source the position is the
  // middle and not the left edge: a span of 6 about 0 gives -2 and 2.
  double ax = span * kWindowLeft + position, bx = span * kWindowRight + position;
  if (s->GetKind(w) == kVersusKind) {
    ax = position - span * kXyHalfWidth;
    bx = position + span * kXyHalfWidth;
  }
  // Three eighths of the height either side of the centre: a height of 8 about 0 gives -3 and 3.
  const double by = height * kWindowHalfHeight + centre, ay = centre - height * kWindowHalfHeight;
  // Six digits are what these controls show, so the stored limits equal the displayed ones:
  // 0.123456789 becomes 0.123457.
  SetNumber(kAx, RoundToSignificant(ax, kSignificantDigits), kReqForce);
  SetNumber(kBx, RoundToSignificant(bx, kSignificantDigits), kReqForce);
  SetNumber(kAy, RoundToSignificant(ay, kSignificantDigits), kReqForce);
  SetNumber(kBy, RoundToSignificant(by, kSignificantDigits), kReqForce);
}

void OnSize(sControl*, uint32_t) {
  HistPauseWhenRunning();
  ApplyHistogramSize();
}

void OnPositionMode(sControl*, uint32_t) {
  HistPauseWhenRunning();
  // Only a measurement histogram is rescaled at once. A waveform histogram picks the flags up when
  // it is next defined.
  if (HistOn() && !WaveformMode() && IsDerivedDefined(kHistogramDefinition)) {
    SetDerivedScaleFlags(kHistogramDefinition, HistogramFlags());
    MarkChanged(kHistogramSignalId);
  }
}

void OnPosition(sControl*, uint32_t) {
  HistPauseWhenRunning();
  if (!HistOn() || !IsDerivedDefined(kHistogramDefinition)) return;
  // A position set by hand makes the position manual; a recall brings back the mode it saved.
  if (g_ReapplyFlag.load() == 0) SetOneOfNById(kGroup, kPositionMode, 1);
  cScopeSignal* h = g_pSignalMgr ? g_pSignalMgr->Signal(kHistogramSignalId) : nullptr;
  if (h == nullptr || !WaveformMode()) return;
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    // The position moves the histogram along its count axis: up and down for a horizontal one,
    // across for a vertical one. Both display windows are set directly, so the move shows without
    // a new definition.
    if (HistItem(kAxis) == kAxisHorizontal)
      h->SetVerticalCentre(HistValue(kHorizontalPosition), c);
    else
      h->SetHorizontalStart(HistValue(kVerticalPosition), c);
  }
  MarkChanged(kHistogramSignalId);
}

// Expects the settings block to be stored already. Defaults are written before the controls are
// made, so each control starts on a valid value.
sControl* const* HistBuildList() {
  for (int32_t i = 0; i < kSignalChoices; ++i) g_histSignals[i] = {i, 0, 0, nullptr, nullptr};
  WriteDefaults();
  constexpr int32_t kD = kSubtypeDouble, kF = kSubtypeFloat, kI = kSubtypeInt;
  // clang-format off
  HistMake(kOn, kControlOneOfN, "Histogram", HistOneOfN(wOn, g_histOnOff, 2, &g_allowOn), OnEnable, kCtlPreValidate);
  HistMake(kMode, kControlOneOfN, "mode", HistOneOfN(wMode, g_modes, 2, &g_histAllowMode), OnMode, kCtlPreValidate);
  HistMake(kAxis, kControlOneOfN, "axis", HistOneOfN(wAxis, g_axes, 2, nullptr), OnAxis);
  HistMake(kRefreshRate, kControlContinuous, "refresh rate", HistContinuous(kI, wRefresh, &g_refreshLimits, 4), OnRefreshRate);
  HistMake(kWindowSource, kControlOneOfN, "scale source", HistOneOfN(wSource, g_histSignals, kSignalChoices, &g_allowSource), OnWindowSource, kCtlPreValidate);
  HistMake(kAx, kControlContinuous, "Ax Position", HistContinuous(kD, wAx, &g_timeLimits, 6), OnLimit);
  HistMake(kBx, kControlContinuous, "Bx Position", HistContinuous(kD, wBx, &g_timeLimits, 6), OnLimit);
  HistMake(kAy, kControlContinuous, "Ay Position", HistContinuous(kF, wAy, &g_valueLimits, 6), OnLimit);
  HistMake(kBy, kControlContinuous, "By Position", HistContinuous(kF, wBy, &g_valueLimits, 6), OnLimit);
  HistMake(kScaleType, kControlOneOfN, "scale type", HistOneOfN(wScaleType, g_scaleTypes, 2, nullptr), OnScaleType);
  HistMake(kLinearScaleMode, kControlOneOfN, "scale mode", HistOneOfN(wLinearMode, g_autoManual, 2, nullptr), OnScaleMode);
  HistMake(kLogScaleMode, kControlOneOfN, "scale mode", HistOneOfN(wLogMode, g_autoManual, 2, nullptr), OnScaleMode);
  // Four scale controls belong to the vertical histogram (wScale12 to wScale15) and four to the
  // horizontal one (wScale16 to wScale19), each a linear pair followed by a logarithmic pair.
  // Names repeat, so the id is what tells them apart.
  HistMake(kVerticalScale, kControlContinuous, "scale", HistContinuous(kF, wScale12, &g_percentScale, 4), OnScale);
  HistMake(kVerticalOffset, kControlContinuous, "offset", HistContinuous(kF, wScale13, &g_percentOffset, 4), OnScale);
  HistMake(kVerticalLogScale, kControlContinuous, "scale", HistContinuous(kF, wScale14, &g_decibelScale, 4), OnScale);
  HistMake(kVerticalLogOffset, kControlContinuous, "offset", HistContinuous(kF, wScale15, &g_decibelOffset, 4), OnScale);
  HistMake(kScale, kControlContinuous, "scale", HistContinuous(kF, wScale16, &g_percentScale, 4), OnScale);
  HistMake(kOffset, kControlContinuous, "offset", HistContinuous(kF, wScale17, &g_percentOffset, 4), OnScale);
  HistMake(kLogScale, kControlContinuous, "scale", HistContinuous(kF, wScale18, &g_decibelScale, 4), OnScale);
  HistMake(kLogOffset, kControlContinuous, "offset", HistContinuous(kF, wScale19, &g_decibelOffset, 4), OnScale);
  HistMake(kRunMode, kControlOneOfN, "mode", HistOneOfN(wRunMode, g_runModes, 3, nullptr), OnRunLimits);
  HistMake(kRunWaveforms, kControlContinuous, "# waveforms", HistContinuous(kI, wRunWaveforms, &g_countLimits, 10), OnRunLimits);
  HistMake(kRunSamples, kControlContinuous, "# samples", HistContinuous(kI, wRunSamples, &g_countLimits, 10), OnRunLimits);
  HistMake(kRunHits, kControlContinuous, "run until", HistContinuous(kI, wRunHits, &g_countLimits, 10), OnRunLimits);
  HistMake(kRunSeconds, kControlContinuous, "run until", HistContinuous(kI, wRunSeconds, &g_secondsLimits, 3), OnRunLimits);
  HistMake(kSmoothing, kControlOneOfN, "smoothing", HistOneOfN(wSmoothing, g_histOnOff, 2, nullptr), OnLimit);
  // Has no value and no word in the block: operating it only runs its notification.
  HistMake(kDefaultWindow, kControlMomentary, nullptr, nullptr, OnDefaultWindow, kCtlSkip);
  HistMake(kSize, kControlContinuous, "size", HistContinuous(kF, wSize, &g_sizeLimits, 4, HistRefreshAllowed), OnSize, kCtlPreValidate);
  HistMake(kPositionMode, kControlOneOfN, "scale mode", HistOneOfN(wPositionMode, g_autoManual, 2, nullptr), OnPositionMode);
  HistMake(kHorizontalPosition, kControlContinuous, "position", HistContinuous(kF, wPosition29, &g_positionLimits, 6), OnPosition);
  HistMake(kVerticalPosition, kControlContinuous, "position", HistContinuous(kF, wPosition30, &g_positionLimits, 6), OnPosition);
  // clang-format on
  HistStore().list.push_back(nullptr);
  // The null entry added above ends the list. The array's address is handed out here, so no
  // control may be added afterwards, as growth could move the array.
  return HistStore().list.data();
}

void InitHistogramGroup(int32_t) {
  // Has to agree with the mode that WriteDefaults stores, or the first mode change would release
  // the wrong one.
  HistSt().previousMode = kModeWaveform;
  CopyWindow();
  ApplyCountScale();
}

}  // namespace

void cHistogramSettingsNeighbours::ShowMessage(int32_t number) { ShowUserMessage(number); }

// Moves a measurement histogram that is on to the newly selected slot by a full off and on. The
// same slot again does nothing, and with no slot selected the present histogram stays.
void HistogramFollowJitterSelection() {
  if (!HistOn() || WaveformMode()) return;
  const int32_t slot = HistN().MeasurementSlot();
  if (slot == -1 || slot == HistSt().followedSlot) return;
  HistPauseWhenRunning();
  TurnOff(kModeMeasurement);
  TurnOn();
  AfterOnOff();
}

cHistogramSettingsNeighbours& HistogramSettingsNeighbours() { return HistN(); }
void InstallHistogramSettingsNeighbours(std::unique_ptr<cHistogramSettingsNeighbours> impl) {
  g_histNeighbours.Install(std::move(impl));
}

// The block counts only on the first call: later calls ignore their argument and return the same
// tags.
const sGroupTag* HistogramGroupDescriptor(sSettingsBlock block) {
  static const sGroupTag* descriptor = [&] {
    // Must come before the list is built, because WriteDefaults and each control value take their
    // addresses from this block.
    HistSt().block = block;
    static sGroupTag tags[] = {GroupList(HistBuildList()), GroupAfterInit(InitHistogramGroup),
                               GroupEnd()};
    return tags;
  }();
  return descriptor;
}

// Gives the two numbers that map counts to the count axis. Linear: a is the offset as a fraction
// and b the fraction spanned by the whole axis, so 25 percent over 8 divisions gives 2.0.
// Logarithmic: a is the level half an axis above the offset and b the ratio from bottom to top.
// Horizontal with 20 dB and -80 dB gives a = 1 and b = 100000000.
void HistogramCountFactors(double* a, double* b) {
  const bool vertical = VerticalWaveform();
  auto setting = [](int32_t manualItem, int32_t id) {
    // Automatic mode uses the control's default and leaves the hand-set value in place for a
    // return to manual. The null test comes before GetDefaultValue, so that is never called
    // without a control.
    const sControl* c = FindControl(kGroup, id);
    return HistItem(manualItem) == 1 || c == nullptr ? HistValue(id) : GetDefaultValue(c);
  };
  if (!Logarithmic()) {
    const double scale = setting(kLinearScaleMode, vertical ? kVerticalScale : kScale);
    const double offset = setting(kLinearScaleMode, vertical ? kVerticalOffset : kOffset);
    *a = offset * kPercent;
    *b = scale * kPercent * (vertical ? kHistVerticalDivisions : kHorizontalDivisions);
  } else {
    const double scale = setting(kLogScaleMode, vertical ? kVerticalLogScale : kLogScale);
    const double offset = setting(kLogScaleMode, vertical ? kVerticalLogOffset : kLogOffset);
    // Half the divisions, because the logarithmic offset is the level at the middle of the axis.
    const double divisions = vertical ? kHistVerticalDivisions / 2.0 : kHorizontalDivisions / 2.0;
    *a = std::pow(10.0, (scale * divisions + offset) * kDecibel);
    *b = std::pow(10.0, scale * divisions * 0.1);
  }
}

void HistogramSizeLimits(float* minimum, float* maximum) {
  const bool horizontal = HistItem(kAxis) == kAxisHorizontal;
  if (Logarithmic()) {
    *minimum = kMinLogSize;
    *maximum = VerticalWaveform() ? kWideMaxSize : kMaxSize;
  } else {
    *minimum = kMinSize;
    *maximum = horizontal ? kWideMaxSize : kMaxSize;
  }
}

// Writes only the entries whose bits are set, so the caller has to clear the array first. The bits
// may be combined, and their order isn't the array's order: 0x04 fills entry 3 and 0x02 entry 0.
// The run mode control offers only 1, 2 and 4.
void FillHistogramRunLimits(uint32_t bits, int32_t limits[6]) {
  constexpr uint32_t kFailures = 0x08, kSecondFailures = 0x10, kWaveforms = 0x02, kSamples = 0x04,
                     kSeconds = 0x20, kHits = 0x40;
  if (bits & kFailures) limits[2] = 0;
  if (bits & kSecondFailures) limits[1] = 0;
  if (bits & kWaveforms) limits[0] = HistItem(kRunWaveforms);
  if (bits & kSamples) limits[3] = HistItem(kRunSamples);
  if (bits & kSeconds) limits[5] = HistItem(kRunSeconds);
  if (bits & kHits) limits[4] = HistItem(kRunHits);
}
