// Stepping through the failures of a mask test run: the display zooms onto the time of each
// recorded failure and the mask moves with it. The run records one time per failed waveform (the
// first of its points that lies in the mask, in seconds on the source's time axis); the failure
// index and the navigation actions are controls of group 23, and the "Navigation" panel shows
// the index and the count.
#pragma once
#include <cstdint>
#include <vector>

// Controls of group 23.
constexpr int32_t kMaskFailureIndexId = 85;
constexpr int32_t kMaskNavigateStartId = 86;
constexpr int32_t kMaskNavigateNextId = 88;
constexpr int32_t kMaskNavigatePreviousId = 89;
constexpr int32_t kMaskNavigateFirstId = 90;
constexpr int32_t kMaskNavigateLastId = 91;
constexpr int32_t kMaskNavigationModeId = 92;  // -1 off, 0 mask failures, 1 serial search
constexpr int32_t kMaskNavigateOff = -1;
constexpr int32_t kMaskNavigateFailures = 0;
// The screen's divisions across.
constexpr double kMaskNavigationDivisions = 10.0;
// At most this many failure times are kept (later failures are still counted).
constexpr size_t kMaskFailureTimesKept = 1u << 20;

// The failure times of the run (seconds, in the order found).
const std::vector<double>& MaskFailureTimes();
void ClearMaskFailureTimes();
void RecordMaskFailureTime(double seconds);
// The failure of a record: the pixel column of its first point in the mask, turned into a time
// on the source's window. Nothing without the source's window.
void RecordMaskFailureColumn(int32_t source, int32_t column);

// The number of failures the navigation steps through (the run's count, held to the times
// recorded).
int32_t MaskNavigationCount();

// Actions (23, 86), (23, 88)-(23, 91) and the reaction to the failure index (23, 85).
void StartFailureNavigation();
void NextFailure();
void PreviousFailure();
void FirstFailure();
void LastFailure();
void GoToFailure();
// The reaction to the navigation mode (23, 92): the panel shown or hidden and drawn; outside a
// recall, while the acquisition runs, the serial search's match and the failure are applied
// again.
void OnNavigationModeChanged();
// The panel's text while the navigation steps through mask failures.
void DrawNavigationPanel();

// Puts the failure index's limits in place (at the group's start).
void InstallMaskNavigationControls();
