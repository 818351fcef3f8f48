// Control group 38, the calibration controls: the diagnostics level of the calibration log, the
// calibrator's output mode and DC level at Aux Out, the start of a user calibration from the
// "Calibration" dialog (6) and from a command (7), the channels a calibration takes ("slot"),
// the curve-fit points, the error details, the calibration memory protection, the log's scroll
// line, and the debug runs of single log entries with their count, output and stop-on-failure.
// The group's owner (the calibration framework) does the work through cCalGroupNeighbours
// (settings/cal_group.h).
//
// The group's setup block is 44 bytes: the eleven whole-number settings of sCalGroupRecord. The
// level is the calibrator's and the service flag the running session's, both outside the setup.
#pragma once
#include <cstdint>

#include "settings/control_db.h"
#include "settings/control_groups.h"

// Control ids of group 38.
constexpr int32_t kCalDiagnostics = 2;
constexpr int32_t kCalOutput = 3;
constexpr int32_t kCalLevel = 4;
// A service flag (0 or 1) outside the setup, without a name of its own: the main calibration's
// first step clears it in internal mode.
constexpr int32_t kCalServiceFlag = 5;
constexpr int32_t kCalStart = 6;
constexpr int32_t kCalCalibrate = 7;
constexpr int32_t kCalSlot = 8;
constexpr int32_t kCalCurveFit = 9;
constexpr int32_t kCalDetails = 11;
constexpr int32_t kCalMemProtect = 12;
constexpr int32_t kCalLine = 13;
constexpr int32_t kCalToLog = 14;
constexpr int32_t kCalCount = 15;
constexpr int32_t kCalIndivResults = 16;
constexpr int32_t kCalStartLog = 17;
constexpr int32_t kCalStopOnFailure = 18;
constexpr int32_t kCalExportDef = 19;

// "output" choices: 0 DC, 9 "150 MHz" ("Demo Clock" on the Velmar and Tolvi families), 12 the
// 10 MHz reference clock (only with the secondary trigger chip).
constexpr int32_t kCalOutputChoices = 13;
constexpr int32_t kCalOutputDc = 0;
constexpr int32_t kCalOutputDemoClock = 9;
constexpr int32_t kCalOutputRefClock = 12;
// "slot" values: 0-3 one channel, 4 all, 5 channels 1 and 2, 6 channels 3 and 4, 7 none.
constexpr int32_t kCalSlotAll = 4, kCalSlotOneTwo = 5, kCalSlotThreeFour = 6, kCalSlotNone = 7;
// The "level" limits (volts).
constexpr double kCalLevelLimit = 2.4;

struct sCalGroupRecord {
  int32_t diagnostics;
  int32_t output;
  int32_t slot;
  int32_t curveFit;
  int32_t details;
  int32_t memProtect;
  int32_t line;
  int32_t calToLog;
  int32_t count;
  int32_t indivResults;
  int32_t stopOnFailure;
};
static_assert(sizeof(sCalGroupRecord) == 44);

// The group's controls over its setup block (null when the block is too small), and its handlers.
const sGroupTag* CalGroupDescriptor(sSettingsBlock block);

// The channels "slot" selects: bit c for channel c.
uint32_t CalSlotChannels(int32_t slot);
// Refreshes the allowed choices and the "curve fit" limits (after a mode change).
void RefreshCalChoices();
// The "Cal To Log" choices again from the owner's log entries.
void RebuildCalLogChoices();
