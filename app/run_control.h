// Run control and the system event controls.
//
// The actions that are events rather than settings (Run, Stop, Single, Clear Display, AutoScale,
// Undo, Goto Remote / Local, AnalyzeSet, Acq Done ...) are Momentary controls of control group
// 43. A key, a button, a remote command or an internal post all end in SetControl on one of them;
// its notify does the work inside the settings-change bracket, and its linked controls mark
// follow-up work (above all the deferred AnalyzeSet) to run once at the end of the update pass.
#pragma once
#include <atomic>
#include <cstdint>

// Run state: 1 running, 0 stopped.
int32_t GetRunState();
void SetRunState(int32_t running);

// Run-control state (all 0 at program start unless noted).
extern std::atomic<int32_t> g_SingleArmed;
extern std::atomic<int32_t> g_DeepStopArmed;
extern std::atomic<int32_t> g_TimebaseReapply;
extern std::atomic<int32_t> g_CurrentCycleIsSingle;  // the cycle function: 0 run, 1 single
extern std::atomic<int32_t> g_AutoscaleSucceeded;
extern std::atomic<int32_t> g_GiveUpAllowed;          // 1 after InitRunControls

// Group-43 control ids.
constexpr int32_t kRunCtlRun = 0;
constexpr int32_t kRunCtlStop = 1;
constexpr int32_t kRunCtlStopSingle = 2;
constexpr int32_t kRunCtlSingle = 3;
constexpr int32_t kRunCtlClearDisplay = 4;
constexpr int32_t kRunCtlAutoScale = 5;
constexpr int32_t kRunCtlUndoAutoScale = 6;
constexpr int32_t kRunCtlAcqDone = 7;
constexpr int32_t kRunCtlStopNow = 8;
constexpr int32_t kRunCtlAnalyzeSet = 9;
constexpr int32_t kRunCtlConstructRing = 10;
constexpr int32_t kRunCtlMarkRing = 11;
constexpr int32_t kRunCtlGotoLocal = 12;
constexpr int32_t kRunCtlGotoRemote = 13;
constexpr int32_t kRunCtlGotoLocalKey = 14;
constexpr int32_t kRunCtlShowScaling = 16;
constexpr int32_t kRunCtlUndo = 18;
constexpr int32_t kRunCtlAnyFunctions = 19;
constexpr int32_t kRunCtlAutoMuxing = 20;
constexpr int32_t kRunCtlCaptureSourceChange = 25;
constexpr int32_t kRunCtlFlushStopped = 31;

// What the run controls need of the acquisition framework, the display, the mask test, the
// math functions, the setup slots and the scope device (installed by them; defaults do nothing).
struct sRunControlNeighbours {
  void (*sendDeviceControl)(uint32_t code);         // 0x222410 running, 0x22240C stopped
  void (*reapplyDisplayed)();                        // channels, functions, digital channels
  void (*selectCycle)(int32_t single);               // the acquisition cycle function
  void (*armFirstTrigger)();                         // inner loop = find first trigger
  void (*refreshStoppedGraphics)(int32_t skipAnalysis);
  void (*reanalyzeLastAcquisition)();
  void (*clearDisplay)();                            // mask statistics, change bits, redraw
  void (*maskTestRecompute)();                       // mask sources and counters
  void (*rebuildRing)();
  void (*markRing)();
  void (*buildSetupSummary)();
  int32_t (*anyFunctionOn)();
  int32_t (*muxingState)();
  void (*recallSetup)(int32_t slot);
  void (*saveCurrentSetup)();
  void (*autoscaleVertical)(int32_t control);
  int32_t (*runAutoscale)();  // the family's autoscale search; returns its result
  int32_t (*deepStopOption)();
  void (*closeAllDialogs)();
  void (*updateMeasurementResult)(int32_t slot);  // a measurement slot in use, brought up to date
  void (*getMeasureListWords)(int32_t words[2]);
  void (*setMeasureListWords)(const int32_t words[2]);
  bool (*maskSourceSelectionActive)();
  void (*setFirstTrigAction)(int32_t realTime);  // the find-first-trigger one-shot request
};
sRunControlNeighbours& RunControlNeighbours();
void ResetRunControlNeighbours();

// After-init handler of group 43: resets the analysis requests, clears single armed, allows
// give-up, resolves the linked controls and binds the front-panel codes.
void InitRunControls(int32_t group);

// Notifies of the group-43 controls.
void StartRun();
void StartSingle();
void StopAcquisitionRun();
void StopAcquisitionNow();
void OnAcquisitionDone();
void ClearDisplay();
void RunAutoscale();
void UndoAutoscale();
void UndoToSavedSetup();
void GotoRemote();
void GotoLocal();
void UpdateAnyFunctions();
void UpdateAutoMuxing();

// 0, -32 or -33 remove messages 32 and 33; 32 shows both; 33 removes 32 and shows 33.
void ShowRunStateMessage(int32_t code);
void RefreshStoppedDisplay(int32_t skipAnalysis);
void RefreshRunningDisplay();
