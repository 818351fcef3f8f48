/*
 * Holds the tables that tie a measurement type to its label, panel position and polygon, and turns
 * the run's counters into panel, query and summary text. Values take one path: MaskResultValue
 * refreshes the shared MaskTestCounts from the run and picks one counter, and the query and
 * summary texts format what it returns. The panel drawing writes only headings, the mask's name
 * and labels, choosing them by the margin, folding and auto-fit settings and by which polygons are
 * valid.
 */
#include "analysis/masks/mask_results.h"

#include <cstdio>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/number_format.h"
#include "measure/mask_test_counts.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"

// The last entry has type 0 and no label; loops over the table test one or the other before they
// use an entry.
const sMaskResultEntry kMaskGeneralResults[kMaskGeneralEntries] = {
    {39, "Amplitude", 1, 8, 0},
    {123, " is < ", 2, 12, 0},
    {kMaskResultWaveforms, "Total Waveforms", 3, 2, 0},
    {kMaskResultFailed, "Failed Waveforms", 4, 1, 0},
    {0, nullptr, 5, 1, 0}};

const sMaskResultEntry kMaskFoldedResults[kMaskAmplitudeEntries] = {
    {168, "Total UI", 1, 9, 0},
    {169, "Failed UI", 2, 8, 0}};

// The empty entries at index 4 and 9 keep index and readout in step: polygon 5 at index 5 is
// readout 225 + 5 + 5 = 235. Types run on from 85, so polygon 8 has type 92.
const sMaskResultEntry kMaskPolygonResults[kMaskPolygonEntries] = {
    {85, " 1 ", 1, 35, 1}, {86, " 2 ", 2, 35, 2}, {87, " 3 ", 3, 35, 3}, {88, " 4 ", 4, 35, 4},
    {0, nullptr, 5, 35, 0}, {89, " 5 ", 1, 61, 5}, {90, " 6 ", 2, 61, 6}, {91, " 7 ", 3, 61, 7},
    {92, " 8 ", 4, 61, 8},  {0, nullptr, 5, 61, 0}};

const sMaskResultEntry kMaskMarginResults[kMaskMarginEntries] = {
    {101, "Mask Margin", 1, 36, 0},
    {102, "Total Hits", 2, 37, 0},
    {103, "Margin Hits", 3, 36, 0},
    {104, "Mask Hits", 4, 38, 0},
    {0, nullptr, 5, 0, 0}};

namespace mask_results {

constexpr const char* kHeadingTwoColumns =
    "                           polygon violations  polygon violations";
constexpr const char* kHeadingOneColumn = "                                 Region  Violations";
constexpr int32_t kAutoFitAmplitudeKinds[] = {4, 5, 11, 12};
constexpr int32_t kAutoFitId = 66;
constexpr int32_t kSummaryColumns = 32;
// The blanks that stand in an amplitude entry's place when it is not shown.
constexpr int32_t kBlankEntryWidth = 15;

bool AmplitudeShown() {
  const int32_t kind = GetControlInt(kMaskGroup, kAutoFitId);
  for (int32_t k : kAutoFitAmplitudeKinds)
    if (k == kind) return true;
  return false;
}

bool PolygonValid(int32_t polygon) {
  const sMaskPolygon* p = GetMaskPolygon(polygon - 1);
  return p != nullptr && p->state == kPolygonValid;
}

bool MarginsOn() { return GetControlInt(kMaskGroup, kMaskMarginsId) != 0; }

// Text as wide as the column or wider comes back whole, never cut, so a long label pushes its line
// out of alignment.
std::string Padded(const std::string& text, int32_t width, bool right) {
  if (static_cast<int32_t>(text.size()) >= width) return text;
  const std::string pad(static_cast<size_t>(width) - text.size(), ' ');
  return right ? pad + text : text + pad;
}

void SummaryLine(std::string* out, const std::string& label, const std::string& value) {
  *out += Padded(label, kSummaryColumns, true) + "  " + Padded(value, kSummaryColumns, false) + "\r\n";
}

// Counters are whole numbers, hence no decimals; a result without a value reads "unknown" so that
// its summary line still appears.
std::string ValueText(int32_t type) {
  double value = 0.0;
  if (!MaskResultValue(type, &value)) return "unknown";
  char text[kNumberTextSize];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace mask_results

int32_t MaskResultReadout(bool marginTable, int32_t i) {
  return (marginTable ? kMaskFirstMarginReadout : kMaskFirstGeneralReadout) + i;
}

void RefreshMaskTestCounts() {
  sMaskTestCounts& c = MaskTestCounts;
  const sMaskRunCounts run = ReadMaskRunCounts();
  c.waveformCount = run.waveforms;
  c.failedWaveformCount = run.failed;
  c.hitCount = run.hits;
  for (int32_t r = 0; r < kMaskRegionCount; ++r) {
    c.regionDefined[r] = IsMaskPolygonDefined(r);
    c.regionEnabled[r] = c.regionDefined[r];
    // The run counts hits for the first 8 polygons only; the bound keeps the read inside
    // polygonHits, and higher regions report 0.
    c.regionHits[r] = r < kMaskCountedPolygons ? run.polygonHits[r] : 0;
  }
}

bool MaskResultValue(int32_t type, double* value) {
  if (GetControlInt(kMaskGroup, kMaskTestOnId) == 0) return false;
  // The counters are copied afresh for each query, so the answer does not depend on when the panel
  // or a measurement last read them.
  RefreshMaskTestCounts();
  const sMaskTestCounts& c = MaskTestCounts;
  if (type == kMaskResultWaveforms) {
    *value = c.waveformCount;
    return true;
  }
  if (type == kMaskResultFailed) {
    *value = c.failedWaveformCount;
    return true;
  }
  // Type 85 gives region 0 and type 92 region 7. A type below 85 gives a negative region and fails
  // the range test before regionDefined is indexed.
  const int32_t r = type - kMaskResultFirstPolygon;
  if (r >= 0 && r < kMaskRegionCount && c.regionDefined[r]) {
    *value = c.regionHits[r];
    return true;
  }
  return false;
}

std::string FormatMaskResult(int32_t type) {
  double value = 0.0;
  if (!MaskResultValue(type, &value)) return kUnavailableText;
  char text[kNumberTextSize];
  // A count of 12 becomes "1.20000E+01".
  std::snprintf(text, sizeof text, "%.5E", value);
  return text;
}

void DrawMaskResultsPanel() {
  using namespace mask_results;
  if (GetControlInt(kMaskGroup, kMaskTestOnId) == 0) return;
  cMaskNeighbours& nb = MaskNeighbours();
  nb.ClearResultsRow(0, 1);
  if (!MarginsOn()) {
    // One valid polygon among 5-8 is enough for the two-column heading, since those labels stand
    // at column 61.
    bool second = false;
    for (int32_t polygon = 5; polygon <= 8; ++polygon) second = second || PolygonValid(polygon);
    nb.WriteResults(0, 0, second ? kHeadingTwoColumns : kHeadingOneColumn);
    nb.WriteResults(0, 1, GetMaskName());
    // The values are the result measurements' readouts beside the labels.
    const bool amplitude = AmplitudeShown();
    const bool folding = GetControlInt(kMaskGroup, kMaskFoldingId) != 0;
    for (int32_t i = 0; i < kMaskGeneralEntries; ++i) {
      const sMaskResultEntry& e = kMaskGeneralResults[i];
      if (e.label == nullptr) continue;
      // Entries 0 and 1 depend on the settings: the amplitude label, else the folded label, else
      // 15 blanks that overwrite a label left from an earlier drawing.
      if (i >= kMaskAmplitudeEntries || amplitude)
        nb.WriteResults(e.row, e.column, e.label);
      else if (folding)
        nb.WriteResults(kMaskFoldedResults[i].row, kMaskFoldedResults[i].column,
                        kMaskFoldedResults[i].label);
      else
        nb.WriteResults(e.row, e.column, std::string(kBlankEntryWidth, ' '));
    }
    for (const sMaskResultEntry& e : kMaskPolygonResults)
      if (e.label != nullptr && PolygonValid(e.polygon)) nb.WriteResults(e.row, e.column, e.label);
  } else {
    nb.WriteResults(0, 1, GetMaskName());
    // Four entries of each table are drawn; the fifth has no label. The amplitude labels appear
    // here whatever the auto-fit kind.
    for (const sMaskResultEntry* table : {kMaskGeneralResults, kMaskMarginResults})
      for (int32_t i = 0; i < 4; ++i)
        if (table[i].label != nullptr)
          nb.WriteResults(table[i].row, table[i].column, table[i].label);
  }
  const bool running = MaskEngineState().running;
  nb.SetResultsColours(running ? kMaskRunningForeground : kMaskRunningBackground,
                       running ? kMaskRunningBackground : kMaskRunningForeground);
}

void WriteMaskResultLines(std::string* out, bool withUnused) {
  using namespace mask_results;
  // The label test matters because SummaryLine builds a string from it, which a null pointer does
  // not allow.
  for (const sMaskResultEntry& e : kMaskGeneralResults)
    if (e.type != 0 && e.label != nullptr) SummaryLine(out, e.label, ValueText(e.type));
  if (!MarginsOn()) {
    for (const sMaskResultEntry& e : kMaskPolygonResults) {
      if (e.type == 0) continue;
      const std::string label = "polygon " + std::to_string(e.polygon);
      // The margin results replace the polygon lines altogether, so `withUnused` has an effect
      // only with margins off.
      if (PolygonValid(e.polygon))
        SummaryLine(out, label, ValueText(e.type));
      else if (withUnused)
        SummaryLine(out, label, "not used");
    }
  } else {
    for (const sMaskResultEntry& e : kMaskMarginResults)
      if (e.type != 0) SummaryLine(out, e.label, ValueText(e.type));
  }
}
