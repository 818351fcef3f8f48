// Writing one signal as text (".TXT", ".CSV", ".TSV"): an optional header of "Label:" rows padded
// to 20 characters, the line "Data:", then one point a line. The file is built whole and replaces
// the target in one step: a failure leaves no partial file.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

constexpr int16_t kTextExportOk = 0;
constexpr int16_t kTextExportFailed = 1;     // not written, or an X-versus-Y source
constexpr int16_t kTextExportNoSource = 41;  // source -1
constexpr int16_t kTextExportBadRange = -11; // start or points out of range, or an empty range
constexpr int16_t kTextExportNoData = 137;   // no valid data (reported to the remote sessions)

// Exports source `source` (a signal id; 4, 11 and 19 the first valid digital channel of both
// pods, pod 1 or pod 2; 55 every displayed signal with valid data over time, one column each over
// the first one's span: 41 with fewer than two displayed) over range r (0 the whole record, 1 and 2 the part shown in window 1 or
// 2) in text format 1-3. start: -1 or the points to skip; points: -1 (to the end) or >= 1.
int16_t ExportWaveformText(int32_t range, int32_t source, bool withHeader, int32_t format, std::string_view path,
                           bool show, int32_t start, int32_t points);
// Exports the sources (signal ids, pods as above) side by side in one file, one column each over
// the first one's span, as the export of every displayed signal does.
int16_t ExportWaveformsText(int32_t range, const std::vector<int32_t>& sources, bool withHeader, int32_t format,
                            std::string_view path, bool show, int32_t start, int32_t points);
