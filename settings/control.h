// Controls: every instrument setting is a typed record of the control database, addressed by
// (group, id). This header holds the records every settings owner declares and every reader
// uses: the control record, the kind-specific value records, the multiple-choice entries, the
// change request, and the numbers that go with them (kinds, control flags, request flags, result
// codes, group numbers).
//
// The records live in memory only (setup files copy the owners' blocks of current values, never
// these records), so they hold native pointers. Owners declare them as static data.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/signal_set.h"

struct sUnits;
struct sControl;
struct sControlRequest;

// Kinds of control.
constexpr int32_t kControlContinuous = 0;
constexpr int32_t kControlMomentary = 1;
constexpr int32_t kControlOneOfN = 2;
constexpr int32_t kControlText = 3;

// Control flags (low byte of sControl::flags).
constexpr uint32_t kCtlDeferred = 0x01;     // a new value waits in the shadow for the update pass
constexpr uint32_t kCtlSkip = 0x02;         // group-wide marking and default resets pass it over
constexpr uint32_t kCtlQueryApply = 0x04;   // ask the apply function whether the value is available
constexpr uint32_t kCtlPreValidate = 0x08;  // run the validate callback before every apply
constexpr uint32_t kCtlPreference = 0x10;   // a user preference: survives a plain default setup
constexpr uint32_t kCtlSilent = 0x20;       // no out-of-range or bad-entry messages

// Request flags (sControlRequest::flags).
constexpr uint16_t kReqStep = 0x0001;         // value is a signed click count
constexpr uint16_t kReqUseStored = 0x0002;    // take the shadow (else current) value
constexpr uint16_t kReqForce = 0x0004;        // store and notify even when unchanged
constexpr uint16_t kReqQuiet = 0x0008;        // no limit or bad-entry messages (27 for 25/26/28/29)
constexpr uint16_t kReqKnob = 0x0010;         // accelerate by knob speed, stop at snap values
constexpr uint16_t kReqSourceCheck = 0x0020;  // a source choice that falls back reports a conflict
constexpr uint16_t kReqQuery = 0x0080;        // the apply function is asked for availability
constexpr uint16_t kReqSkipNotify = 0x0100;   // skip the notify once (the flag is then cleared)
constexpr uint16_t kReqRefresh = 0x0200;      // tell the dialogs even when unchanged
constexpr uint16_t kReqAltStep = 0x0400;      // the alternate step table
constexpr uint16_t kReqKnobStart = 0x0800;    // restart the knob acceleration (with kReqKnob)
constexpr uint16_t kReqNoMessage = 0x1000;    // no user message for any result

// Query flags (sControlRequest::queryFlags); the low byte holds format flags.
constexpr uint16_t kQueryBinary = 0x8000;
constexpr uint16_t kQueryEnumHook = 0x4000;

// Result codes of a change request. Codes that describe a problem are numbered user messages.
constexpr uint16_t kResultChanged = 0;
constexpr uint16_t kResultUnchanged = 1;
constexpr uint16_t kResultDeferred = 2;
constexpr uint16_t kResultAtMax = 3;        // already at the maximum (shown as message 24)
constexpr uint16_t kResultAtMin = 4;        // already at the minimum (shown as 22); no source
constexpr uint16_t kResultNotAvailable = 5; // the chosen source signal is not available
constexpr uint16_t kResultSetToMin = 22;
constexpr uint16_t kResultSetToMax = 24;
constexpr uint16_t kResultNotValid = 25;     // not among the choices, not modified
constexpr uint16_t kResultSetToDefault = 26; // not allowed, set to its default
constexpr uint16_t kResultQuietRefused = 27; // 25, 26, 28 or 29 without a message
constexpr uint16_t kResultBadChar = 28;
constexpr uint16_t kResultTooLong = 29;
constexpr uint16_t kResultConflict = 137;    // "Settings Conflict."
// Not a message: the addressed control does not exist (or the control pointer was null).
constexpr uint16_t kResultNoControl = 0xFFFF;

// Unavailable values read as kUnavailableValue / kUnavailableText (core/number_format.h).

// Control groups.
constexpr int32_t kControlGroupCount = 44;
constexpr int32_t kGroupDisplayConfig = 1;
constexpr int32_t kGroupAcquisition = 2;
constexpr int32_t kGroupTrigger = 3;
constexpr int32_t kGroupTimebase = 4;
constexpr int32_t kGroupFirstProbe = 5;    // 5-8
constexpr int32_t kGroupFirstChannel = 9;  // 9-12
constexpr int32_t kGroupDigital = 13;
constexpr int32_t kGroupFirstPod = 14;  // 14-17
constexpr int32_t kGroupPreferences = 18;
constexpr int32_t kGroupStandAlone = 19;
constexpr int32_t kGroupMarkers = 20;
constexpr int32_t kGroupHistogram = 21;
constexpr int32_t kGroupResults = 22;
constexpr int32_t kGroupMaskTest = 23;
constexpr int32_t kGroupDisplay = 24;
constexpr int32_t kGroupFiles = 25;
constexpr int32_t kGroupFirstFunction = 26;  // 26-33
constexpr int32_t kGroupSerialData = 34;
constexpr int32_t kGroupMeasureSetup = 35;
constexpr int32_t kGroupAcqCycle = 36;
constexpr int32_t kGroupUtilities = 37;
constexpr int32_t kGroupCalibration = 38;
constexpr int32_t kGroupSelfTest = 39;
constexpr int32_t kGroupBoardService = 40;
constexpr int32_t kGroupMemCtlDebug = 41;
constexpr int32_t kGroupRunActions = 43;
// The run actions that rebuild the acquisition ring from the settings and that send its records
// whose channels changed back to their first trigger.
constexpr int32_t kRunActionConstructRing = 10;
constexpr int32_t kRunActionMarkRing = 11;

constexpr int32_t ChannelGroup(int32_t n) { return n + 9; }
constexpr int32_t ProbeGroup(int32_t n) { return n + 5; }
constexpr int32_t PodGroup(int32_t n) { return n + 14; }
constexpr int32_t FunctionGroup(int32_t n) { return n + 26; }

// Callbacks.
using ControlNotifyFn = void (*)(sControl* control, uint32_t requestFlags);
using ControlApplyFn = uint16_t (*)(sControl* control, sControlRequest* request);
using ControlValidateFn = void (*)(sControl* control, sControlRequest* request);

// Limits of Continuous controls, by number subtype.
struct sLimitsDouble {
  double min, max, resolution, stepA, stepB;
};
struct sLimitsFloat {
  float min, max, resolution, stepA, stepB;
};
struct sLimitsInt {
  int32_t min, max, resolution, step;
};
struct sLimitsUInt {
  uint32_t min, max, resolution, step;
};

// Number subtypes of Continuous controls.
constexpr int32_t kSubtypeDouble = 0;
constexpr int32_t kSubtypeFloat = 1;
constexpr int32_t kSubtypeUInt = 2;
constexpr int32_t kSubtypeInt = 3;

// Value flags of Continuous controls.
constexpr uint32_t kValInvertSteps = 0x001;
constexpr uint32_t kValUnitOption = 0x002;  // the unit text writes dBm as dB
constexpr uint32_t kValAppendSlash = 0x004;
constexpr uint32_t kValAccelOffsetSpan = 0x020;
constexpr uint32_t kValAccelFixed = 0x100;
constexpr uint32_t kValNoKnobAccel = 0x200;
constexpr uint32_t kValPlusMinus = 0x400;

// The end marker of a snap list, in the control's number type.
constexpr double kSnapListEnd = 123456.0;

struct sContinuousValue {
  int32_t subtype;       // kSubtype...
  int32_t stepMode;      // 0..8
  int32_t digits;        // significant digits for rounding and display
  uint32_t valueFlags;   // kVal...
  const sUnits* units;   // may be null
  void* limits;          // sLimitsDouble / sLimitsFloat / sLimitsInt / sLimitsUInt by subtype
  ControlValidateFn validate;
  void* current;              // 8 bytes (double) or 4 bytes
  const void* defaultValue;   // may be null
  void* shadow;               // may be null
  const void* snapList;       // ended by kSnapListEnd; may be null
  sControl* reference;        // names the signal whose scale drives knob acceleration
};

// One choice of a multiple-choice control. The 16-bit word and the 16-bit flags are read by the
// screen's custom controls as the entry's colours and picture: word low byte = text colour
// index, high byte = background colour index (0 = none); flags = picture id (0 = none).
struct sOneOfNEntry {
  int32_t value;  // -1 is the "none" entry where a list offers one
  uint16_t word;
  uint16_t flags;
  const char* const* name;     // may be null
  const char* const* altName;  // remote keyword; may be null

  uint8_t TextColour() const { return static_cast<uint8_t>(word & 0xFF); }
  uint8_t BackColour() const { return static_cast<uint8_t>(word >> 8); }
  uint16_t PictureId() const { return flags; }
};

// Presentation word of a multiple-choice value: choices that are not allowed stay listed (and
// the n-th choice counts every entry).
constexpr int32_t kOneOfNShowAll = 2;

struct sOneOfNValue {
  int32_t count;
  int32_t style;  // 0 or kOneOfNShowAll
  int32_t spare;
  int32_t* current;
  const int32_t* defaultValue;  // may be null
  sOneOfNEntry* entries;
  sSignalSet* allowed;  // entry values allowed now; null allows all
  ControlValidateFn validate;
  int32_t* shadow;  // may be null
};

struct sTextValue {
  int32_t maxLength;  // bytes including the terminator
  uint32_t charSet;
  char* buffer;
  const char* defaultText;  // may be null
  char* shadow;             // may be null
};

// The value record of a control; which member is meant follows the control's kind.
struct sControlValue {
  union {
    sContinuousValue continuous;
    sOneOfNValue oneofn;
    sTextValue text;
  };
  constexpr sControlValue(const sContinuousValue& v) : continuous(v) {}
  constexpr sControlValue(const sOneOfNValue& v) : oneofn(v) {}
  constexpr sControlValue(const sTextValue& v) : text(v) {}
};

struct sControl {
  int32_t kind;
  uint32_t flags;  // kCtl...
  int32_t group;
  int32_t id;
  const char* const* name;  // may be null
  sControlValue* value;     // null for most Momentary controls
  ControlNotifyFn notify;   // after a successful change; may be null
  ControlApplyFn apply;     // replaces the kind's store and answers availability queries
  int32_t spare;
  sControl* const* linked;  // null-terminated; re-validated after a change; may be null
};

// The value of a request: 8 bytes read by the control's kind.
union sRequestValue {
  double d;
  float f;
  int32_t i;
  uint32_t u;
  const char* text;
  char* cursor;
  uint64_t bits;
};
static_assert(sizeof(sRequestValue) == 8);

struct sControlRequest {
  sRequestValue value;
  uint16_t flags;
  uint16_t queryFlags;
  // Knob step requests only (kReqKnob): the knob speed in counts and the "knob started" word.
  int32_t knobSpeed;
  int32_t knobStarted;
};

// Kind tests (false for a null control).
inline bool IsOneOfN(const sControl* c) { return c && c->kind == kControlOneOfN; }
inline bool IsText(const sControl* c) { return c && c->kind == kControlText; }
inline bool IsMomentary(const sControl* c) { return c && c->kind == kControlMomentary; }
inline bool IsContinuous(const sControl* c) { return c && c->kind == kControlContinuous; }
inline bool IsContinuousSubtype(const sControl* c, int32_t s) {
  return IsContinuous(c) && c->value && c->value->continuous.subtype == s;
}
inline bool IsContinuousDouble(const sControl* c) { return IsContinuousSubtype(c, kSubtypeDouble); }
inline bool IsContinuousFloat(const sControl* c) { return IsContinuousSubtype(c, kSubtypeFloat); }
inline bool IsContinuousUInt(const sControl* c) { return IsContinuousSubtype(c, kSubtypeUInt); }
inline bool IsContinuousInt(const sControl* c) { return IsContinuousSubtype(c, kSubtypeInt); }
inline bool IsDigitalGroupControl(const sControl* c) { return c && c->group >= 13 && c->group <= 17; }

// A double cell of a Continuous control may sit on a 4-byte boundary (records that keep the
// setup image's packed layout): it is read and written through a copy.
inline double LoadDoubleCell(const void* cell) {
  double v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}
inline void StoreDoubleCell(void* cell, double v) { std::memcpy(cell, &v, sizeof v); }
