// The run state of the instrument and the run-control flags that the acquisition, the settings
// and the analyzer read, with the ids of the run-control group's controls. Run control itself
// (what Run, Stop, Single ... do) belongs to the application; this is the state it leaves.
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
extern std::atomic<int32_t> g_GiveUpAllowed;          // 1 after the run controls' init

// The acquisition's run words, kept by the settings bracket and the acquisition thread.
extern std::atomic<int32_t> g_AcqEnabled;       // the bracket may restart anything; the thread
                                                // clears it when a single acquisition completes
extern std::atomic<int32_t> g_AcqRunning;       // the acquisition loop was released
extern std::atomic<int32_t> g_AnalyzerRunning;  // the analyzer was woken

// A user calibration is under way: CalRunning is read by the acquisition thread and the trigger
// drivers (cleared when its passes end), CalInProgress by the screen and the automation
// interface (cleared when everything is restored).
extern std::atomic<int32_t> g_CalRunning;
extern std::atomic<int32_t> g_CalInProgress;

// The ids of the run-control group's controls (group kGroupRunActions).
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
