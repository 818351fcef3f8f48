// The mask test's results: the counters a run keeps (waveforms, failed waveforms, hits per
// polygon, with margins the margin and hit totals), the mask results panel drawn over the
// waveform area, the text of one result for a remote query and the lines of the results summary.
#pragma once
#include <cstdint>
#include <string>

// One entry of a result table: measurement type (0: none), label, panel row and column, polygon.
struct sMaskResultEntry {
  int32_t type;
  const char* label;
  int32_t row;
  int32_t column;
  int32_t polygon;  // 1-8 for a polygon result, else 0
};
// The general results (readouts 225-229), the polygon results (230-239) and the margin results
// (240-244).
constexpr int32_t kMaskGeneralEntries = 5;
constexpr int32_t kMaskPolygonEntries = 10;
constexpr int32_t kMaskMarginEntries = 5;
extern const sMaskResultEntry kMaskGeneralResults[kMaskGeneralEntries];
// The amplitude check (general entries 0 and 1) and its unit-interval alternates while folding.
constexpr int32_t kMaskAmplitudeEntries = 2;
extern const sMaskResultEntry kMaskFoldedResults[kMaskAmplitudeEntries];
extern const sMaskResultEntry kMaskPolygonResults[kMaskPolygonEntries];
extern const sMaskResultEntry kMaskMarginResults[kMaskMarginEntries];
constexpr int32_t kMaskFirstGeneralReadout = 225;
constexpr int32_t kMaskFirstMarginReadout = 240;

// Result types of the counters.
constexpr int32_t kMaskResultWaveforms = 81;
constexpr int32_t kMaskResultFailed = 82;
constexpr int32_t kMaskResultFirstPolygon = 85;

// Panel colours (text-window palette): while running, and otherwise swapped.
constexpr int32_t kMaskRunningForeground = 36;
constexpr int32_t kMaskRunningBackground = 35;
// The panel's width in columns.
constexpr int32_t kMaskPanelColumns = 106;

// The readout a table entry writes: 225 + i for the general and polygon tables, 240 + i for the
// margin table.
int32_t MaskResultReadout(bool marginTable, int32_t i);

// Copies the run's counters into the counters the measurement types read.
void RefreshMaskTestCounts();

// Redraws the mask results panel; nothing while mask test is off.
void DrawMaskResultsPanel();

// The value of one result (81 waveforms, 82 failed, 85-92 failures in polygon 1-8); false when
// it has none.
bool MaskResultValue(int32_t type, double* value);
// The text of one result for a remote query: "9.99999E+37" while mask test is off or the result
// has no value.
std::string FormatMaskResult(int32_t type);

// Appends the summary's result lines (the label right-aligned in 32 columns, two blanks, the
// value left-aligned in 32, CR LF); `withUnused` lists unused polygons as "not used".
void WriteMaskResultLines(std::string* out, bool withUnused);
