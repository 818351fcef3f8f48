// The measurement setup (control group 35): the measurement thresholds kept per source (lower,
// middle and upper levels by percent, absolute value or hysteresis), the automatic hysteresis
// thresholds, the statistics row labels, the measurement-mode and eye/jitter setting words that
// the measurement engine reads, the re-creation of the measurement slots, the Fleetrun argument
// text, and the starting values of the measurement engine's settings block.
//
// The group's own values live in the first setup block of the group (setup section 13), so that
// a setup save and recall carries every source's thresholds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/signal_set.h"
#include "measure/measurement_settings.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"

namespace plat {
class Process;
}

constexpr int32_t kThresholdEntries = kMeasSignalEntries;  // signals 0..54 and the common entry
constexpr int32_t kCommonThresholdEntry = 55;

// Threshold definitions (control 35/35).
constexpr int32_t kThresholdStandard = 0;
constexpr int32_t kThreshold205080 = 1;
constexpr int32_t kThresholdCustomPercent = 2;
constexpr int32_t kThresholdAbsolute = 3;
constexpr int32_t kThresholdHysteresis = 4;

// Control ids of group 35 that other settings write.
constexpr int32_t kMeasCtlAuxDefinition = 27;
constexpr int32_t kMeasCtlThresholdDefinition = 35;  // one of the definitions above
constexpr int32_t kMeasCtlMode = 42;                 // the measurement mode (0 off)

// The per-source threshold records: one entry per signal and the common one. Stored format
// (part of the setup block below).
struct sThresholdRecords {
  int32_t definition[kThresholdEntries];
  int32_t auxDefinition[kThresholdEntries];
  float hysteresis[kThresholdEntries];
  float auxA[kThresholdEntries], auxB[kThresholdEntries];
  float lowerPct[kThresholdEntries], middlePct[kThresholdEntries], upperPct[kThresholdEntries];
  float lowerAbs[kThresholdEntries], middleAbs[kThresholdEntries], upperAbs[kThresholdEntries];
};
static_assert(sizeof(sThresholdRecords) == 11 * 4 * kThresholdEntries);

// The leading part of the group's first setup block: the values of the group's own controls.
// Every field is 32 bits wide, so the record has no padding; the offsets are a stored format.
struct sMeasureSetupRecord {
  int32_t perSource;        // 35/85: 0 every source uses entry 55, 1 each its own
  int32_t thresholdSource;  // 35/84
  int32_t value28;          // 35/28
  sThresholdRecords t;      // 35/25-27, 29-35, 109 of each entry
  int32_t mode42, mode43, remembered42;
  int32_t value53;
  int32_t window56, window57;
  int32_t value59, value60, value61, value63, value64;
  int32_t value71, value72;
  float value73, value74;
  float table73[4], table74[4];  // the four entries that 35/72 selects
  float value86;
  int32_t sendValid;  // 35/17: the measurement replies carry the result's status
};
static_assert(offsetof(sMeasureSetupRecord, t) == 12);
static_assert(offsetof(sMeasureSetupRecord, mode42) == 2476);
static_assert(offsetof(sMeasureSetupRecord, value73) == 2528);
static_assert(offsetof(sMeasureSetupRecord, table73) == 2536);
static_assert(offsetof(sMeasureSetupRecord, sendValid) == 2572);
static_assert(sizeof(sMeasureSetupRecord) == 2576);
constexpr size_t kMeasureSetupBlockSize = 2596;
// The rest of the block holds the cells of the group's controls that other subsystems serve.
constexpr size_t kMeasureSetupOwnBytes = sizeof(sMeasureSetupRecord);
static_assert(kMeasureSetupOwnBytes <= kMeasureSetupBlockSize);

// The record: 0 current, 1 shadow, 2 factory template.
sMeasureSetupRecord& MeasureSetupRecord(int32_t which);
inline sThresholdRecords& Thresholds() { return MeasureSetupRecord(0).t; }

// The starting values of the measurement engine's settings block (the engine calls it once while
// it builds its tables, before any setup is recalled); also clears the results-panel flag, the
// digitize pass counter and the roll start and record flags.
void InitMeasurementSettingsState();

// The descriptor of group 35: the group's own controls joined to the `others` (null-ended list of
// controls the rest of the measurement system serves); `block` is the group's first setup block,
// whose leading kMeasureSetupOwnBytes belong to the record above.
const sGroupTag* MeasureSetupGroupDescriptor(sControl* const* others, sSettingsBlock block);

// The press of (35, 0), "clear all measurements" (`:MEASure:CLEar`, the Delete menu): every
// measurement slot is emptied and the panels hidden.
void ClearAllMeasurementsPressed(sControl* control, uint32_t flags);
// The notify of the eye-jitter form control (35, 68): the eye jitter measures one or six
// deviations from now on, the placed ones included.
constexpr int32_t kEyeJitterFormId = 68;
void EyeJitterFormChanged(sControl* control, uint32_t flags);
constexpr int32_t kClearAllMeasurementsId = 0;

// What the measurement setup needs of the measurement engine, the math functions and the display
// (installed by them). The defaults: measurements and slot updates go to the measurement engine's
// interface (MeasureEngineIF), nothing is displayed but the displayed channels, every signal
// 0..54 is a measurement source, the slot operations work on the slot tables of the engine's
// settings block, the statistics labels go into the two statistics panels and a placed
// measurement's sources go through the group's source controls.
class cMeasureSetupNeighbours {
 public:
  virtual ~cMeasureSetupNeighbours() = default;
  // One measurement (32 V min, 33 V max) of a source: 0 on success with the value (a failure or
  // a status above 3 is non-zero).
  virtual int32_t MeasureOnce(int32_t source, int32_t measurement, double* value);
  // The engine re-measures (statistics reset, measurements stale).
  virtual void Remeasure();
  // Writes statistics row label `row` (0..6) into column 0 of the statistics panels
  // ("Measurements" and "Marker Meas"), under their heading row.
  virtual void PrintStatisticsLabel(int32_t row, const char* label);
  // Refreshes the results window (the statistics panels redrawn).
  virtual void RefreshResults();
  // The signal is shown in a window (also: switched on).
  virtual bool IsSignalDisplayed(int32_t signal);
  // The signal's kind (0 analog ... 7 database); -1 unknown.
  virtual int32_t SignalKind(int32_t) { return -1; }
  // The signals the measurements may use as sources; returns the count.
  virtual int32_t MeasurementSources(int32_t* out, int32_t capacity);
  // The range of values a signal covers (its vertical range; a histogram the range of its bins):
  // false when there is none (no such signal).
  virtual bool SignalRange(int32_t signal, float* low, float* high);
  // Adds the channels a math function is computed from.
  virtual void AddFunctionChannelSources(int32_t, sSignalSet&) {}
  // Slot operations of the engine.
  virtual bool SetSlotMeasurementMode(int32_t slot, int32_t mode, int32_t extra);
  virtual void ClearReadout(int32_t) {}
  virtual int32_t UpdateMeasurementResult(int32_t slot);
  virtual void ReinstallMeasurements(int32_t) {}
  virtual void ResetMeasurementSlots(int32_t refresh);
  virtual void AddMeasurementSlot(int32_t slot);
  virtual bool IsTwoSourceMeasurement(int32_t) { return false; }
  // Applies the current measurement's sources through the source controls (35/5, or 35/6 and
  // 35/7 with the pair check); returns the first result that is neither 0 nor 1.
  virtual uint16_t ApplySlotSources(const sMeasurementWords& words, bool twoSources);
  // The remote measurement commands' source set starts afresh (default: the engine's).
  virtual void ResetMeasCmdArgs();
  // Rebuilds the list of measurement types the menus offer. The default is right: the rule reads
  // each type's menu word, which no Part gives (the definition table leaves it to its readers),
  // so there is no list to build; the type controls take every type number.
  virtual void BuildMeasurementMenuList() {}
};
cMeasureSetupNeighbours& MeasureSetupNeighbours();  // never null
// Null puts the defaults back.
void InstallMeasureSetupNeighbours(std::unique_ptr<cMeasureSetupNeighbours> impl);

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
// Limits of the absolute, auxiliary and hysteresis controls from the threshold source's range.
void ThresholdLimitsRefresh(sControl* control, sControlRequest* request);
// Rebuilds the choices of the threshold source (35/84).
void UpdateThresholdSourceChoices();
const sSignalSet& ThresholdSourceChoices();
// Re-applies every source's thresholds and the group after a recall or reset.
void ReapplyMeasurementSetup(int32_t force);
// Re-creates the measurement slots from the pending (true) or the active slot table.
void RecreateMeasurementSlots(bool fromPending);

// Clears the screen of analysis for calibration steps: presses (35, 0), sets the measurement
// mode switch (35, 43) to `mode` and switches the display mode, results, mask test, histogram,
// markers and the eight functions off.
void ClearAnalysisSetup(int32_t mode);
// The measurement mode from controls 42 and 43: the choice of 42; 1 when 43 is off and 42 is 0;
// 4 when 43 is on and 42 is 0.
int32_t GetMeasurementMode();

// The jitter function measures a single signal (or there is none): true, with that signal in
// `result` (left as it was when there is no jitter function); false with 0 otherwise.
bool IsSingleJitterSource(int32_t* result);
// Adds the channels that the function record of `kind` measures (channels directly, math
// functions by the channels they are computed from); false when there is no such record, else
// whether the set then holds exactly one signal.
bool CollectFunctionSources(int32_t kind, sSignalSet& set);

// ---- Fleetrun

constexpr const char* kFleetexeArgsDefault = "C:\\scope\\util\\gpib.gpb DVALUE=%d";
constexpr const char* kFileDlgKey = "SOFTWARE\\Corvane\\Lumetrum\\FileDlg";
constexpr const char* kFleetexeArgsValue = "FleetexeArgs";
constexpr const char* kFleetrunDataFile = "C:\\scope\\util\\gpib.gpb";
// Reads the registry value into the text control (creating it with the default) and makes sure
// the data file exists.
void InitFleetrunSettings();
// The notification of the text control 35/100: its text (cut to the control's 260 bytes) as the
// ordinary registry value, without elevated rights. True when it was written.
bool StoreFleetexeArgs();
// The program's argument list: the text with its first "%d" replaced by the value (every other
// "%" kept as it is), split at blanks outside double quotes. No shell ever sees it.
std::vector<std::string> BuildFleetrunArguments(const char* text, int32_t value);
// Starts the program with the argument list built from the text of control 35/100 and the
// value (the program's own name first); never a command line. Null when it cannot be started.
std::shared_ptr<plat::Process> StartFleetrun(std::string_view program, int32_t value);
