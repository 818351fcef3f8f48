/*
 * Turns stored sample codes into text lines appended to the caller's string, each ended by CR LF.
 * The waveform and histogram writers share one line loop and differ only in the function that
 * formats a code; the column writer puts several signals side by side. Samples are taken before
 * the first line is appended, so a failed take returns false with the string unchanged. Except in
 * the txt format, each line starts with its horizontal position.
 */
#include "files/wfm_ascii_writers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/record_samples.h"
#include "signals/scope_signal.h"

namespace {

template <class Value>
bool WriteLines(const cScopeSignal& s, int32_t first, int32_t last, int32_t format, std::string& out, Value value) {
  std::vector<uint8_t> samples;
  uint32_t width = 0;
  if (!TakeSamples(s, first, last, samples, width)) return false;
  const double interval = s.GetSampleInterval(kContextCurrent);
  const double origin = s.GetSampleOrigin(kContextCurrent);
  char line[96];
  for (int32_t i = first; i <= last; ++i) {
    const int64_t code = SampleCode(samples, width, int64_t{i} - first);
    char y[40];
    // The formatter must end its text within the size given; the longest 64-bit count needs 21
    // bytes with the terminator.
    value(code, y, sizeof y);
    if (format == kTextFormatTxt)
      std::snprintf(line, sizeof line, "%s\r\n", y);
    else
      std::snprintf(line, sizeof line, "%.10E%s%s\r\n", i * interval + origin, TextSeparator(format), y);
    out += line;
  }
  return true;
}

}  // namespace

const char* TextSeparator(int32_t format) {
  return format == kTextFormatCsv ? "," : format == kTextFormatTsv ? "\t" : "";
}

bool WriteWaveformRecordText(const cScopeSignal& s, int32_t first, int32_t last, int32_t format, std::string& out) {
  const double inc = s.GetVerticalIncrement(kContextCurrent);
  const double org = s.GetVerticalOffset(kContextCurrent);
  // With inc 0.5 and org 1, code 4 is written as 3.000000E+00.
  return WriteLines(s, first, last, format, out, [inc, org](int64_t code, char* text, size_t size) {
    std::snprintf(text, size, "%.6E", static_cast<double>(code) * inc + org);
  });
}

bool WriteHistogramText(const cScopeSignal& s, int32_t first, int32_t last, int32_t format, std::string& out) {
  return WriteLines(s, first, last, format, out, [](int64_t code, char* text, size_t size) {
    std::snprintf(text, size, "%lld", static_cast<long long>(code));
  });
}

bool WriteWaveformColumnsText(const cScopeSignal& reference, int32_t first, int32_t count,
                              const std::vector<sTextColumn>& columns, int32_t format, std::string& out) {
  struct sSource {
    std::vector<uint8_t> samples;
    uint32_t width = 0;
    int32_t from = 0;  // the index of the first sample taken
    double inc = 0, org = 0;
  };
  std::vector<sSource> sources(columns.size());
  for (size_t j = 0; j < columns.size(); ++j) {
    const sTextColumn& c = columns[j];
    sSource& src = sources[j];
    // A fractional start is cut to the whole point below it, as the row lookup does, so row 0
    // reads the first sample taken.
    src.from = static_cast<int32_t>(c.startIndex);
    if (!TakeSamples(*c.signal, src.from, c.endIndex, src.samples, src.width)) return false;
    src.inc = c.signal->GetVerticalIncrement(kContextCurrent);
    src.org = c.signal->GetVerticalOffset(kContextCurrent);
  }
  const double interval = reference.GetSampleInterval(kContextCurrent);
  const double origin = reference.GetSampleOrigin(kContextCurrent);
  // TextSeparator is empty for txt, which would run neighbouring columns together.
  const char* separator = format == kTextFormatTxt ? "\t" : TextSeparator(format);
  char text[48];
  for (int32_t k = 0; k < count; ++k) {
    std::string line;
    if (format != kTextFormatTxt) {
      std::snprintf(text, sizeof text, "%.10E", (int64_t{first} + k) * interval + origin);
      line += text;
    }
    for (size_t j = 0; j < columns.size(); ++j) {
      if (format != kTextFormatTxt || j > 0) line += separator;
      const sSource& src = sources[j];
      // The nearest earlier point is taken, without interpolation: start 10 and ratio 2.5 put row
      // 3 at 17.5, which reads point 17. Rows past endIndex repeat the last point.
      const double at = columns[j].startIndex + k * columns[j].ratio;
      const int64_t index = std::min<int64_t>(static_cast<int64_t>(at), columns[j].endIndex);
      const int64_t code = SampleCode(src.samples, src.width, index - src.from);
      std::snprintf(text, sizeof text, "%.6E", static_cast<double>(code) * src.inc + src.org);
      line += text;
    }
    out += line;
    out += "\r\n";
  }
  return true;
}
