/*
 * Works out, step by step, how a fetch is served: PointCount turns a request into a number of
 * points, BytesForPoints turns points into bytes, and ChooseRecord picks a record from those bytes
 * and the mode that ToFetchMode gives. These steps depend on their arguments alone. Only the last
 * two functions touch the shared settings, whose fields are atomics.
 */
#include "signals/buffer_mgr.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kMinGrowableElements = 50000;
}  // namespace

int32_t ToFetchMode(int32_t count) {
  switch (count) {
    case kCountSpecialB: return 3;
    case kCountSpecialA: return 2;
    case kCountAllPoints: return 1;
    default: return 0;
  }
}

int32_t BytesForPoints(int32_t n, int32_t type, int32_t elementSize, int32_t maxFunctionDepth) {
  if (n <= 0) return 0;
  int64_t bytes = 0;
  const int64_t p = n;
  switch (type) {
    case 0: bytes = 4 * (p + 2); break;
    case 1: bytes = 2 * (p + 2); break;
    case 3: case 5: case 8: case 10: bytes = 2 * p; break;
    case 4: case 6: case 9: bytes = 4 * p; break;
    case 7: bytes = 8 * p; break;
    case 11: case 12: bytes = p * std::max(elementSize, 0); break;
    default: return 0;
  }
  // A negative depth counts as 0. With a depth of 1000, 1000 points of type 7 need 8000 bytes but
  // are limited to 2000.
  const int64_t limit = 2 * static_cast<int64_t>(std::max(maxFunctionDepth, 0));
  return static_cast<int32_t>(std::min({bytes, limit, static_cast<int64_t>(INT32_MAX)}));
}

int32_t PointCount(int32_t first, int32_t last, int32_t count, const sPointCountInputs& in) {
  const int32_t range = last >= first ? static_cast<int32_t>(std::min<int64_t>(int64_t{last} - first + 1, INT32_MAX)) : 0;
  if (in.allPoints) return range;
  // Counts of 0 or more, and those below -5, pass through unclipped by the range; -1, -3, -4 and
  // -5 go on to the reduction.
  if (count >= 0 || count < kCountSpecialB) return count;
  if (count == kCountAllPoints) return range;
  // Reduced: one output point per 399 samples of what is shown (the span or the record, the
  // smaller), never fewer than the output length.
  const double shown = in.interval > 0.0 ? in.span / in.interval : 0.0;
  const double stored = static_cast<double>(in.storedLastIndex) + 1.0;
  double v = std::min(shown, stored) / kSamplesPerOutputPoint;
  if (count == kCountReducedScaled) v *= in.lengthMultiplier;
  int32_t n = !(v <= 2147483647.0) ? INT32_MAX : static_cast<int32_t>(v);  // NaN counts as too many
  n = std::max(n, in.outputLength);
  // Applied last, so the roll limit wins over the output length: 4001 points become 2001.
  if (in.rollDisplay) n = std::min(n, kRollOutputLimit);
  return n;
}

int32_t ChooseRecord(int32_t bytes, int32_t fetchMode, int32_t type, const sRecordSizes& sizes) {
  if (fetchMode == 2 || fetchMode == 3) {
    if (type == 3 || type == 4) return fetchMode == 2 ? kRecordSideB : kRecordSideA;
    return kRecordDisplay;
  }
  if (type == 0) return kRecordPeakDetect;
  if (type == 1 || type == 3 || type == 4) return bytes <= sizes.displayBufferSize ? kRecordDisplay : kRecordCommon;
  return bytes <= sizes.largeCapacity ? kRecordLarge : kRecordCommon;
}

int32_t NextTypedCapacity(int32_t capacity, int32_t count, int32_t maxFunctionDepth) {
  if (count <= 0) return 0;
  int64_t next = capacity;
  if (count > capacity)
    next = 2 * static_cast<int64_t>(count);
  else if (count < capacity / 4)
    next = capacity / 2;
  // The depth limit follows this floor and wins over it. Capacity 400000 with 60000 elements
  // halves to 200000; 10000 elements in an empty record double to 20000 and are raised to 50000.
  next = std::max<int64_t>(next, kMinGrowableElements);
  next = std::min<int64_t>(next, maxFunctionDepth);
  return static_cast<int32_t>(std::max<int64_t>(next, 0));
}

sBufferMgrSettings g_BufferMgrSettings;

int32_t GetDefaultRecordLength() {
  // Read once, so the value tested is the value returned even if the setting changes meanwhile.
  const int32_t n = g_BufferMgrSettings.recordLength.load();
  return n > 0 ? n : kDefaultOutputLength;
}

void EnableSimulatedData() { g_BufferMgrSettings.simulatedData = 1; }
