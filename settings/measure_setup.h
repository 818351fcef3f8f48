// The measurement setup (control group 35): the measurement thresholds kept per source (lower,
// middle and upper levels by percent, absolute value or hysteresis), the automatic hysteresis
// thresholds, the statistics row labels, the Fleetrun argument text, and the measurement
// engine's settings block with its starting values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/control_db.h"

constexpr int32_t kThresholdEntries = 56;  // signals 0..54 and the common entry 55
constexpr int32_t kCommonThresholdEntry = 55;

// Threshold definitions (control 35/35).
constexpr int32_t kThresholdStandard = 0;
constexpr int32_t kThreshold205080 = 1;
constexpr int32_t kThresholdCustomPercent = 2;
constexpr int32_t kThresholdAbsolute = 3;
constexpr int32_t kThresholdHysteresis = 4;

// The per-source threshold records: one entry per signal and the common one.
struct sThresholdRecords {
  int32_t definition[kThresholdEntries];
  float lowerPct[kThresholdEntries], middlePct[kThresholdEntries], upperPct[kThresholdEntries];
  float lowerAbs[kThresholdEntries], middleAbs[kThresholdEntries], upperAbs[kThresholdEntries];
  float hysteresis[kThresholdEntries];
  int32_t auxDefinition[kThresholdEntries];
  float auxA[kThresholdEntries], auxB[kThresholdEntries];
};
extern sThresholdRecords g_Thresholds, g_ThresholdShadow, g_ThresholdDefaults;

// The measurement engine's settings words that the setup controls feed.
struct sMeasurementSettings {
  float auxA[kThresholdEntries], auxB[kThresholdEntries];
  float lower[kThresholdEntries], middle[kThresholdEntries], upper[kThresholdEntries];
  int32_t auxDefinition[kThresholdEntries];
  int32_t absolute[kThresholdEntries];  // 0: levels are fractions of the amplitude
  int32_t mode61;
  int32_t window56, window57;
  int32_t value71;
  int32_t value53;
  int32_t rangeMode;  // 0 whole record, 1 the window, 2 start to end time
  float rangeStart, rangeEnd;
  int32_t resultsPanelFlag;
  int32_t digitizePassCounter;
  double toleranceLow, toleranceHigh;
  float toleranceLowF, toleranceHighF;
  float limitLow, limitHigh;
  double unity;
  float largeLimit;
};
extern sMeasurementSettings g_MeasurementSettings;
// The starting values (the engine calls it once while it builds its tables).
void InitMeasurementSettingsState();

// The descriptor of group 35: the group's own controls joined to the `others` (null-ended list of
// controls the rest of the measurement system serves).
const sGroupTag* MeasureSetupGroupDescriptor(sControl* const* others);

// What the measurement setup needs of the measurement engine and the display (installed by
// them; the defaults do nothing, and a measurement fails).
struct sMeasureSetupNeighbours {
  // One measurement (32 V min, 33 V max) of a source: 0 on success with the value.
  int32_t (*measureOnce)(int32_t source, int32_t measurement, double* value);
  // The engine re-measures (statistics reset, measurements stale).
  void (*remeasure)();
  // Writes a statistics row label into the statistics text windows.
  void (*printStatisticsLabel)(int32_t row, const char* text);
};
sMeasureSetupNeighbours& MeasureSetupNeighbours();
void ResetMeasureSetupNeighbours();

// The statistics row labels (7).
constexpr int32_t kStatisticsRows = 7;
const char* StatisticsLabel(int32_t row);
void RefreshStatisticsLabels();

// Points the threshold controls at the entry of the threshold source (55 when common).
void RebindThresholdControls();
int32_t ThresholdEntryIndex();
// Applies the threshold definition to the signals in scope.
void ApplyThresholdDefinition();
// Custom percentages through the controls (calibration steps).
void SetMeasureThresholds(float lower, float middle, float upper);
// Middle and hysteresis from one V min / V max measurement of the threshold source.
void AutoHysteresisThresholds();

// Clears the screen of analysis for calibration steps: presses (35, 0), sets the measurement
// mode switch (35, 43) to `mode` and switches the display mode, results, mask test, histogram,
// markers and the eight functions off.
void ClearAnalysisSetup(int32_t mode);
// The measurement mode from controls 42 and 43: the choice of 42; 1 when 43 is off and 42 is 0;
// 4 when 43 is on and 42 is 0.
int32_t GetMeasurementMode();

// ---- Fleetrun

constexpr const char* kFleetexeArgsDefault = "C:\\scope\\util\\gpib.gpb DVALUE=%d";
constexpr const char* kFileDlgKey = "SOFTWARE\\Corvane\\Lumetrum\\FileDlg";
constexpr const char* kFleetexeArgsValue = "FleetexeArgs";
constexpr const char* kFleetrunDataFile = "C:\\scope\\util\\gpib.gpb";
// Reads the registry value into the text control (creating it with the default) and makes sure
// the data file exists.
void InitFleetrunSettings();
// The program's argument list: the text with its first "%d" replaced by the value (every other
// "%" kept as it is), split at blanks outside double quotes. No shell ever sees it.
std::vector<std::string> BuildFleetrunArguments(const char* text, int32_t value);
