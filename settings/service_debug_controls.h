// The general debug controls of group 40: "Extd Features", the analyzer debug's traced source and
// debug panel line, the two listings of measurement positions on the debug panel ("Meas List"
// over the measurement slots of both windows, "Meas Desc" over every instance of the measurement
// engine), and the "General" dialog's test function with its Execute Test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "settings/control.h"

// Item ids in group 40.
constexpr int32_t kExtdFeaturesControl = 0;
constexpr int32_t kDebugSourceControl = 11;
constexpr int32_t kDebugLineControl = 12;
constexpr int32_t kMeasListControl = 18;
constexpr int32_t kMeasDescControl = 19;
constexpr int32_t kTestFunctionControl = 29;
constexpr int32_t kExecuteTestControl = 30;

// The test functions of Execute Test.
enum eServiceTest : int32_t {
  kTestLatchComparator = 0,  // the test latch, then the comparator of channel 4
  kTrigDebugPattern = 1,     // the family's trigger debug write, pattern 63
  kTrigDebugSelect = 2,      // the same write with select 1
  kComparatorToBit = 3,      // channel 1's comparator shown on front-panel control bit 30
  kServiceTestCount
};
constexpr int32_t kComparatorControlBit = 30;

// The debug panel the listings write and the line control scrolls.
constexpr const char* kDebugPanelName = "Full debug";
constexpr int32_t kDebugPanelLines = 20000;
// The listing: rows per column and the columns' distance.
constexpr int32_t kListingRows = 10;
constexpr int32_t kListingColumnStep = 40;

// The controls, null-terminated, made on first use (they join the group's stand-ins).
sControl* const* ServiceDebugControls();

// Runs test function `function` (eServiceTest); false for another value.
bool ExecuteServiceTest(int32_t function);

// One entry of a listing: its number, its window (0 main, 1 delayed) and its source.
struct sDebugListEntry {
  int32_t number, window, source;
};
// The entries of "Meas List" (the measurement slots of both windows) and of "Meas Desc" (every
// instance the measurement engine holds).
std::vector<sDebugListEntry> MeasurementSlotEntries();
std::vector<sDebugListEntry> MeasurementEngineEntries();
// A listing's text at (row, column) of the panel: "nn", "MAIN" or "DLYD" at +10, the source's
// name at +20; ten rows to a column, the next column 40 to the right.
struct sDebugListCell {
  int32_t row, column;
  std::string text;
};
std::vector<sDebugListCell> LayOutDebugListing(const std::vector<sDebugListEntry>& entries);
