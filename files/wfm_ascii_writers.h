// The ASCII forms of a waveform record, one point a line: the text export writes its data lines
// with them, and the remote waveform transfer's ASCII form is the same text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cScopeSignal;

// Data line forms (the text file formats): 1 the Y value only, 2 "X,Y", 3 "X<TAB>Y".
constexpr int32_t kTextFormatTxt = 1;
constexpr int32_t kTextFormatCsv = 2;
constexpr int32_t kTextFormatTsv = 3;

// The separator of a form ("" for 1, "," for 2, TAB for 3).
const char* TextSeparator(int32_t format);

// Points first..last of the signal's record in the current context, as values (code x increment +
// origin), each line ended by CR LF, read through the signal's data strategy; false (nothing
// written) when the points cannot be had.
bool WriteWaveformRecordText(const cScopeSignal& signal, int32_t first, int32_t last, int32_t format,
                             std::string& out);
// The same for a histogram: the 32-bit bin counts as whole numbers.
bool WriteHistogramText(const cScopeSignal& signal, int32_t first, int32_t last, int32_t format, std::string& out);

// One column of a column export: a signal and where the reference's points fall in it.
struct sTextColumn {
  const cScopeSignal* signal = nullptr;
  double startIndex = 0;  // this signal's index at the reference's first point
  double ratio = 1;       // the reference's sample interval over this signal's
  int32_t endIndex = 0;   // the last index read (later points repeat it)
};
// One line per reference point k (0 .. count - 1): for formats 2 and 3 the time of the
// reference's point first + k, then each column's value at index startIndex + k x ratio, each
// value preceded by the separator (TAB for format 1, where the first value has none); false when a
// column's points cannot be had.
bool WriteWaveformColumnsText(const cScopeSignal& reference, int32_t first, int32_t count,
                              const std::vector<sTextColumn>& columns, int32_t format, std::string& out);
