// Run control and the system event controls.
//
// The actions that are events rather than settings (Run, Stop, Single, Clear Display, AutoScale,
// Undo, Goto Remote / Local, AnalyzeSet, Acq Done ...) are Momentary controls of control group
// 43. A key, a button, a remote command or an internal post all end in SetControl on one of them;
// its notify does the work inside the settings-change bracket, and its linked controls mark
// follow-up work (above all the deferred AnalyzeSet) to run once at the end of the update pass.
#pragma once
#include <cstdint>

#include "core/run_state.h"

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
