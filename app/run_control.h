// Run control and the system event controls.
//
// The actions that are events rather than settings (Run, Stop, Single, Clear Display, AutoScale,
// Undo, Goto Remote / Local, AnalyzeSet, Acq Done ...) are Momentary controls of control group
// 43. A key, a button, a remote command or an internal post all end in SetControl on one of them;
// its notify does the work inside the settings-change bracket, and its linked controls mark
// follow-up work (above all the deferred AnalyzeSet) to run once at the end of the update pass.
#pragma once
#include <cstdint>
#include <memory>

#include "core/run_state.h"

// What the run controls need of the subsystems that are not built yet: the acquisition
// framework's cycles, the display, the mask test, the math functions, the board family's
// autoscale search, the scope device's display state, the dialogs and the deep-stop option.
// Defaults: nothing happens, and the answers of an instrument without them (the autoscale
// search is the common body of the settings).
class cRunControlNeighbours {
 public:
  virtual ~cRunControlNeighbours() = default;
  // IOCTL_DISPLAY_RUNNING or IOCTL_DISPLAY_STOPPED to the display board's driver.
  virtual void SendDeviceControl(uint32_t /*code*/) {}
  // The displayed channels, functions and digital channels set up again.
  virtual void ReapplyDisplayed() {}
  // The acquisition cycle function: single (1) or repetitive (0).
  virtual void SelectCycle(int32_t /*single*/) {}
  // The inner loop becomes "find first trigger".
  virtual void ArmFirstTrigger() {}
  virtual void RefreshStoppedGraphics(int32_t /*skipAnalysis*/) {}
  virtual void ReanalyzeLastAcquisition() {}
  // What Clear Display clears beyond the channels: functions, histogram, database, timing
  // statistics, and the redraw.
  virtual void ClearDisplay() {}
  // The mask test's sources and counters.
  virtual void MaskTestRecompute() {}
  virtual void RebuildRing() {}
  virtual void MarkRing() {}
  virtual int32_t AnyFunctionOn() { return 0; }
  virtual int32_t MuxingState() { return 0; }
  // The board family's autoscale search; returns its result.
  virtual int32_t AutoscaleSearch();
  virtual int32_t DeepStopOption() { return 0; }
  virtual void CloseAllDialogs() {}
  virtual bool MaskSourceSelectionActive() { return false; }
};
cRunControlNeighbours& RunControlNeighbours();
void InstallRunControlNeighbours(std::unique_ptr<cRunControlNeighbours> impl);

// The group-43 descriptor (front-panel and run actions); the application hands it to the control
// groups (SetRunActionsGroupDescriptor) before the control descriptors are set up.
struct sGroupTag;
extern const sGroupTag g_RunActionsDescriptor[];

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
