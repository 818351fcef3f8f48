// Change requests: a setting is changed by handing its control a request (a value and request
// flags). SetControl dispatches it to the apply routine of the control's kind, which steps,
// checks limits, choices or characters, stores the value or defers it into the shadow, reports
// the outcome as a result code (a numbered user message where it names a problem), notifies the
// owner and marks the linked controls for re-validation.
#pragma once
#include <cstdint>

#include "settings/control.h"

// The only generic way to change a setting. kResultNoControl for a null control; requests to
// the digital groups 13-17 on a model without digital channels change nothing and return
// kResultConflict (no message is shown).
uint16_t SetControl(sControl* control, sControlRequest* request);
// How many times SetControl has run (any thread, any result): work that leaves it as it found it
// has set no control.
uint64_t ControlSetCount();

// Apply routines by kind; refresh 1 tells the open dialogs about a successful change.
uint16_t ApplyContinuous(sControl* control, sControlRequest* request, int32_t refresh);
uint16_t ApplyMomentary(sControl* control, sControlRequest* request, int32_t refresh);
uint16_t ApplyOneOfN(sControl* control, sControlRequest* request, int32_t refresh);
uint16_t ApplyText(sControl* control, sControlRequest* request, int32_t refresh);

// The default stores (used when a control has no apply function, and by apply functions that
// add behaviour).
uint16_t ApplyContinuousBySubtype(sControl* control, sControlRequest* request);
uint16_t ApplyContinuousDouble(sControl* control, sControlRequest* request);
uint16_t ApplyContinuousFloat(sControl* control, sControlRequest* request);
uint16_t ApplyContinuousUInt(sControl* control, sControlRequest* request);
uint16_t ApplyContinuousInt(sControl* control, sControlRequest* request);
uint16_t StoreOneOfNValue(sControl* control, sControlRequest* request);
uint16_t StoreTextValue(sControl* control, sControlRequest* request);
// Whether a text record of this character set takes `c` (its upper-case form is in the set).
bool IsTextSetChar(uint32_t charSet, char c);

// Apply function of the multiple-choice controls that select a signal as a source.
uint16_t ApplySourceChoice(sControl* control, sControlRequest* request);
// It tests the installed-channels and ever-installed sets (signals/constant_sets.h) and the
// category the signal's id gives (core/signal_categories.h).

// Notify: with kReqSkipNotify clears that flag and does nothing else; otherwise the notify
// callback and re-validation marks on the linked list.
void RunControlNotify(sControl* control, sControlRequest* request);
// Runs the value record's validate callback (Continuous and OneofN).
void PreNotifyControl(sControl* control, sControlRequest* request);
// Shows the message of a result other than 0, 1, 2, 22 and 24 unless the request asks for none.
void ReportApplyResult(uint16_t result, const sControlRequest* request);

// Typed setters: a request with the given flags through SetControl. kResultNoControl when the
// control does not exist.
uint16_t SetControlValueById(int32_t group, int32_t id, int32_t value, uint16_t flags = 0);
uint16_t SetControlIntById(int32_t group, int32_t id, int32_t value, uint16_t flags = 0);
uint16_t SetControlDoubleById(int32_t group, int32_t id, double value, uint16_t flags = 0);
uint16_t SetControlPointerById(int32_t group, int32_t id, const char* pointer,
                               uint16_t flags = 0);
uint16_t PressControlById(int32_t group, int32_t id, uint16_t flags = 0);
// Without dialog refresh.
uint16_t SetContinuousWordById(int32_t group, int32_t id, int32_t word);
uint16_t SetContinuousDoubleById(int32_t group, int32_t id, double value);
uint16_t SetOneOfNById(int32_t group, int32_t id, int32_t value);

// Applies the value at `value` read by the control's kind (Continuous 8 bytes for doubles and 4
// otherwise, OneofN a 32-bit entry, text a text pointer, Momentary nothing) with the flags of the
// shared change request. A null value presses / applies without a value. kResultNoControl for a
// null control.
uint16_t SetControlValue(const void* value, sControl* control);
// The shared change request: zeroed at start-up, used for every Momentary front-panel action;
// the remote session sets its flags to kReqSourceCheck.
extern sControlRequest g_SharedChangeRequest;

// Value helpers.
double GetContinuousResolution(const sControl* control);
double GetStepA(const sControl* control);
double GetStepB(const sControl* control);
float RoundToControlResolution(int32_t group, int32_t id, float value);

// Knob acceleration thresholds (counts), copied here by the notify callbacks of the user
// preference controls (18, 12) and (18, 13); 0 and 2000 until they have run.
void SetKnobSpeedThresholds(int32_t low, int32_t high);
// The acceleration ramp as the preferences (18, 12) "Start Time" and (18, 13) "Stop Time" set
// it: a new start time also puts the factor below it back to 1.0.
void SetKnobRampStart(float time);
void SetKnobRampStop(float time);
double KnobRampStartFactor();
void SetKnobRampStartFactor(double factor);
// The divisor of the acceleration span: preference control (18, 14), default 50.
void SetKnobSpanDivisor(double divisor);
// The acceleration factor of a knob step of `stepSize`. The span it divides is the one of the
// reference control's quantity (value flags 0x10-0x80) when the settings' neighbours give one
// (settings/neighbours.h), else the control's own span.
int32_t KnobAccelerationFactor(sControl* control, sControlRequest* request, double stepSize);

// The digit limit shared by stepping and formatting.
constexpr int32_t kDigitLimit = 16;
