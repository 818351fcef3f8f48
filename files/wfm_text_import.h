// Reading a text waveform (".TXT" one Y value a line, ".CSV" and ".TSV" an X and a Y value a line,
// header lines "Keyword: value" before the data) into a waveform memory. The whole file is read
// into scratch and checked first; a refused file leaves the memory as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "signals/scope_signal.h"

// The longest line a text waveform may hold (characters, without the line end).
constexpr size_t kWfmTextMaxLine = 255;

// The line forms by extension.
enum eWfmTextForm : int32_t { kWfmTextYOnly, kWfmTextCommaXY, kWfmTextTabXY };

// The header keywords, in the order they are looked for.
enum eWfmTextKey : int32_t {
  kKeyXDispRange,
  kKeyXDispOrg,
  kKeyXInc,
  kKeyXOrg,
  kKeyXUnits,
  kKeyYDispRange,
  kKeyYDispOrg,
  kKeyYInc,
  kKeyYOrg,
  kKeyYUnits,
  kKeyType,
  kWfmTextKeyCount
};

// What a text file said.
struct sWfmTextImport {
  std::vector<double> y;
  double values[kWfmTextKeyCount] = {};
  bool seen[kWfmTextKeyCount] = {};
  int32_t xUnit = 0;
  int32_t yUnit = 0;
  int32_t kind = 0;
};

// Reads the lines `next` gives (false at the end): 0, or 1 for a line over kWfmTextMaxLine
// characters, a data line that is not numbers of the form, a non-finite number, more data lines
// than `maxPoints`, or no data line at all.
int32_t ParseWaveformText(const std::function<bool(std::string&)>& next, eWfmTextForm form, int32_t maxPoints,
                          sWfmTextImport& out);

// The header a memory takes from a parsed text (`base` is the memory's own header as the start)
// and the sample codes: kinds 5 and 6 32-bit values, every other kind 16-bit codes clamped to the
// valid code range.
void BuildTextRecord(const sWfmTextImport& text, const sWfmHeaderBlock& base, sWfmHeaderBlock& header,
                     std::vector<uint8_t>& data);

// Reads the text file into memory m (0-3): 0 loaded, 1 otherwise (the memory unchanged).
int32_t ReadWaveformTextFile(int32_t memory, std::string_view path);
