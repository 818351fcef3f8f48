// Reading controls: typed getters, limits, defaults, the names of multiple-choice entries, the
// text of a value with its units, and the one query routine that answers binary and text queries
// (remote handlers, typed getters). A value its control declares unavailable reads as
// kUnavailableValue / kUnavailableText everywhere.
//
// Text is always written into a buffer of a given size and always terminated.
#pragma once
#include <cstddef>
#include <cstdint>

#include "settings/control.h"

// Tells the open dialogs that the control changed (through the installed dialog broadcast).
void NotifyControlChanged(sControl* control);

// ---- Continuous values

// The current value as a double (floats widened, integers as signed, unsigned as unsigned).
// False (out untouched) for a control that is not Continuous or has no value.
bool GetContinuousAsDouble(const sControl* control, double* out);
// min, max, resolution as doubles; three zeros for other kinds or without limits.
void GetContinuousLimits(const sControl* control, double out[3]);
// The limits as doubles (0 for a null control or one without limits).
double GetContinuousMax(const sControl* control);
double GetContinuousMin(const sControl* control);
uint16_t SetControlToMax(sControl* control);
uint16_t SetControlToMin(sControl* control);
// The default: Continuous as a double, OneofN the entry value (0 when absent).
double GetDefaultValue(const sControl* control);
uint16_t SetControlToDefault(sControl* control);
bool IsControlAdjustable(const sControl* control);

// ---- Multiple-choice values and names

int32_t FindOneOfNEntry(const sOneOfNEntry* entries, int32_t value, int32_t count);
// The current entry value (0 for other kinds).
int32_t GetOneOfNValue(const sControl* control);
// The name (or, with alternate 1, the alternate name when there is one) of the current entry,
// copied into the buffer and returned; null (buffer untouched) when the control is not OneofN or
// the current value is not in its list.
const char* GetOneOfNText(const sControl* control, char* buffer, size_t size, int32_t alternate);
// The name of the entry with that value, or "".
const char* GetOneOfNNameOf(const sControl* control, char* buffer, size_t size, int32_t value);
bool HasAlternateName(const sControl* control);
// The current entry's flags word (0 when not found); for the screen, its picture id.
uint16_t GetOneOfNFlags(const sControl* control);
uint16_t GetOneOfNPictureId(const sControl* control);
// Sorts whole entries by name, case-insensitively, in place; unnamed entries keep their places.
void SortOneOfNEntriesByName(sOneOfNEntry* entries, int32_t count);

// ---- Text values

char* GetTextBuffer(const sControl* control);
const char* GetTextDefault(const sControl* control);

// ---- Formatting

// The engineering text of a value of the control (max digits > 0 limits the digits); returns
// the end of the text in the buffer.
char* FormatContinuous(const sControl* control, double value, char* buffer, size_t size,
                       uint32_t formatFlags, int32_t maxDigits);
char* FormatContinuousValue(const sControl* control, char* buffer, size_t size,
                            uint32_t formatFlags, int32_t maxDigits);
// Appends the control's unit text (and "/" with value flag 0x004) to the terminated text.
void AppendUnits(const sControl* control, char* text, size_t size);
// The value as text: Continuous engineering text, OneofN the entry name, text the buffer;
// "9.99999E+37" when the control says the value is unavailable. Null for Momentary controls (and
// for a OneofN value outside its list).
char* FormatControlValue(const sControl* control, char* buffer, size_t size, uint32_t formatFlags,
                         int32_t alternate);

// ---- Query

// Binary query (query flag 0x8000): the value goes into request->value (Continuous as a double,
// OneofN the entry value; text is copied into `buffer`). Text query: the text is written into
// `buffer` (of `size` bytes, always terminated) and `*end` is set to its end. Returns the
// availability answer of the apply function (0 available; kResultNoControl for a null control).
uint16_t QueryControl(sControl* control, sControlRequest* request, char* buffer = nullptr,
                      size_t size = 0, char** end = nullptr);
// With query flag kQueryEnumHook a multiple-choice reply word is folded by the remote interface
// (cSettingsNeighbours::FoldEnumReply, settings/neighbours.h).

// Typed getters: 0 (or kUnavailableValue for the double) when the control does not exist.
int32_t GetControlInt(int32_t group, int32_t id);
int32_t GetControlRounded(int32_t group, int32_t id);
double GetControlDouble(int32_t group, int32_t id);
