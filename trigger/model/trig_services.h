// Trigger services for the other subsystems: they read and write the trigger controls (every
// write runs the control's apply and notify as a user change would), and never program the
// trigger driver themselves.
#pragma once
#include <cstdint>

// A plain edge trigger on one source: sweep, sensitivity, holdoff (its default), edge mode and
// the source, then the slope and level of the source where it has them (none for 37; the digital
// slope and no level for a digital channel). Missing controls are skipped.
void SetEdgeTrigger(int32_t source, int32_t slope, float level, int32_t sweep, int32_t sensitivity);
// The first (first != 0) or second trigger level of a channel, or the external level (36).
void SetTriggerLevelControl(int32_t source, float level, int32_t first);
// The source is the violation source of a two-level violation trigger.
bool UsesDualTrigLevels(int32_t source);
// The source the current trigger uses (-1 none).
int32_t GetCurrentTrigSource();
bool IsAdvancedTrigMode(int32_t subMode);
// Edge mode on a channel with AC or LF-reject coupling.
bool IsTrigEdgeAcCoupled();
// The extra argument of the driver's SetMode for the current mode.
int32_t GetTrigSubType();
// The hysteresis mode the driver receives for a source.
int32_t GetTrigHysteresis(int32_t source);
// Level indexes (0-14) of the readouts: the role (0 first level, 2 second, 1 violation
// threshold) and the source.
int32_t GetLevelIndexRole(int32_t index);
int32_t GetLevelIndexSource(int32_t index);
// The source and role of a level knob index (the reverse of GetLevelIndexSource/Role).
int32_t GetLevelIndex(int32_t source, int32_t role);
void SetTrigSerialEnable(int32_t value);
// The sample rate of the serial trigger: the first rate of the current rate table above 200
// samples per bit (0 without a bit time or a table).
float GetSerialSampleRate();

// Hides the diagnostic text panel (the self-test dialog's).
void HideDiagTextPanel();

// The serial trigger's fields of the acquisition control record, from the serial controls.
void UpdateSerialTrigRecord();
// The serial trigger steps through its symbols one bit period apart: the period, the symbol the
// trigger lies after (1-based) and the symbol count. False outside the serial sub-mode.
bool SerialTriggerSteps(double* step, int32_t* index, int32_t* count);
// Makes the serial pattern hold the symbol pair (or symbol) the trigger position is found by: 1
// when a symbol had to change, else 0.
int32_t NormaliseSerialPattern();
// The serial pattern made valid for its kind: 137 (and message 137 shown) when a symbol had to
// change, else 0. The record is rewritten either way.
int32_t CheckSerialPattern();
