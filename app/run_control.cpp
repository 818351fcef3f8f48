#include "app/run_control.h"

#include <initializer_list>

#include "acquisition/acq_loop.h"
#include "acquisition/nvram.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/startup_trace.h"
#include "core/user_messages.h"
#include "drivers/scope_ioctl.h"
#include "gui/scope_view.h"
#include "remote/remote_support.h"
#include "measure/measure_engine_if.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/function_scales.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/setup_summary.h"
#include "settings/timebase.h"
#include "signals/constant_sets.h"

// Until a board family brings its own search, the family's autoscale is the common body.
int32_t cRunControlNeighbours::AutoscaleSearch() { return Autoscale(); }

namespace {

cContract<cRunControlNeighbours> g_neighbours;

// The owner kind under which run control brings a measurement slot up to date.
constexpr int32_t kMeasureOwnerRunControl = 1;

// A measurement slot in use, brought up to date.
void UpdateSlotInUse(int32_t slot) {
  if (IsMeasurementSlotInUse(slot)) UpdateMeasurementResult(kMeasureOwnerRunControl, slot);
}

void PauseWhenNeeded() {
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
}

void MarkRefresh(int32_t group, int32_t id) {
  if (sControl* c = FindControl(group, id)) MarkControlRefresh(c);
}

// ---- The group-43 table

void NotifyRun(sControl*, uint32_t) { StartRun(); }
void NotifyStop(sControl*, uint32_t) { StopAcquisitionRun(); }
void NotifySingle(sControl*, uint32_t) { StartSingle(); }
void NotifyClear(sControl*, uint32_t) { ClearDisplay(); }
void NotifyAutoScale(sControl*, uint32_t) { RunAutoscale(); }
void NotifyUndoAutoScale(sControl*, uint32_t) { UndoAutoscale(); }
void NotifyAcqDone(sControl*, uint32_t) { OnAcquisitionDone(); }
void NotifyStopNow(sControl*, uint32_t) { StopAcquisitionNow(); }
// The functions the analysis evaluated anew chose their scales: their controls take them in the
// same pass (a query after the change reads them), not when the screen's thread gets to the
// action the evaluation posted.
void NotifyAnalyzeSet(sControl*, uint32_t) {
  AnalyzeRequestedSignals();
  // A recall brings the scales it stored: they are not taken over from the evaluation.
  if (!IsRecallInProgress() && g_ReapplyFlag.load() == 0) ApplyAutoScalesToControls(nullptr, 0);
}
// The ring hooks stop a running acquisition (and wait for the analysis) before they touch the
// ring; the commit after them resumes it.
void NotifyConstructRing(sControl*, uint32_t) {
  PauseWhenNeeded();
  RunControlNeighbours().RebuildRing();
}
void NotifyMarkRing(sControl*, uint32_t) {
  PauseWhenNeeded();
  RunControlNeighbours().MarkRing();
}
void NotifyGotoLocal(sControl*, uint32_t) { GotoLocal(); }
void NotifyGotoRemote(sControl*, uint32_t) { GotoRemote(); }
void NotifyShowScaling(sControl*, uint32_t) { BuildSetupSummary(0); }
void NotifyUndo(sControl*, uint32_t) { UndoToSavedSetup(); }
void NotifyAnyFunctions(sControl*, uint32_t) { UpdateAnyFunctions(); }
void NotifyAutoMuxing(sControl*, uint32_t) { UpdateAutoMuxing(); }
void NotifyAutoscaleVertical(sControl* c, uint32_t) {
  PauseWhenNeeded();
  OnAutoscaleVerticalKey(c->id);
}
void NotifyFlushStopped(sControl*, uint32_t) { FlushStoppedRequests(); }

const char* const kNames[] = {"Run",          "Stop",        "Stop / Single",  "Single",
                              "Clear Display", "AutoScale",  "Undo AutoScale", "Acq Done",
                              "AnalyzeSet",   "ConstructRing", "MarkRing",     "Goto Local",
                              "Goto Remote",  "Goto Local Key", "Show Scaling", "Undo",
                              "Any Functions", "Auto Muxing", "Capture Source Change",
                              "Autoscale Vertical"};
enum : int { nRun, nStop, nStopSingle, nSingle, nClear, nAuto, nUndoAuto, nAcqDone, nAnalyze,
             nConstruct, nMarkRing, nLocal, nRemote, nLocalKey, nScaling, nUndo, nAnyFn, nMux,
             nCapture, nAutoVert };

// Linked lists: resolved by InitRunControls (some name controls of other groups).
sControl* g_linkRun[2];
sControl* g_linkStop[4];
sControl* g_linkClear[4];
sControl* g_linkAutoScale[2];
sControl* g_linkAnalyze[2];
sControl* g_linkStopNow[2];
sControl* g_linkConstruct[3];
sControl* g_linkUndo[4];

sControl MakeRun(int32_t id, uint32_t flags, int n, ControlNotifyFn notify, sControl* const* linked,
                 int32_t group = kGroupRunActions) {
  return sControl{kControlMomentary, flags, group, id, n >= 0 ? &kNames[n] : nullptr, nullptr,
                  notify, nullptr, 0, linked};
}

sControl g_ctlClear = MakeRun(4, 2, nClear, NotifyClear, g_linkClear);
sControl g_ctlScaling = MakeRun(16, 3, nScaling, NotifyShowScaling, g_linkAnalyze);
sControl g_ctlAcqDone = MakeRun(7, 2, nAcqDone, NotifyAcqDone, g_linkAnalyze);
sControl g_ctlStopSingle = MakeRun(2, 2, nStopSingle, NotifyStop, g_linkStop);
sControl g_ctlSingle = MakeRun(3, 2, nSingle, NotifySingle, nullptr);
sControl g_ctlStop = MakeRun(1, 2, nStop, NotifyStop, g_linkStop);
sControl g_ctlStopNow = MakeRun(8, 2, nStop, NotifyStopNow, g_linkStopNow);
sControl g_ctlRun = MakeRun(0, 2, nRun, NotifyRun, g_linkRun);
sControl g_ctlAutoScale = MakeRun(5, 2, nAuto, NotifyAutoScale, g_linkAutoScale);
sControl g_ctlAutoVert[5] = {MakeRun(26, 2, nAutoVert, NotifyAutoscaleVertical, nullptr),
                             MakeRun(27, 2, nAutoVert, NotifyAutoscaleVertical, nullptr),
                             MakeRun(28, 2, nAutoVert, NotifyAutoscaleVertical, nullptr),
                             MakeRun(29, 2, nAutoVert, NotifyAutoscaleVertical, nullptr),
                             MakeRun(30, 2, nAutoVert, NotifyAutoscaleVertical, nullptr)};
sControl g_ctlUndoAuto = MakeRun(6, 2, nUndoAuto, NotifyUndoAutoScale, nullptr);
sControl g_ctlConstruct = MakeRun(10, 2, nConstruct, NotifyConstructRing, g_linkConstruct);
sControl g_ctlMarkRing = MakeRun(11, 2, nMarkRing, NotifyMarkRing, g_linkAnalyze);
sControl g_ctlAnalyze = MakeRun(9, 1, nAnalyze, NotifyAnalyzeSet, nullptr);
// The given-up hand-back carries the mask test's group number in its record.
sControl g_ctlFlush = MakeRun(31, 2, -1, NotifyFlushStopped, g_linkAnalyze, kGroupMaskTest);
sControl g_ctlLocal = MakeRun(12, 2, nLocal, NotifyGotoLocal, nullptr);
sControl g_ctlRemote = MakeRun(13, 2, nRemote, NotifyGotoRemote, nullptr);
sControl g_ctlLocalKey = MakeRun(14, 2, nLocalKey, nullptr, nullptr);
sControl g_ctlUndo = MakeRun(18, 2, nUndo, NotifyUndo, g_linkUndo);
sControl g_ctlAnyFn = MakeRun(19, 1, nAnyFn, NotifyAnyFunctions, nullptr);
sControl g_ctlCapture = MakeRun(25, 3, nCapture, nullptr, nullptr);
sControl g_ctlMux = MakeRun(20, 1, nMux, NotifyAutoMuxing, nullptr);

sControl* const g_runList[] = {
    &g_ctlClear,     &g_ctlScaling,   &g_ctlAcqDone,   &g_ctlStopSingle, &g_ctlSingle,
    &g_ctlStop,      &g_ctlStopNow,   &g_ctlRun,       &g_ctlAutoScale,  &g_ctlAutoVert[0],
    &g_ctlAutoVert[1], &g_ctlAutoVert[2], &g_ctlAutoVert[3], &g_ctlAutoVert[4], &g_ctlUndoAuto,
    &g_ctlConstruct, &g_ctlMarkRing,  &g_ctlAnalyze,   &g_ctlFlush,      &g_ctlLocal,
    &g_ctlRemote,    &g_ctlLocalKey,  &g_ctlUndo,      &g_ctlAnyFn,      &g_ctlCapture,
    &g_ctlMux,       nullptr};
static_assert(sizeof(g_runList) / sizeof(g_runList[0]) == 27);

// Fills a linked list with the controls that exist (null-terminated).
template <size_t N>
void Link(sControl* (&list)[N], std::initializer_list<sControl*> controls) {
  size_t i = 0;
  for (sControl* c : controls)
    if (c && i + 1 < N) list[i++] = c;
  while (i < N) list[i++] = nullptr;
}

// A single acquisition ends (its record taken, stopped, or given up for another run): the *OPC and
// *OPC? waiting for it hear of it.
void DisarmSingle() {
  g_SingleArmed = 0;
  NoteSingleAcquisitionEnded();
}

void ShowStopped() {
  SetRunState(0);
  ShowRunStopState(0);
  ShowRunStateMessage(33);
}

}  // namespace

const sGroupTag g_RunActionsDescriptor[] = {GroupList(g_runList), GroupAfterInit(InitRunControls),
                                             GroupEnd()};

cRunControlNeighbours& RunControlNeighbours() { return g_neighbours.Get(); }
void InstallRunControlNeighbours(std::unique_ptr<cRunControlNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void InitRunControls(int32_t) {
  ResetAnalysisRequests();
  g_SingleArmed = 0;
  g_GiveUpAllowed = 1;
  sControl* mask92 = FindControl(kGroupMaskTest, 92);
  Link(g_linkRun, {mask92});
  Link(g_linkStop, {&g_ctlAnalyze, &g_ctlMarkRing, mask92});
  Link(g_linkClear, {&g_ctlAnalyze, &g_ctlConstruct, mask92});
  Link(g_linkAutoScale, {FindControl(kGroupTimebase, 1)});
  Link(g_linkAnalyze, {&g_ctlAnalyze});
  Link(g_linkStopNow, {mask92});
  Link(g_linkConstruct, {&g_ctlAnalyze, &g_ctlMux});
  Link(g_linkUndo, {&g_ctlAnalyze, &g_ctlMarkRing, mask92});
  BindFrontPanelKey(48, &g_ctlRun, kBindKey);
  BindFrontPanelKey(49, &g_ctlStopSingle, kBindKey);
  BindFrontPanelKey(50, &g_ctlClear, kBindKey);
  BindFrontPanelKey(52, &g_ctlAutoScale, kBindKey);
  BindFrontPanelKey(462, &g_ctlUndoAuto, kBindKey);
  BindFrontPanelKey(400, &g_ctlAcqDone, kBindAction);
  BindFrontPanelKey(455, &g_ctlStop, kBindAction);
  BindFrontPanelKey(443, &g_ctlStopNow, kBindAction);
  BindFrontPanelKey(447, &g_ctlFlush, kBindAction);
  BindFrontPanelKey(423, &g_ctlLocal, kBindRemoteAction);
  BindFrontPanelKey(422, &g_ctlRemote, kBindRemoteAction);
}

void ShowRunStateMessage(int32_t code) {
  switch (code) {
    case 0:
    case -32:
    case -33:
      ShowUserMessage(-32);
      ShowUserMessage(-33);
      break;
    case 32:
      ShowUserMessage(32);
      ShowUserMessage(33);
      break;
    case 33:
      ShowUserMessage(-32);
      ShowUserMessage(33);
      break;
    default:
      break;
  }
}

void StartRun() {
  TraceStartupCall("StartRun");
  cRunControlNeighbours& n = RunControlNeighbours();
  if (GetControlInt(kGroupTrigger, 0) == 1) {
    // The trigger sweep "single" turns Run into Single.
    StartSingle();
  } else {
    if (GetRunState() == 0) {
      SetRunState(1);
      ShowRunStopState(1);
      ShowRunStateMessage(0);
      n.SendDeviceControl(IOCTL_DISPLAY_RUNNING);
      // A mask test on a stored source starts from fresh data.
      if (GetControlInt(kGroupMaskTest, 0) != 0 && n.MaskSourceSelectionActive() &&
          GetControlInt(kGroupMaskTest, 23) == 32) {
        const int32_t source = GetControlInt(kGroupMaskTest, 1);
        if (source != -1) AnalysisNeighbours().AddChangeBits(source, 128, -1);
      }
      n.MaskTestRecompute();
    }
    PauseWhenNeeded();
    n.SelectCycle(0);
    g_CurrentCycleIsSingle = 0;
    DisarmSingle();
    n.ReapplyDisplayed();
    UpdateControls(0, 44);
  }
  if (GetControlInt(kGroupDisplayConfig, 5) != 0) {  // "Cfg RollMode"
    g_TimebaseReapply = 1;
    MarkRefresh(kGroupTimebase, 10);
    MarkRefresh(kGroupTimebase, 9);
  }
}

void StartSingle() {
  cRunControlNeighbours& n = RunControlNeighbours();
  if (GetRunState() == 0) {
    SetRunState(1);
    ShowRunStopState(1);
    ShowRunStateMessage(0);
  }
  if (g_SingleArmed && g_CurrentCycleIsSingle) return;
  PauseWhenNeeded();
  n.SelectCycle(1);
  g_CurrentCycleIsSingle = 1;
  n.ArmFirstTrigger();
  g_SingleArmed = 1;
  n.ReapplyDisplayed();
}

void StopAcquisitionRun() {
  cRunControlNeighbours& n = RunControlNeighbours();
  // Stop also ends an on-demand acquisition pass that still waits for its record.
  AbortAcquisitionPass();
  if (GetRunState() == 0) {
    DisarmSingle();
    return;
  }
  PauseWhenNeeded();
  if (g_TimebaseReapply.exchange(0)) {
    n.ReanalyzeLastAcquisition();
    MarkRefresh(kGroupTimebase, 3);
  }
  // Deep stop: in real-time sampling without averaging the acquisition ends at the next trigger.
  if (n.DeepStopOption() && GetControlInt(kGroupAcquisition, 4) == 1 &&
      GetControlInt(kGroupAcquisition, 5) == 0) {
    g_DeepStopArmed = 1;
    n.ArmFirstTrigger();
    MarkRefresh(kGroupTimebase, 13);
    MarkRefresh(kGroupTimebase, 8);
    DisarmSingle();
    return;
  }
  ShowStopped();
  RefreshStoppedDisplay(0);
  g_AnalysisRequests.givenUp.Clear();
  n.MaskTestRecompute();
  DisarmSingle();
}

void StopAcquisitionNow() {
  if (GetRunState() != 0) {
    PauseWhenNeeded();
    ShowStopped();
    RefreshStoppedDisplay(0);
    RunControlNeighbours().MaskTestRecompute();
    MarkControlRefresh(&g_ctlAnalyze);
    MarkControlRefresh(&g_ctlMarkRing);
    MarkRefresh(kGroupTimebase, 13);
    MarkRefresh(kGroupTimebase, 8);
    UpdateControls(0, 44);
    g_DeepStopArmed = 0;
  }
  DisarmSingle();
}

// Asks the analyzer to refresh what a finished or stopped acquisition leaves on the screen: the
// marker sources in marker mode 2, and the database signal when the display keeps it (24/7) or
// the histogram is on in mode 1. Acq Done marks the database signal changed for the histogram,
// the stopped display the histogram signal itself (`histogramChanged`).
static void RequestDatabaseRedisplay(int32_t histogramChanged) {
  cAnalysisNeighbours& a = AnalysisNeighbours();
  if (a.MarkerMode() == 2) {
    for (int32_t m = 0; m < 2; ++m) {
      const int32_t s = a.MarkerSource(m);
      if (s != -1) g_AnalysisRequests.markerUpdate.Add(s);
    }
  }
  if (GetControlInt(kGroupDisplay, 7) != 0) {
    a.AddChangeBits(53, 4, -1);
    g_AnalysisRequests.changedData.Add(53);
  }
  if (GetControlInt(kGroupHistogram, 0) != 0 && GetControlInt(kGroupHistogram, 1) == 1) {
    a.AddChangeBits(histogramChanged, 4, -1);
    g_AnalysisRequests.changedData.Add(53);
  }
}

void OnAcquisitionDone() {
  cRunControlNeighbours& n = RunControlNeighbours();
  if (GetRunState() == 0) {
    g_AcqEnabled = 1;
    return;
  }
  if (g_SingleArmed) ShowRunStopState(0);
  DisarmSingle();
  PauseWhenNeeded();
  g_AcqEnabled = 1;
  SetRunState(0);
  if (g_TimebaseReapply.exchange(0)) {
    n.ReanalyzeLastAcquisition();
    MarkRefresh(kGroupTimebase, 3);
  }
  ShowRunStopState(0);
  ShowRunStateMessage(32);
  n.MaskTestRecompute();
  RequestDatabaseRedisplay(53);
}

void RefreshStoppedDisplay(int32_t skipAnalysis) {
  RequestDatabaseRedisplay(52);
  cRunControlNeighbours& n = RunControlNeighbours();
  n.SendDeviceControl(IOCTL_DISPLAY_STOPPED);
  if (GetControlInt(kGroupDisplay, 7) == 0) {
    g_GiveUpAllowed = 0;
    n.RefreshStoppedGraphics(skipAnalysis);
    g_GiveUpAllowed = 1;
  }
  MarkControlsRefresh(g_linkStop);
}

void RefreshRunningDisplay() {
  if (GetRunState() != 0) RunControlNeighbours().SendDeviceControl(IOCTL_DISPLAY_RUNNING);
}

void ClearDisplay() {
  PauseWhenNeeded();
  cRunControlNeighbours& n = RunControlNeighbours();
  n.MaskTestRecompute();
  // The channels in use become the installed channels, each of them marked for a fresh start
  // in the incoming context of the current window.
  g_ChannelsInUse = g_InstalledChannels;
  sSignalSetIter it(g_InstalledChannels);
  int32_t ch = 0;
  while (it.Next(ch)) AnalysisNeighbours().AddChangeBits(ch, 128 | 2, 10);
  // Functions, histogram, database, timing statistics and the redraw belong to their owners.
  n.ClearDisplay();
  SetFirstTrigAction(GetControlInt(kGroupAcquisition, 4) != 0 ? 1 : 0);
}

namespace {

// Writes a number into a control by its kind and subtype (missing controls are skipped).
void SetNumber(int32_t group, int32_t id, double value) {
  sControl* c = FindControl(group, id);
  if (!c) return;
  sControlRequest r{};
  if (c->kind == kControlContinuous && c->value) {
    switch (c->value->continuous.subtype) {
      case kSubtypeDouble: r.value.d = value; break;
      case kSubtypeFloat: r.value.f = static_cast<float>(value); break;
      case kSubtypeUInt: r.value.u = static_cast<uint32_t>(value); break;
      default: r.value.i = static_cast<int32_t>(value); break;
    }
  } else {
    r.value.i = static_cast<int32_t>(value);
  }
  SetControl(c, &r);
}

double ReadNumber(int32_t group, int32_t id) {
  sControl* c = FindControl(group, id);
  if (!c) return 0;
  if (c->kind == kControlContinuous) {
    double x = 0;
    GetContinuousAsDouble(c, &x);
    return x;
  }
  return GetOneOfNValue(c);
}

void Press(int32_t group, int32_t id) { PressControlById(group, id); }

void WriteStartupMarker(uint8_t value) {
  if (g_pNvStartupMarker) g_pNvStartupMarker->Write(value);
}

}  // namespace

namespace {

// Controls the autoscale writes that their groups do not name: the trigger's type (3/2, 0 the
// edge trigger), its second setting (3/6) and its on/off setting that follows the channels'
// bandwidth limits (3/102); the markers' mode (20/0, six choices), their signal (20/1) and an
// on/off option of theirs (20/22); the histogram switch (21/0); the stopped display's freeze
// (24/7).
constexpr int32_t kTrigCtlType = 2;
constexpr int32_t kTrigCtlSecond = 6;
constexpr int32_t kTrigCtlBandwidthSwitch = 102;
constexpr int32_t kMarkerCtlMode = 0;
constexpr int32_t kMarkerCtlSignal = 1;
constexpr int32_t kMarkerCtlOption = 22;
constexpr int32_t kHistogramCtlOn = 0;
constexpr int32_t kDisplayCtlStoppedFrozen = 7;
// Two on/off settings the search may change and the result keeps, which their groups do not name:
// the display group's first control (24/0) and the measurement setup's control 103 (35/103).
constexpr int32_t kDisplayCtlFirstSwitch = 0;
constexpr int32_t kMeasCtlKeptSwitch = 103;

// The analysis features off: the settings that are plain values.
constexpr sControlStep kAnalysisFeaturesOff[] = {
    {kGroupTrigger, kTrigCtlBandwidthSwitch, 0},
    {kGroupMarkers, kMarkerCtlMode, 3},
    {kGroupMarkers, kMarkerCtlOption, 0},
    {kGroupHistogram, kHistogramCtlOn, 0},
    {kGroupDisplayConfig, kCfgRollMode, 0},
    {kGroupMarkers, kMarkerCtlSignal, 1},
};
// The presets of the search: no expansion, processing mode 6 at level 1, the auxiliary
// definition 0, standard thresholds, no measurement mode, a display not frozen when stopped.
constexpr sControlStep kSearchPresets[] = {
    {kGroupAcquisition, kAcqExpandAbout, 0},
    {kGroupAcquisition, kAcqProcessingMode, 6},
    {kGroupAcquisition, kAcqProcessingLevel, 1},
    {kGroupMeasureSetup, kMeasCtlAuxDefinition, 0},
    {kGroupMeasureSetup, kMeasCtlThresholdDefinition, kThresholdStandard},
    {kGroupMeasureSetup, kMeasCtlMode, 0},
    {kGroupDisplay, kDisplayCtlStoppedFrozen, 0},
};
// After a search that found a signal: an edge trigger with no second setting, automatic sample
// rate and memory depth, no completion criterion.
constexpr sControlStep kFoundSettings[] = {
    {kGroupTrigger, kTrigCtlType, 0},
    {kGroupTrigger, kTrigCtlSecond, 0},
    {kGroupAcquisition, kAcqRateMode, 1},
    {kGroupAcquisition, kAcqDepthMode, 1},
    {kGroupAcquisition, kAcqCompletionSwitch, 0},
};

}  // namespace

void RunAutoscale() {
  cRunControlNeighbours& n = RunControlNeighbours();
  // 1. Quiet the instrument and keep the setup for an undo.
  PauseWhenNeeded();
  DisarmSingle();
  n.CloseAllDialogs();
  ShowUserMessage(34);
  SaveSetup(kScratchSetupSlot, 0);
  // 2. Stopped and cleared; a start interrupted from here on recalls the default setup.
  Press(kGroupRunActions, kRunCtlStop);
  WriteStartupMarker(0);
  Press(kGroupRunActions, kRunCtlClearDisplay);
  Press(kGroupRunActions, kRunCtlStop);
  // 3. The probe setting of every analog input.
  const int32_t inputs = g_InstrumentInfo.GetAnalogChannelCount();
  double probe[4] = {};
  bool hasProbe[4] = {};
  for (int32_t i = 0; i < inputs && i < 4; ++i) {
    hasProbe[i] = FindControl(ProbeGroup(i), 4) != nullptr;
    if (hasProbe[i]) probe[i] = ReadNumber(ProbeGroup(i), 4);
  }
  // 4. The analysis features off.
  SetNumber(kGroupMaskTest, 81, 0);
  UpdateControls(0, 44);
  SetNumber(kGroupTimebase, kTbDelayedSweep, 0);
  SetNumber(kGroupTrigger, 4, GetContinuousMin(FindControl(kGroupTrigger, 4)));
  RunControlScript(kAnalysisFeaturesOff);
  Press(FunctionGroup(0), 15);
  SetNumber(kGroupResults, 0, 0);
  ++g_ReapplyFlag;
  SetNumber(kGroupMaskTest, 0, 0);
  --g_ReapplyFlag;
  for (int32_t slot = 0; slot < 5; ++slot) UpdateSlotInUse(slot);
  Press(kGroupFiles, 49);
  // 5. The settings the search changes and the result keeps.
  // (The average count and the completion are kept as the integers they hold.)
  struct Kept {
    int32_t group, id;
    bool whole;
    double value;
  };
  Kept kept[] = {{kGroupAcquisition, kAcqExpandAbout, false, 0},
                 {kGroupAcquisition, kAcqSamplingMode, false, 0},
                 {kGroupAcquisition, kAcqAveraging, false, 0},
                 {kGroupAcquisition, kAcqAverageCount, true, 0},
                 {kGroupAcquisition, kAcqCompletion, true, 0},
                 {kGroupAcquisition, kAcqProcessingMode, false, 0},
                 {kGroupAcquisition, kAcqProcessingLevel, false, 0},
                 {kGroupMeasureSetup, kMeasCtlMode, false, 0},
                 {kGroupDisplay, kDisplayCtlFirstSwitch, false, 0},
                 {kGroupDisplay, kDisplayCtlStoppedFrozen, false, 0},
                 {kGroupMeasureSetup, kMeasCtlKeptSwitch, false, 0}};
  for (Kept& k : kept)
    k.value = k.whole ? GetControlInt(k.group, k.id) : ReadNumber(k.group, k.id);
  int32_t listWords[2] = {0, 0};
  GetMeasureListWords(listWords);
  // 6. Presets for the search.
  RunControlScript(kSearchPresets);
  ++g_ReapplyFlag;
  Press(kGroupMeasureSetup, 0);
  --g_ReapplyFlag;
  SetNumber(kGroupDigital, 0, 0);
  // 7. The family's search.
  const int32_t r = n.AutoscaleSearch();
  // 8. Undo on failure; otherwise arrange the result and put back what was kept.
  if (r != 0) {
    UpdateControls(1, 44);
    RecallSetup(kScratchSetupSlot, 0, 0);
  } else {
    SetNumber(kGroupTimebase, kTbDelayedScale,
              static_cast<float>(0.4 * ReadNumber(kGroupTimebase, kTbScale)));
    SetNumber(kGroupTimebase, kTbDelayedPosition, ReadNumber(kGroupTimebase, kTbPosition));
    RunControlScript(kFoundSettings);
    for (const Kept& k : kept) SetNumber(k.group, k.id, k.value);
    SetMeasureListWords(listWords);
    Press(kGroupMeasureSetup, 45);
    for (int32_t i = 0; i < 8; ++i) {
      SetNumber(FunctionGroup(i), 16, 0);
      SetNumber(FunctionGroup(i), 18, 0);
    }
    for (int32_t i = 0; i < inputs && i < 4; ++i)
      if (hasProbe[i]) SetNumber(ProbeGroup(i), 4, probe[i]);
    UpdateControls(1, 44);
  }
  // 9. Clear, run, report.
  Press(kGroupRunActions, kRunCtlClearDisplay);
  UpdateControls(0, 44);
  Press(kGroupRunActions, kRunCtlStop);
  g_DeepStopArmed = 0;
  Press(kGroupRunActions, kRunCtlRun);
  UpdateControls(0, 44);
  ShowUserMessage(-34);
  if (r == 1) ShowUserMessage(35);
  if (r == 2 || r == 3) ShowUserMessage(126);
  g_AutoscaleSucceeded = (r == 1 || r == 2 || r == 3) ? 0 : 1;
  // 10. Start-up completed again; keep the result.
  WriteStartupMarker(0x5A);
  SaveCurrentSetup(0);
}

void UndoAutoscale() {
  RecallSetup(kScratchSetupSlot, 0, 0);
  SaveCurrentSetup(0);
}

void UndoToSavedSetup() { RecallSetup(kScratchSetupSlot, 0, 0); }

void GotoRemote() { g_RemoteMode = 1; }

void GotoLocal() { g_RemoteMode = 0; }

void UpdateAnyFunctions() {
  const int32_t on = RunControlNeighbours().AnyFunctionOn();
  if (on != GetControlInt(kGroupDisplayConfig, 2)) SetControlIntById(kGroupDisplayConfig, 2, on);
}

void UpdateAutoMuxing() {
  const int32_t state = RunControlNeighbours().MuxingState();
  if (state != GetControlInt(kGroupAcquisition, 16)) SetControlIntById(kGroupAcquisition, 16, state);
}
