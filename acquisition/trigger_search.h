// The generic trigger search in front of the family loops: cFindFirstTrig (acquisition/acq_loop.h)
// runs until the first trigger of a run, with the no-trigger notice of the status time-out;
// cReportNextTrig handles every later trigger. Beside them: the reset of the sources to acquire,
// the report of the ring after a stopped digitize, and the trigger position the view shows.
#pragma once
#include <atomic>
#include <cstdint>

struct sSignalSet;

// 1 after the first trigger of a run.
extern std::atomic<int32_t> g_FirstTriggerSeen;
// 1 while a main loop called from the trigger search runs.
extern std::atomic<int32_t> g_LoopRunning;

// The no-trigger notice of a cycle: cleared at each cycle start (the single cycle starts with it
// armed).
void ResetNoTriggerNotice(bool armed);
// True once the first-trigger search of the current cycle gave its no-trigger notice (its status
// time-out ran out, in run mode twice, without a trigger).
bool IsNoTriggerNoticeGiven();

// Sources whose displays restart at the next first trigger.
void AddPendingRestart(int32_t source);
// Restarts the sources' records (status bit 0x80, count cleared) and runs the analyzer on them.
void RestartSignals(const sSignalSet& set);
// After a stopped digitize: the pending records' valid sources are marked again, the pending
// restarts run and the display is brought up to date.
void ReportRingAfterStop();

// The trigger position of the two waveform windows, posted to the view (message 1047, and 1051
// for the reference positions) when it changes.
void SetWindowTiming(int32_t window, double span, double start);
void SetWindowReference(int32_t window, double offset, double reference);
void SetZoomMode(int32_t mode);
void ClearTimingValid();
void UpdateTriggerPosition(bool newTiming, bool force);
// Percent of the window: 150.0 while no timing is valid.
double GetTriggerPositionPercent(int32_t window);
// The values last posted: main position, left edge, origin, zoom left and right, the two
// reference positions.
struct sTriggerPositions {
  double position = 45, leftEdge = 55, origin = 0, zoomLeft = 55, zoomRight = 45;
  double reference[2] = {0, 0};
};
sTriggerPositions GetPostedTriggerPositions();
// The view's messages.
constexpr unsigned kMsgTriggerPositions = 0x0400 + 23;
constexpr unsigned kMsgReferencePositions = 0x0400 + 27;
