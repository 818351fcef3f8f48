// The rules a signal's buffer manager decides its fetches by: how many points a request resolves
// to, how many bytes they take, which of its cached records and buffers serves them, and how
// a growable record is resized. Kept apart from the manager's memory so the same answers hold for
// every kind of manager.
#pragma once
#include <atomic>
#include <cstdint>

// Records of a buffer manager and the buffers behind them.
enum : int32_t {
  kRecordDisplay = 0,      // buffer 0: one value per point
  kRecordPeakDetect = 1,   // buffer 1: two values per point
  kRecordLarge = 2,        // buffer 2: the measure buffer
  kRecordSideA = 3,        // the two 64-byte side buffers
  kRecordSideB = 4,
  kRecordCommon = 5,       // a loan of the common buffer
  kRecordLargeSecond = 6,  // a heap block of buffer 2's size: the large record's second kind
  kRecordCount = 7,
};

// Count arguments of the fetches below 0.
enum : int32_t {
  kCountReduced = -1,      // reduced to the output length
  kCountAllPoints = -2,    // every point of the range
  kCountReducedScaled = -3,// reduced, times the length multiplier
  kCountSpecialA = -4,
  kCountSpecialB = -5,
};

constexpr int32_t kDefaultOutputLength = 4001;
constexpr int32_t kRollOutputLimit = 2001;
constexpr int32_t kSamplesPerOutputPoint = 399;

// Fetch mode handed to the record choice and the strategy: -5 -> 3, -4 -> 2, -2 -> 1, else 0.
int32_t ToFetchMode(int32_t count);

// Bytes n points of a data type (0-12) occupy, limited to 2 x the maximum function-record depth;
// `elementSize` serves types 11 and 12; 0 for types without bytes (2, unknown) or n <= 0.
int32_t BytesForPoints(int32_t n, int32_t type, int32_t elementSize, int32_t maxFunctionDepth);

// A signal flag: every fetch of the signal's data returns every point of the record, none is
// reduced to the display's output length.
constexpr uint32_t kSignalFlagEveryPoint = 0x100;

// What PointCount needs of the manager and its signal.
struct sPointCountInputs {
  bool allPoints = false;        // the manager returns every point (or kSignalFlagEveryPoint)
  double span = 0.0;             // horizontal span, seconds (current context)
  double interval = 0.0;         // sample interval, seconds (current context)
  int32_t storedLastIndex = 0;   // last index of the stored-record context
  int32_t outputLength = kDefaultOutputLength;
  int32_t lengthMultiplier = 1;
  bool rollDisplay = false;
};
// The number of points first..last with `count` resolves to (at most 2147483647). An empty range
// (last < first) gives 0 wherever the range is counted.
int32_t PointCount(int32_t first, int32_t last, int32_t count, const sPointCountInputs& in);

// What ChooseRecord needs of the manager.
struct sRecordSizes {
  int32_t displayBufferSize = 0;  // buffer 0, bytes
  int32_t largeCapacity = 0;      // buffer 2, or one shared region while regions are in use
};
// The record for `bytes` (BytesForPoints) of a type in a fetch mode.
int32_t ChooseRecord(int32_t bytes, int32_t fetchMode, int32_t type, const sRecordSizes& sizes);

// The element capacity a growable record gets for `count` elements when it holds `capacity`:
// twice the count when it does not fit, half when the count is below a quarter, else unchanged;
// at least 50000 and at most the maximum depth. 0 for a count of 0 or less.
int32_t NextTypedCapacity(int32_t capacity, int32_t count, int32_t maxFunctionDepth);

// What the buffer managers read of their neighbours, each written by its owner: the roll display
// flag (the display configuration's, set through SetRollDisplayFlag), the acquisition interface's maximum function-record depth (board
// bring-up), the record-length setting (0: the default output length) and the simulated-data
// switch. The "nodatareduction" option is read from the command-line switches.
struct sBufferMgrSettings {
  std::atomic<int32_t> rollDisplay{0};
  std::atomic<int32_t> maxFunctionDepth{16777216};
  std::atomic<int32_t> recordLength{0};
  std::atomic<int32_t> simulatedData{0};
};
extern sBufferMgrSettings g_BufferMgrSettings;

// The record-length setting when greater than 0, else 4001.
int32_t GetDefaultRecordLength();
// Every acquired signal uses the simulated-data strategy from its next strategy choice on.
void EnableSimulatedData();
