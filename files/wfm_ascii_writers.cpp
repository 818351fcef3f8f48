#include "files/wfm_ascii_writers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

// The stored samples, or null when first..last does not lie in the record.
const uint8_t* Samples(const cScopeSignal& s, int32_t first, int32_t last, int32_t size) {
  const cSignalBufferMgr* mgr = s.GetBufferMgr();
  const uint8_t* base = mgr ? mgr->GetTypedBuffer(kMainRecord) : nullptr;
  if (base == nullptr || first < 0 || last < first) return nullptr;
  if ((int64_t{last} + 1) * size > mgr->GetTypedCapacity(kMainRecord)) return nullptr;
  return base;
}

int64_t Code(const uint8_t* p, int32_t size) {
  if (size == 1) return static_cast<int8_t>(*p);
  if (size == 2) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

template <class Value>
void WriteLines(const cScopeSignal& s, int32_t first, int32_t last, int32_t format, std::string& out, Value value) {
  const int32_t size = SampleBytes(s.GetDataFormat(kContextCurrent));
  const uint8_t* base = Samples(s, first, last, size);
  if (base == nullptr) return;
  const double interval = s.GetSampleInterval(kContextCurrent);
  const double origin = s.GetSampleOrigin(kContextCurrent);
  char line[96];
  for (int32_t i = first; i <= last; ++i) {
    const int64_t code = Code(base + int64_t{i} * size, size);
    char y[40];
    value(code, y, sizeof y);
    if (format == kTextFormatTxt)
      std::snprintf(line, sizeof line, "%s\r\n", y);
    else
      std::snprintf(line, sizeof line, "%.10E%s%s\r\n", i * interval + origin, TextSeparator(format), y);
    out += line;
  }
}

}  // namespace

const char* TextSeparator(int32_t format) {
  return format == kTextFormatCsv ? "," : format == kTextFormatTsv ? "\t" : "";
}

void WriteWaveformRecordText(const cScopeSignal& s, int32_t first, int32_t last, int32_t format, std::string& out) {
  const double inc = s.GetVerticalIncrement(kContextCurrent);
  const double org = s.GetVerticalOffset(kContextCurrent);
  WriteLines(s, first, last, format, out, [inc, org](int64_t code, char* text, size_t size) {
    std::snprintf(text, size, "%.6E", static_cast<double>(code) * inc + org);
  });
}

void WriteHistogramText(const cScopeSignal& s, int32_t first, int32_t last, int32_t format, std::string& out) {
  WriteLines(s, first, last, format, out, [](int64_t code, char* text, size_t size) {
    std::snprintf(text, size, "%lld", static_cast<long long>(code));
  });
}

void WriteWaveformColumnsText(const cScopeSignal& reference, int32_t first, int32_t count,
                              const std::vector<sTextColumn>& columns, int32_t format, std::string& out) {
  struct sSource {
    const uint8_t* base;
    int32_t size;
    double inc, org;
  };
  std::vector<sSource> sources;
  for (const sTextColumn& c : columns) {
    const int32_t size = SampleBytes(c.signal->GetDataFormat(kContextCurrent));
    sources.push_back({Samples(*c.signal, 0, c.endIndex, size), size, c.signal->GetVerticalIncrement(kContextCurrent),
                       c.signal->GetVerticalOffset(kContextCurrent)});
  }
  const double interval = reference.GetSampleInterval(kContextCurrent);
  const double origin = reference.GetSampleOrigin(kContextCurrent);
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
      if (src.base == nullptr) continue;
      const double at = columns[j].startIndex + k * columns[j].ratio;
      const int64_t index = std::min<int64_t>(static_cast<int64_t>(at), columns[j].endIndex);
      std::snprintf(text, sizeof text, "%.6E", static_cast<double>(Code(src.base + index * src.size, src.size)) * src.inc + src.org);
      line += text;
    }
    out += line;
    out += "\r\n";
  }
}
