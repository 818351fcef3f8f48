/*
 * Runs the mask test on a counting database. Starting clears the old counts and failure times,
 * defines or extends the database with the source and run limits, then installs the result
 * measurements; stopping saves the counts before the database may go. The engine's running flag
 * ties the steps together: it decides whether counts are read live or from g_lastRun, whether run
 * limits are applied and whether the database may be removed, so the place where it changes
 * matters. Source eligibility and the redraws after folding or eye-bit changes are handled here
 * too.
 */
#include "analysis/masks/mask_run_control.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_navigation.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_result_readouts.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/run_state.h"
#include "core/system_events.h"
#include "math/derived_eval.h"
#include "math/histogram_window.h"
#include "math/math_signals.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace mask_run_control {

constexpr double kSecondsPerMinute = 60.0;
// Signals 36-39 are the buses and 44-51 the functions.
constexpr int32_t kFirstBus = 36, kBusCount = 4;
constexpr int32_t kFirstFunctionSignal = 44, kFunctionSignals = 8;
constexpr int32_t kFirstFunctionDefinitionId = 4;
constexpr int32_t kKindNeverA = 2, kKindNeverB = 5;
constexpr int32_t kDatabaseKind = 4;
constexpr int32_t kModeNSignals = 6;
// Bounds the walk through functions of functions, so that definitions which refer to each other in
// a circle end as not eligible instead of recursing without end.
constexpr int32_t kRecursionLimit = 16;
constexpr int32_t kWindowContext = 1;
// Counters of the database definition: records, region hits, failed records.
constexpr int32_t kCounterRecords = 0, kCounterRegionHits = 1, kCounterFailed = 2;

constexpr int32_t kGroupHistogramForMask = 21;
constexpr int32_t kHistogramOnId = 0, kHistogramModeId = 1, kHistogramWaveformMode = 1;
constexpr int32_t kDisplayModeId = 7;  // group 24: 0 normal, else colour grade

// The counts of the last run, kept when its database goes.
sMaskRunCounts g_lastRun;

// Whether the colour-grade display or the waveform histogram keeps the database.
bool DatabaseUsedBeyondTheMask() {
  // Both settings are needed: a histogram that is on in another mode does not hold the database.
  const bool histogram = GetControlInt(kGroupHistogramForMask, kHistogramOnId) == 1 &&
                         GetControlInt(kGroupHistogramForMask, kHistogramModeId) == kHistogramWaveformMode;
  return histogram || GetControlInt(kGroupDisplayForMask, kDisplayModeId) != 0;
}

int32_t SecondsOf(double minutes) {
  // A time that is not finite cannot be rounded to an integer: plus infinity becomes the longest
  // limit, while NaN and minus infinity become 0.
  if (!std::isfinite(minutes)) return minutes > 0 ? INT_MAX : 0;
  const double s = std::round(minutes * kSecondsPerMinute);
  // The clamp comes before the cast because converting a double outside the int32_t range is
  // undefined. 0.51 minutes gives 30.6, rounded to 31 seconds.
  return static_cast<int32_t>(std::clamp(s, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Refuses by range, display, set and kind before it looks at a function's operands. `forced`
// waives only the display test, and operands are checked with it set: a function may draw on a
// signal that is not shown, but not on a bus or on one outside the set.
bool Eligible(const sSignalSet& set, int32_t id, bool forced, const MaskSourceLookup& lookup,
              int32_t depth) {
  // The range test comes before the lookup and also turns down a missing operand, which is -1.
  if (depth > kRecursionLimit || id < 0 || id >= kNoSource) return false;
  const sMaskSourceInfo info = lookup(id);
  if (!forced && !info.shown) return false;
  if (!set.Contains(id)) return false;
  if (info.bus || info.kind == kKindNeverA || info.kind == kKindNeverB) return false;
  if (!info.function || info.noSourceCheck) return true;
  switch (info.operandMode) {
    case 0:
    case 2:
      if (info.operandMode == 0 && !Eligible(set, info.operands[0], true, lookup, depth + 1))
        return false;
      // Mode 0 arrives here once its first operand has passed; mode 2 comes straight here, so a
      // missing first operand does not matter to it.
      return Eligible(set, info.operands[1], true, lookup, depth + 1);
    case 1:
    case 4: return Eligible(set, info.operands[0], true, lookup, depth + 1);
    case 3:
    case 5: return true;
    default: return false;
  }
}

// Builds the facts Eligible needs from the live signal and definition. A signal that does not
// exist counts as not shown and keeps kind 0.
sMaskSourceInfo LiveInfo(int32_t id) {
  sMaskSourceInfo info;
  info.bus = id >= kFirstBus && id < kFirstBus + kBusCount;
  const cScopeSignal* s = MathSignal(id);
  info.shown = s != nullptr && DerivedEvalNeighbours().IsSignalDisplayed(id);
  if (s != nullptr) info.kind = s->GetKind(kWindowContext);
  if (id >= kFirstFunctionSignal && id < kFirstFunctionSignal + kFunctionSignals) {
    info.function = true;
    // Function signals and their definitions run in parallel: signal 45 has definition 4 + 45 - 44
    // = 5.
    if (const sDerivedDef* d = FindDerived(kFirstFunctionDefinitionId + id - kFirstFunctionSignal)) {
      info.operandMode = d->operandMode;
      // Operands beyond the definition's source count stay -1, which Eligible refuses if the
      // operand mode needs them.
      info.operands[0] = d->sourceCount > 0 ? d->sources[0] : -1;
      info.operands[1] = d->sourceCount > 1 ? d->sources[1] : -1;
    } else {
      info.noSourceCheck = true;
    }
  }
  return info;
}

// The mask test's sources: its source, and every other shown eligible signal it may take.
int32_t CollectSources(int32_t* ids, int32_t capacity) {
  sSignalSet allowed(kSignalCount);
  GetAllowedSources(kDatabaseKind, &allowed);
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  int32_t count = 0;
  // The list holds the test's own source and nothing else. With no source selected the count is 0,
  // and DefineMaskDatabase then defines nothing.
  if (source >= 0 && source < kNoSource) ids[count++] = source;
  (void)capacity;
  return count;
}

}  // namespace mask_run_control

// Limits whose bit is clear keep the defaults of sRunLimits. The two failure limits are separate
// bits with separate settings, so both can be active in one run.
sRunLimits MaskRunLimits(uint32_t bits, int32_t failuresA, int32_t failuresB, int32_t waveforms,
                         int32_t samples, double minutes) {
  sRunLimits l;
  if (bits & kRunLimitWaveforms) l.waveforms = waveforms;
  if (bits & kRunLimitSecondFailures) l.secondFailures = failuresB;
  if (bits & kRunLimitFailures) l.failures = failuresA;
  if (bits & kRunLimitSamples) l.samples = samples;
  // No setting feeds this limit: its bit alone selects it, with the value 0.
  if (bits & kRunLimitHits) l.hits = 0;
  if (bits & kRunLimitTime) l.seconds = mask_run_control::SecondsOf(minutes);
  return l;
}

sRunLimits MaskRunLimitsFromSettings(uint32_t* bits) {
  *bits = static_cast<uint32_t>(GetControlInt(kMaskGroup, kMaskRunUntilId));
  return MaskRunLimits(*bits, GetControlInt(kMaskGroup, kMaskFailuresAId),
                       GetControlInt(kMaskGroup, kMaskFailuresBId),
                       GetControlInt(kMaskGroup, kMaskWaveformsId),
                       GetControlInt(kMaskGroup, kMaskSamplesId),
                       GetControlDouble(kMaskGroup, kMaskMinutesId));
}

bool IsMaskSourceEligible(const sSignalSet& set, int32_t id, bool forced,
                          const MaskSourceLookup& lookup) {
  return mask_run_control::Eligible(set, id, forced, lookup, 0);
}

bool IsMaskSourceEligible(const sSignalSet& set, int32_t id, bool forced) {
  return IsMaskSourceEligible(set, id, forced, mask_run_control::LiveInfo);
}

sMaskRunCounts ReadMaskRunCounts() {
  using namespace mask_run_control;
  sMaskRunCounts c;
  const sDerivedDef* d = FindDerived(kMaskDatabaseDefinition);
  // Between runs the live counters may be gone or belong to another user of the database, so the
  // saved counts answer instead.
  if (d == nullptr || !MaskEngineState().running) return g_lastRun;
  // The counters are signed; a negative one is held at 0, since the cast would turn -1 into
  // 4294967295.
  c.waveforms = static_cast<uint32_t>(std::max(d->runCounters[kCounterRecords], 0));
  c.failed = static_cast<uint32_t>(std::max(d->runCounters[kCounterFailed], 0));
  c.hits = static_cast<uint32_t>(std::max(d->runCounters[kCounterRegionHits], 0));
  // The hits per polygon live in the database signal, not in the definition; without that signal
  // they stay 0 while the totals are still reported.
  if (const cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr)
    for (int32_t r = 0; r < kMaskCountedPolygons; ++r)
      c.polygonHits[r] = const_cast<cDatabaseSignal*>(db)->RegionCounters().region[r];
  return c;
}

bool IsAcquisitionStoppedForMask() { return g_AcqRunning.load() == 0; }

namespace mask_run_control {

// A start is a new run: a database accumulation already in place (a start during a run, or the
// colour-grade display's) counts from nothing again, as the failure times do. Kept counts beside
// cleared times made the counter and the failures the navigation can step through disagree.
void RestartMaskDatabaseCounts() {
  sDerivedDef* d = TouchDerivedDefinition(kMaskDatabaseDefinition);
  if (d == nullptr) return;
  // The totals and the region counters are kept in two places and have to be cleared together, or
  // the hits per polygon would no longer match the totals.
  std::fill(std::begin(d->runCounters), std::end(d->runCounters), 0);
  if (cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr)
    db->RegionCounters() = cDatabaseSignal::sRegionCounters();
}

}  // namespace mask_run_control

void DefineMaskDatabase(bool running) {
  using namespace mask_run_control;
  if (!running) {
    // A caller that ends a run has to clear the running flag first, otherwise the definition
    // stays. It also stays while the colour-grade display or the waveform histogram needs it.
    if (!MaskEngineState().running && !DatabaseUsedBeyondTheMask())
      RemoveDerivedDefinition(kMaskDatabaseDefinition);
    return;
  }
  uint32_t bits = 0;
  const sRunLimits limits = MaskRunLimitsFromSettings(&bits);
  // The forever bit is not a run limit and is taken out: bits 0x01 give no flags at all, and a
  // forever bit set beside others leaves just the others.
  const uint32_t flags = bits == kMaskRunForever ? 0u : bits & ~kMaskRunForever;
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  // The histogram window follows the mask's source only when that is a channel or a function; for
  // other sources it keeps its own.
  if (IsMaskChannelSource(source) || IsMaskFunctionSource(source)) g_HistogramWindow.source = source;
  // A database already in place, perhaps for the colour-grade display, gets the source and the new
  // limits instead of a second definition.
  if (IsDerivedDefined(kMaskDatabaseDefinition)) {
    if (source >= 0 && source < kNoSource) AddDerivedSource(kMaskDatabaseDefinition, source);
    SetDerivedRunLimits(kMaskDatabaseDefinition, flags, limits);
    return;
  }
  int32_t ids[kNoSource];
  const int32_t count = CollectSources(ids, kNoSource);
  if (count == 0) return;
  sDerivedRequest r;
  // The request only points at `ids`, so the array has to live until DefineDerived has returned.
  r.sources = ids;
  r.sourceCount = count;
  r.runLimitFlags = flags;
  r.runLimits = limits;
  DefineDerived(kMaskDatabaseDefinition, kDatabaseKind, kModeNSignals, r);
}

void ApplyMaskTestSources() {
  PauseAcquisition();
  // Outside a run only the pause above takes effect, as when StopMaskTest calls this after
  // clearing the flag.
  if (!MaskEngineState().running || !IsDerivedDefined(kMaskDatabaseDefinition)) return;
  uint32_t bits = 0;
  const sRunLimits limits = MaskRunLimitsFromSettings(&bits);
  SetDerivedRunLimits(kMaskDatabaseDefinition, bits == kMaskRunForever ? 0u : bits & ~kMaskRunForever,
                      limits);
}

void StartMaskTest() {
  if (GetControlInt(kMaskGroup, kMaskTestOnId) == 0) return;
  PauseAcquisition();
  SetControlNumber(kGroupMeasureForMask, kHighSpeedDecodeId, 0);
  SetControlNumber(kGroupMeasureForMask, kLowSpeedDecodeId, 0);
  SetControlNumber(kGroupDisplayForMask, kDrawWaveformId, 0);
  // An acquisition in progress starts again for the run; a stopped one stays stopped (Run starts
  // it, and the run counts from then).
  if (!IsAcquisitionStoppedForMask()) SetControlNumber(kGroupRunKeysForMask, kRunKeyId, 0);
  sMaskEngineState& st = MaskEngineState();
  // Saved counts, failure times and database counters are cleared before the running flag is set,
  // so the new run never shows the previous one's totals.
  mask_run_control::g_lastRun = sMaskRunCounts{};
  ClearMaskFailureTimes();
  mask_run_control::RestartMaskDatabaseCounts();
  RearmMaskFailureStop();
  // Set ahead of ApplyMaskTestSources, which would skip the limits without it, and of
  // InstallOrUpdateMaskResults, which would only measure the old set again.
  st.running = true;
  st.display = true;
  st.displayChanged = true;
  RaiseSystemEvent(kMaskDisplayEvent);
  RaiseSystemEvent(kMaskOnEvents);
  // The database has to be defined before the limits are applied to it and before result
  // measurements are placed on its signal.
  DefineMaskDatabase(true);
  DrawMaskResultsPanel();
  ApplyMaskTestSources();
  UpdateMaskCounterDisplay();
  InstallOrUpdateMaskResults(st.running);
  if (st.display) RaiseSystemEvent(kMaskRedrawEvent);
  MaskNeighbours().RefreshMaskDialogs();
  MaskNeighbours().SetResultsColours(kMaskRunningForeground, kMaskRunningBackground);
  DrawMaskResultsPanel();
}

// Works during a run and also afterwards while the results are still displayed. After a run only
// the saved counts need clearing, because ReadMaskRunCounts answers from them.
void ClearMaskRunCounts() {
  const sMaskEngineState& st = MaskEngineState();
  if (!st.running && !st.display) return;
  mask_run_control::g_lastRun = sMaskRunCounts{};
  if (st.running) mask_run_control::RestartMaskDatabaseCounts();
  ClearMaskFailureTimes();
  UpdateMaskCounterDisplay();
  // During a run this places the result set again; after one it measures the placed results, so
  // the readouts take up the cleared counts.
  InstallOrUpdateMaskResults(st.running);
  DrawMaskResultsPanel();
}

void StopMaskTest() {
  PauseAcquisition();
  sMaskEngineState& st = MaskEngineState();
  // The results stay on display after a stop for as long as the mask test setting is on.
  st.display = GetControlInt(kMaskGroup, kMaskTestOnId) != 0;
  // Has to come before the flag is cleared and the database removed: ReadMaskRunCounts would
  // otherwise hand back the old g_lastRun. A second stop skips it and so keeps the counts of the
  // finished run.
  if (st.running) mask_run_control::g_lastRun = ReadMaskRunCounts();
  st.running = false;
  // With the flag now clear this may remove the definition; one needed elsewhere stays.
  DefineMaskDatabase(false);
  ApplyMaskTestSources();
  UpdateMaskCounterDisplay();
  UpdateMaskResults(GetControlInt(kMaskGroup, kMaskMarginsId) != 0);
  if (st.display) RaiseSystemEvent(kMaskRedrawEvent);
  MaskNeighbours().RefreshMaskDialogs();
  MaskNeighbours().SetResultsColours(kMaskRunningBackground, kMaskRunningForeground);
  DrawMaskResultsPanel();
  DrawNavigationPanel();
}

namespace mask_run_control {

// New data, scale, display and redraw: the rebuilt display draws the whole record again.
constexpr uint32_t kFoldingChangeBits = 0x27;

// The displays that draw folded while the real-time eye is on (the channels, the functions, the
// histogram and the database) are made afresh for the switch's new state.
void RaiseRedrawBits(cScopeSignal& s) {
  // The vertical call adds bits by itself. The horizontal one takes a whole value, so the current
  // bits are read and combined first, or changes still pending for that window would be lost.
  s.SetVerticalChangeBitsOr(kFoldingChangeBits, kContextCurrent);
  for (int32_t w : {kContextWindow1, kContextWindow2})
    s.SetHorizontalChangeBits(s.GetHorizontalChangeBits(w) | kFoldingChangeBits, w);
}

void RebuildFoldingDisplays() {
  if (g_pSignalMgr == nullptr) return;
  auto rebuild = [](int32_t id) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (s == nullptr) return;
    // The change bits are raised before the display is made again, so that the new display finds
    // them. Signals that do not exist are skipped.
    RaiseRedrawBits(*s);
    s->RecreateDisplay();
  };
  for (int32_t id = kFirstAnalogChannel; id < kFirstAnalogChannel + kAnalogChannelCount; ++id) rebuild(id);
  for (int32_t id = kFirstFunction; id < kFirstFunction + kFunctionCount; ++id) rebuild(id);
  rebuild(kHistogramSignal);
  rebuild(kDatabaseSignal);
}

}  // namespace mask_run_control

void OnFoldingChanged() {
  constexpr int32_t kEyeSelectionId = 120, kTimebasePositionId = 10;
  PauseAcquisition();
  // These settings change only when folding is switched on; switching it off does not bring the
  // earlier values back.
  if (GetControlInt(kMaskGroup, kMaskFoldingId) != 0) {
    // Only view 1 is replaced; other views stay as they are.
    if (GetControlInt(kGroupTimebaseForMask, kTimebaseViewId) == 1)
      SetControlNumber(kGroupTimebaseForMask, kTimebaseViewId, 0);
    SetControlNumber(kGroupMeasureForMask, kEyeSelectionId, 0);
    SetControlNumber(kGroupMeasureForMask, kHighSpeedDecodeId, 0);
    // The eye is folded about the trigger: the record starts there.
    if (!IsRecallInProgress() && !MaskFileState().setupRunning)
      SetControlNumber(kGroupTimebaseForMask, kTimebasePositionId, 0);
  }
  // Runs for both directions of the switch, after the settings above, so that the decode state and
  // the rebuilt displays reflect them.
  UpdateSerialDecodeEnable();
  mask_run_control::RebuildFoldingDisplays();
}

void OnMaskTestSourceListChanged() {
  // The engine's copy is brought up to date first, before the redraw bits, the display event and
  // the state update that follow.
  MaskEngineState().eyeBits = GetControlInt(kMaskGroup, kMaskEyeBitsId);
  if (g_pSignalMgr != nullptr)
    for (int32_t id = 0; id < kSignalCount; ++id) {
      cScopeSignal* s = g_pSignalMgr->Signal(id);
      // Signals not on display are passed over. Unlike a folding change, this raises the redraw
      // bits without making the displays afresh.
      if (s != nullptr && DerivedEvalNeighbours().IsSignalDisplayed(id))
        mask_run_control::RaiseRedrawBits(*s);
    }
  RaiseSystemEvent(kMaskDisplayEvent);
  ApplyMaskTestState(true);
}
