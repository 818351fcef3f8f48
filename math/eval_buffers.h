// What the math evaluators share: the function signal's buffers (validate and release routines
// of the kind table), the merging of the sources' flags, the fetch of a source's window, the
// fills, the leading source of an N-source definition and the range of per-edge results.
//
// Buffers by data type: 2 the primary 16-bit record (the main record aliases it), 5 a second
// 16-bit buffer, 3 a 32-bit buffer. A new buffer makes the function stale (data count 0).
#pragma once
#include <cstdint>

struct sDerivedDef;
class cScopeSignal;

constexpr int32_t kPrimaryBuffer = 2;
constexpr int32_t kSecondBuffer = 5;
constexpr int32_t kWideBuffer = 3;

// Points of a source: its whole record (record true) or its main window's computation range.
int32_t SourcePointCount(int32_t signal, bool record);
// The largest source point count of the definition (at least 1) plus 2.
int32_t FunctionBufferLength(const sDerivedDef& d, bool record);
// Sizes buffer `type` of the function to `length` points (-1: FunctionBufferLength).
bool SizeFunctionBuffer(int32_t length, sDerivedDef& d, int32_t type);
void ReleaseFunctionBufferType(sDerivedDef& d, int32_t type);

// The usable part of a source's window in its current context.
struct sSourceWindow {
  int32_t status = 2;
  int32_t first = 0;
  int32_t last = -1;
  bool Usable() const { return status <= 1 && first <= last; }
  int32_t Count() const { return last - first + 1; }
};
sSourceWindow SourceWindow(const cScopeSignal& s);

// The function's flag word from sources a and b (one-source routines pass the source twice).
void MergeSignalFlags(const sDerivedDef& d, cScopeSignal& f, const cScopeSignal& a,
                      const cScopeSignal& b, bool copy);
// The 16-bit samples first..last of s (null when they cannot be had); the fetch's derivation
// record goes to f.
const int16_t* FetchSourceWindow(cScopeSignal& s, cScopeSignal& f, int32_t first, int32_t last);
// The function's primary record for n points (null when it cannot be had); the main record
// aliases it.
int16_t* FunctionRecord(cScopeSignal& f, int32_t n);
// Holes into buffer 2, zeros into buffers 5 and 3, for n points (at most the deepest record).
void FillFunctionBuffers(cScopeSignal& f, int32_t n);
// One code over the function's record (0 .. last index).
void FillMainBuffer(cScopeSignal& f, int16_t code);

// The leading source of an N-source definition: the highest id of acquisition class 0 or 1, else
// the first source; -1 without sources.
int32_t LeadingSource(const sDerivedDef& d);
// Largest and smallest per-edge value whose status is below 4; false when none qualifies.
bool EdgeResultRange(const float* values, const uint8_t* status, int32_t count, double* largest,
                     double* smallest);
// The fractional code of value y in the signal's current scale.
double YToRaw(const cScopeSignal& s, double y);

// The function's valid-record count raised by one (it stays at the largest integer).
void RaiseValidCount(cScopeSignal& f);
// The effective-sample count of a function of `points` points made from source s.
int32_t ScaledSampleCount(const cScopeSignal& s, int32_t points);
