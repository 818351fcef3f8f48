// The callbacks of the trigger group's controls (notify, apply and pre-apply hooks), bound by the
// group's table.
#pragma once
#include <cstdint>

// Only pointers to controls and requests pass through these declarations, so naming the two
// structs is enough here. A source file that reads their fields needs the full definitions.
struct sControl;
struct sControlRequest;

namespace trig_cb {

// Notifies.
void Sweep(sControl* c, uint32_t flags);
// Although its name begins with Apply, this is a notify: it takes flags and returns nothing,
// whereas the apply overrides take a request and return a 16-bit result.
void ApplyTimeout(sControl* c, uint32_t flags);
void Mode(sControl* c, uint32_t flags);
void HoldoffKind(sControl* c, uint32_t flags);
void HoldoffTime(sControl* c, uint32_t flags);
void HoldoffEvents(sControl* c, uint32_t flags);
void Sensitivity(sControl* c, uint32_t flags);
void EdgeGlitchSource(sControl* c, uint32_t flags);
void GlitchPolarity(sControl* c, uint32_t flags);
void Width(sControl* c, uint32_t flags);
// With no return value, a notify can't report a refusal or an error to its caller through the call
// itself.
void Apply(sControl* c, uint32_t flags);
void Coupling(sControl* c, uint32_t flags);
void ExtSlope(sControl* c, uint32_t flags);
void ExtLevel(sControl* c, uint32_t flags);
void AdvSelect(sControl* c, uint32_t flags);
void AdvMode(sControl* c, uint32_t flags);
void SerialBitTime(sControl* c, uint32_t flags);
void ClockSource(sControl* c, uint32_t flags);
// The functions whose names start with Key are separate from Mode, Sweep, Coupling and the like.
// Their signatures are identical, so the compiler won't object if a table entry names one in place
// of the other.
void KeyMode(sControl* c, uint32_t flags);
void KeySource(sControl* c, uint32_t flags);
void KeySweep(sControl* c, uint32_t flags);
void KeySlope(sControl* c, uint32_t flags);
void KeyCoupling(sControl* c, uint32_t flags);
void KeySensitivity(sControl* c, uint32_t flags);
void KeyLevels(sControl* c, uint32_t flags);
void KnobLevel(sControl* c, uint32_t flags);

// Pattern editor.
void SetWholePattern(sControl* c, uint32_t flags);
void PatternValue(sControl* c, uint32_t flags);
void PatternUpdate(sControl* c, uint32_t flags);
void PatternHex(sControl* c, uint32_t flags);
void PatternWrite(sControl* c, uint32_t flags);

// Advanced sub-modes.
void PatternQual(sControl* c, uint32_t flags);
void PatternTime(sControl* c, uint32_t flags);
// Differs from PatternTime by its ending alone and has the same signature, so a mix-up in the
// table would still build.
void PatternTimeout(sControl* c, uint32_t flags);
void StateLogic(sControl* c, uint32_t flags);
void DelayBy(sControl* c, uint32_t flags);
void DelayTime(sControl* c, uint32_t flags);
void DelayEvents(sControl* c, uint32_t flags);
void DelaySource(sControl* c, uint32_t flags);
void DelayApply(sControl* c, uint32_t flags);
void ViolType(sControl* c, uint32_t flags);
void ViolSource(sControl* c, uint32_t flags);
// A separate function from ClockSource, with the same signature; the pre-apply hooks have a
// matching pair of names.
void ClockSourceSH(sControl* c, uint32_t flags);
void ClockSlopeSH(sControl* c, uint32_t flags);
void SetupHoldMode(sControl* c, uint32_t flags);
void SetupTime(sControl* c, uint32_t flags);
void HoldTime(sControl* c, uint32_t flags);
void TransitionQual(sControl* c, uint32_t flags);
void TransitionEdge(sControl* c, uint32_t flags);
void WidthQual(sControl* c, uint32_t flags);
void WidthPolarity(sControl* c, uint32_t flags);
void RuntPolarity(sControl* c, uint32_t flags);
void RuntTimeQual(sControl* c, uint32_t flags);
void TvSource(sControl* c, uint32_t flags);
void TvStandard(sControl* c, uint32_t flags);
void TvApply(sControl* c, uint32_t flags);
// This one, TvApply and DelayApply are notifies despite their endings. SourceApply differs in both
// its second parameter and its return type, so the two kinds can't share a function pointer type.
void TvSourceApply(sControl* c, uint32_t flags);
void TvEdgeNumber(sControl* c, uint32_t flags);
void TvUserTime(sControl* c, uint32_t flags);
void SerialSource(sControl* c, uint32_t flags);
void SerialPolarity(sControl* c, uint32_t flags);
void SerialRecord(sControl* c, uint32_t flags);

// Apply overrides.
uint16_t SourceApply(sControl* c, sControlRequest* r);
// The 16-bit result goes back to whoever applies the request, so a new override must return a
// value on every path.
uint16_t HoldoffApply(sControl* c, sControlRequest* r);
uint16_t WidthApply(sControl* c, sControlRequest* r);
uint16_t RangeMinApply(sControl* c, sControlRequest* r);
uint16_t RangeMaxApply(sControl* c, sControlRequest* r);
uint16_t SetupHoldApply(sControl* c, sControlRequest* r);
uint16_t PatternApply(sControl* c, sControlRequest* r);
uint16_t PatternTextApply(sControl* c, sControlRequest* r);
uint16_t TvUserMinApply(sControl* c, sControlRequest* r);
uint16_t TvUserMaxApply(sControl* c, sControlRequest* r);

// Pre-apply hooks.
void AllowedSweep(sControl* c, sControlRequest* r);
// A hook takes the same arguments as an apply override but returns nothing, so whatever it decides
// has to leave through the objects passed in or through other state.
void AllowedMode(sControl* c, sControlRequest* r);
void AllowedSensitivity(sControl* c, sControlRequest* r);
void AllowedEdgeSource(sControl* c, sControlRequest* r);
void AllowedViolSource(sControl* c, sControlRequest* r);
void AllowedPattern(sControl* c, sControlRequest* r);
void AllowedClockSource(sControl* c, sControlRequest* r);
void AllowedViolType(sControl* c, sControlRequest* r);
void AllowedClockSourceSH(sControl* c, sControlRequest* r);
void AllowedRuntTimeQual(sControl* c, sControlRequest* r);
void AllowedKnobLevel(sControl* c, sControlRequest* r);
void AllowedAdvMode(sControl* c, sControlRequest* r);
void AllowedAdvSelect(sControl* c, sControlRequest* r);
// The hooks named for limits share the signature of those named Allowed, so the compiler can't
// tell them apart either.
void WidthLimits(sControl* c, sControlRequest* r);
void PatternTimeLimits(sControl* c, sControlRequest* r);
void DelayTimeLimits(sControl* c, sControlRequest* r);
void SetupHoldLimits(sControl* c, sControlRequest* r);
void TvLineLimits(sControl* c, sControlRequest* r);
void SerialCountLimits(sControl* c, sControlRequest* r);

}  // namespace trig_cb
