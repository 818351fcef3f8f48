/*
 * Turns a text waveform into a header and sample codes and loads them into one of the memories.
 * ReadWaveformTextFile picks the line form from the extension and feeds lines to
 * ParseWaveformText, which collects Y values and header values in sWfmTextImport. BuildTextRecord
 * then merges those with the memory's current header, deriving a scale from the data where the
 * file gives none. Parsing and header validation come before the sample buffer is allocated, so a
 * file refused there has not touched it.
 */
#include "files/wfm_text_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file_utils.h"
#include "core/signal_set.h"
#include "core/units.h"
#include "files/waveform_memories.h"
#include "files/wfm_file_format.h"
#include "files/wfm_file_io.h"
#include "platform/os/file.h"
#include "settings/settings_bracket.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

// Indexed by eWfmTextKey, so both lists must keep the same order. The entries are lower case
// because they are searched for in a lowered line.
constexpr const char* kKeywords[kWfmTextKeyCount] = {"xdisprange:", "xdisporg:", "xinc:",     "xorg:",
                                                     "xunits:",     "ydisprange:", "ydisporg:", "yinc:",
                                                     "yorg:",       "yunits:",   "type:"};
constexpr double kIgnoredValue = 1e30;  // values from here up are markers, not samples
// Equals kMaxCode - kMinCode: 30720 + 32736 = 63456.
constexpr double kWfmTextImportCodeSpan = 63456.0;  // codes over the display range
constexpr double kCentreCode = 1008.0;  // the centre value lies at code -1008
constexpr double kFlatRange = 1.0;      // the range given to flat data
constexpr int32_t kMinCode = -32736;
constexpr int32_t kMaxCode = 30720;
constexpr double kDefaultXOrigin = -0.05;
constexpr double kDefaultXRange = 0.1;
constexpr int32_t kWfmTextImportKindVertHist = 5;
constexpr int32_t kWfmTextImportKindHorzHist = 6;
constexpr int32_t kWfmTextImportKindCount = 9;
constexpr int32_t kFormatCode16 = 1;
constexpr int32_t kWfmTextImportAuxRecord = 5;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A number at `p` (strtod), its end in `end`; false when there is none or it is not finite.
bool WfmTextImportNumber(const char* p, const char** end, double& value) {
  char* e = nullptr;
  errno = 0;
  value = std::strtod(p, &e);
  if (e == p || !std::isfinite(value)) return false;
  *end = e;
  return true;
}

// The X value must be a number but is then dropped; point spacing comes from the header. Text
// after a comma or tab behind Y is ignored, so "0.1,2.5,9" gives 2.5 in the comma form.
bool ParseDataLine(const std::string& line, eWfmTextForm form, double& y) {
  const char* p = line.c_str();
  const char* end = p;
  double x = 0;
  if (form != kWfmTextYOnly) {
    if (!WfmTextImportNumber(p, &end, x)) return false;
    const char separator = form == kWfmTextCommaXY ? ',' : '\t';
    while (*end == ' ') ++end;
    if (*end != separator) return false;
    p = end + 1;
  }
  if (!WfmTextImportNumber(p, &end, y)) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  return *end == '\0' || *end == ',' || *end == '\t';
}

// Expects lower-case text. An unknown name gives unit 0, the same as an empty one.
int32_t UnitByName(const std::string& text) {
  if (text.empty()) return 0;
  for (int32_t u = 0; u < kUnitCount; ++u) {
    if (text == Lower(GetUnitShortName(u)) || text == Lower(GetUnitLongName(u))) return u;
  }
  return 0;
}

// Only the two histogram kinds survive; another known kind, like an unknown name, becomes 0.
int32_t KindByName(const std::string& text) {
  for (int32_t k = 0; k < kWfmTextImportKindCount; ++k) {
    if (text == Lower(KindName(k)))
      return k == kWfmTextImportKindVertHist || k == kWfmTextImportKindHorzHist ? k : 0;
  }
  return 0;
}

// The keyword may stand anywhere in the line, and the first match in table order ends the search,
// so a line sets at most one key. A repeated key overwrites the earlier value. Text behind a
// number is accepted: "XInc: 2e-6 s" stores 2e-6.
bool ParseHeaderLine(const std::string& line, sWfmTextImport& out) {
  const std::string lower = Lower(line);
  for (int32_t k = 0; k < kWfmTextKeyCount; ++k) {
    const size_t at = lower.find(kKeywords[k]);
    if (at == std::string::npos) continue;
    size_t v = at + std::strlen(kKeywords[k]);
    while (v < lower.size() && (lower[v] == ' ' || lower[v] == '\t' || lower[v] == ',')) ++v;
    std::string value = lower.substr(v);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    out.seen[k] = true;
    if (k == kKeyXUnits) {
      out.xUnit = UnitByName(value);
    } else if (k == kKeyYUnits) {
      out.yUnit = UnitByName(value);
    } else if (k == kKeyType) {
      out.kind = KindByName(value);
    } else {
      const char* end = nullptr;
      if (!WfmTextImportNumber(value.c_str(), &end, out.values[k])) return false;
    }
    return true;
  }
  return true;  // a line without a keyword is a comment
}

}  // namespace

int32_t ParseWaveformText(const std::function<bool(std::string&)>& next, eWfmTextForm form, int32_t maxPoints,
                          sWfmTextImport& out) {
  std::string line;
  while (next(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kWfmTextMaxLine) return 1;
    const char first = line.empty() ? '\0' : line[0];
    // The first character alone decides: a line starting with a space, "+" or "." goes to the
    // header parser, and without a keyword it is passed over as a comment.
    if (std::isdigit(static_cast<unsigned char>(first)) || first == '-') {
      double y = 0;
      if (!ParseDataLine(line, form, y)) return 1;
      if (out.y.size() >= static_cast<size_t>(maxPoints)) return 1;
      out.y.push_back(y);
    } else if (!ParseHeaderLine(line, out)) {
      return 1;
    }
  }
  return out.y.empty() ? 1 : 0;
}

void BuildTextRecord(const sWfmTextImport& t, const sWfmHeaderBlock& base, sWfmHeaderBlock& h,
                     std::vector<uint8_t>& data) {
  h = base;
  const int32_t points = static_cast<int32_t>(t.y.size());
  double ymin = 0, ymax = 0;
  bool any = false;
  for (double y : t.y) {
    // Markers stay out of the scale, since one of them would flatten the real samples. They still
    // get a sample code below.
    if (y >= kIgnoredValue) continue;
    ymin = any ? std::min(ymin, y) : y;
    ymax = any ? std::max(ymax, y) : y;
    any = true;
  }
  // Keeps the derived increment above zero: a constant 2.0 gets the range 1.5 to 2.5. Data made up
  // of markers alone ends up with -0.5 to 0.5.
  if (ymax - ymin <= 0) {  // flat data: a range around the value
    ymin -= kFlatRange / 2;
    ymax += kFlatRange / 2;
  }
  auto value = [&t](eWfmTextKey k, double fallback) { return t.seen[k] ? t.values[k] : fallback; };
  const double range = value(kKeyYDispRange, ymax - ymin);
  const double yinc = value(kKeyYInc, range / kWfmTextImportCodeSpan);
  const auto mid = static_cast<float>((ymin + ymax) / 2);
  h.kind = t.seen[kKeyType] ? t.kind : 0;
  h.valid = 1;
  h.acquiredData = 1;
  h.two = 2;
  h.windowIndex = 0;
  // Holds the index of the last point, not the number of points: 500 values give 499.
  h.verticalCount = points - 1;
  h.verticalRange = static_cast<float>(range);
  h.verticalCentre = value(kKeyYDispOrg, mid);
  h.verticalIncrement = yinc;
  // Places the middle value at code -1008, so that the data fills the code range. For values 0 to
  // 63.456 the increment is 0.001, the middle 31.728 and the offset 32.736; 0 then maps to about
  // -32736 and 63.456 to about 30720.
  h.verticalOffset = value(kKeyYOrg, yinc * kCentreCode + mid);
  const bool histogram =
      h.kind == kWfmTextImportKindVertHist || h.kind == kWfmTextImportKindHorzHist;
  h.verticalFormat = histogram ? kWfmFormatCode32 : kFormatCode16;
  if (histogram) h.operatorKind = h.kind;
  const sUnits yUnits = t.seen[kKeyYUnits] ? sUnits{t.yUnit, kUnitConstant, 1, 0} : sUnits{0, kUnitConstant, 1, 0};
  h.verticalUnits = yUnits;
  sWfmHorizontalRecord& x = h.horizontal[0];
  const double span = base.horizontal[0].span;
  x.pointCount = points - 1;
  // Spreads the points over the span the memory already had; a single point takes the whole span,
  // avoiding a division by zero.
  x.interval = value(kKeyXInc, points > 1 ? span / (points - 1) : span);
  x.firstX = value(kKeyXOrg, kDefaultXOrigin);
  x.span = static_cast<float>(value(kKeyXDispRange, kDefaultXRange));
  x.start = value(kKeyXDispOrg, kDefaultXOrigin);
  x.formatCode = histogram ? kWfmFormatCode32 : kFormatCode16;
  x.units = t.seen[kKeyXUnits] ? sUnits{t.xUnit, kUnitConstant, 1, 0} : yUnits;
  // Must follow the last change to x, as it is a plain copy.
  h.horizontal[1] = x;

  // The samples.
  const size_t width = histogram ? 4 : 2;
  data.assign(t.y.size() * width, 0);
  const auto inc32 = static_cast<float>(yinc);
  const auto org32 = static_cast<float>(h.verticalOffset);
  for (size_t i = 0; i < t.y.size(); ++i) {
    if (histogram) {
      // Histogram values are stored as they are, without scaling, and lose their fraction: 3.7
      // becomes 3. The clamp comes first because converting an out-of-range double to an integer
      // is undefined.
      const double v = std::clamp(t.y[i], static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
      const auto word = static_cast<int32_t>(v);
      std::memcpy(&data[i * 4], &word, 4);
    } else {
      // The increment can be zero here, from "YInc: 0" in the file or from a value too small for a
      // float; every sample then gets code 0.
      double code = inc32 != 0 ? (t.y[i] - org32) / inc32 : 0;
      // std::clamp would let a NaN through to the integer conversion.
      if (!std::isfinite(code)) code = 0;
      // With a positive increment of ordinary size, a 1e30 marker ends at the top code, 30720.
      const auto c = static_cast<int16_t>(std::clamp(code, double{kMinCode}, double{kMaxCode}));
      std::memcpy(&data[i * 2], &c, 2);
    }
  }
}

int32_t ReadWaveformTextFile(int32_t memory, std::string_view path) {
  if (memory < 0 || memory >= kMemoryCount) return 1;
  const std::string ext = GetExtensionUpper(path);
  eWfmTextForm form;
  if (ext == ".CSV") form = kWfmTextCommaXY;
  else if (ext == ".TSV") form = kWfmTextTabXY;
  else if (ext == ".TXT") form = kWfmTextYOnly;
  else return 1;
  plat::crt::File file;
  if (!file.Open(path, "r")) return 1;
  sWfmTextImport text;
  // Lines are read at most one character past the longest allowed, so that an overlong line is
  // refused without being held whole.
  char buffer[kWfmTextMaxLine + 3];
  // The buffer has room for 255 characters, a carriage return, a newline and the terminator, so
  // the longest allowed line fits whole with either line ending.
  auto next = [&file, &buffer](std::string& line) {
    if (file.Gets(buffer, sizeof buffer) == nullptr) return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
  };
  const int32_t parsed = ParseWaveformText(next, form, kWfmMaxFilePoints, text);
  file.Close();
  if (parsed != 0) return 1;

  PauseAcquisition();
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(kFirstMemory + memory) : nullptr;
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return 1;
  sWfmHeaderBlock base, header;
  // The memory's current header supplies the fields the text does not set, and the span used for
  // the default point interval.
  s->BuildWfmHeader(base, 1);
  std::vector<uint8_t> data;
  BuildTextRecord(text, base, header, data);
  // Numbers from the file go into the header unchecked apart from being finite, so it is validated
  // before the memory's buffers change.
  if (ValidateWfmHeader(header) != kWfmHeaderOk) return 1;
  if (!mgr->AllocTypedBuffer(2, static_cast<int32_t>(data.size()))) return 1;
  std::memcpy(mgr->GetTypedBuffer(2), data.data(), data.size());
  mgr->AliasTypedBuffer(2, kMainRecord);
  mgr->FreeTypedBuffer(kWfmTextImportAuxRecord);
  s->ApplyWfmHeader(header);
  s->SetValidFlag(1);
  s->SetAcquiredDataCount(1);
  s->RecreateDisplay();
  SetCurrentMemory(memory);
  ShowLoadedMemory(false, 0);
  return 0;
}
