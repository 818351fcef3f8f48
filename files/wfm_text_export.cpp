#include "files/wfm_text_export.h"

#include <cstdio>
#include <string>

#include "core/file_utils.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/user_messages.h"
#include "files/files_neighbours.h"
#include "files/save_preparation.h"
#include "files/wfm_ascii_writers.h"
#include "platform/os/vfs.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kMessageSaving = 20;
constexpr int32_t kMessageCannotSave = 54;
constexpr int32_t kProgressBar = 0;
constexpr int32_t kProgressRemove = 1;
constexpr int32_t kKindVersus = 4;
constexpr int32_t kLabelWidth = 20;
constexpr uint64_t kBytesPerPoint = 20;
constexpr uint64_t kHeaderBytes = 560;
constexpr double kResolution = 1e-18;
constexpr int kRangeDigits = 6;
constexpr int kValueDigits = 15;
constexpr int32_t kYearBase = 1960;
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

bool HasData(const cScopeSignal* s) {
  return s != nullptr && s->GetAcquiredDataCount() != 0 && s->GetValidFlag() != 0;
}

// A digital group stands for its first channel with valid data.
cScopeSignal* ResolveSource(int32_t source) {
  if (g_pSignalMgr == nullptr) return nullptr;
  int32_t from = source, to = source;
  if (source == 4) from = 4, to = 19;
  else if (source == 11) from = 4, to = 11;
  else if (source == 19) from = 12, to = 19;
  for (int32_t id = from; id <= to; ++id)
    if (cScopeSignal* s = g_pSignalMgr->Signal(id); HasData(s)) return s;
  return nullptr;
}

void Row(std::string& out, const char* label, const std::string& value) {
  char head[kLabelWidth + 8];
  std::snprintf(head, sizeof head, "%-*s", kLabelWidth, (std::string(label) + ":").c_str());
  out += head;
  out += value;
  out += "\r\n";
}

std::string Number(double v, int digits) {
  char text[kNumberTextSize];
  FormatEngineering(v, text, sizeof text, digits, kResolution, kStyleScientific);
  return text;
}

std::string Int(long long v) { return std::to_string(v); }

std::string UnitsText(const sUnits& u) {
  char text[64];
  FormatUnits(u, text, sizeof text, false, true);
  return text;
}

void WriteHeader(std::string& out, const cScopeSignal& s, const sWfmHeaderBlock& h, int32_t window, int32_t start,
                 int32_t points) {
  const sWfmHorizontalRecord& x = h.horizontal[window];
  Row(out, "Revision", "0");
  Row(out, "Type", KindName(h.kind));
  Row(out, "Start", Int(start));
  Row(out, "Points", Int(points));
  Row(out, "Count", Int(s.GetCompletionCount(kContextCurrent)));
  Row(out, "XDispRange", Number(x.span, kRangeDigits));
  Row(out, "XDispOrg", Number(x.start, kValueDigits));
  Row(out, "XInc", Number(x.interval, kValueDigits));
  Row(out, "XOrg", Number(x.firstX, kValueDigits));
  Row(out, "XUnits", UnitsText(x.units));
  if (h.kind != 2 && h.kind != 3) {
    Row(out, "YDispRange", Number(h.verticalRange, kRangeDigits));
    Row(out, "YDispOrg", Number(h.verticalCentre, kValueDigits));
    Row(out, "YInc", Number(h.verticalIncrement, kValueDigits));
    Row(out, "YOrg", Number(h.verticalOffset, kValueDigits));
    Row(out, "YUnits", UnitsText(h.verticalUnits));
  }
  const char* model = cInstrumentInfo::ModelNameFromId(h.sourceModel);
  Row(out, "Frame", std::string(model ? model : "") + ":" + g_InstrumentInfo.GetSerialNumber());
  const sTimeStamp& t = h.recordStamp;
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "";
  char text[48];
  std::snprintf(text, sizeof text, "%d %s %d", t.day, month, kYearBase + t.years);
  Row(out, "Date", text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
  Row(out, "Time", text);
  Row(out, "Max Bandwidth", Number(h.bandwidthMax, kRangeDigits));
  Row(out, "Min Bandwidth", Int(static_cast<long long>(h.bandwidthMin)));
}

}  // namespace

int16_t ExportWaveformText(int32_t range, int32_t source, bool withHeader, int32_t format, std::string_view path,
                           bool show, int32_t start, int32_t points) {
  if (source == -1) return kTextExportNoSource;
  if ((start != -1 && start < 1) || (points != -1 && points < 1) || format < kTextFormatTxt ||
      format > kTextFormatTsv || range < 0 || range > 2)
    return kTextExportBadRange;
  if (start == -1) start = 0;
  PauseAcquisition();
  cScopeSignal* s = ResolveSource(source);
  if (s == nullptr) {
    FilesNeighbours().ReportEvent(kTextExportNoData);
    return kTextExportNoData;
  }
  const int32_t kind = s->GetKind(kContextCurrent);
  if (kind == kKindVersus) {
    if (show) ShowUserMessage(kMessageCannotSave);
    else FilesNeighbours().ReportEvent(kTextExportNoData);
    return kTextExportFailed;
  }
  const cSavePreparation prepared(*s, range);
  int32_t first = 0;
  int32_t last = s->GetLastIndex(kContextCurrent);
  if (range != 0) {
    const cWindowSig* ws = s->GetWindowSig(range - 1);
    if (ws == nullptr || ws->ShownPointCount() <= 0) return kTextExportBadRange;
    first = ws->FirstShown();
    last = first + ws->ShownPointCount() - 1;
  }
  first += start;
  if (first > last) return kTextExportBadRange;
  if (points != -1 && int64_t{first} + points - 1 < last) last = first + points - 1;
  const int64_t n = int64_t{last} - first + 1;

  if (show) ShowProgressMessage(kMessageSaving, kProgressBar);
  auto done = [show](int16_t result) {
    if (show) ShowProgressMessage(kMessageSaving, kProgressRemove);
    return result;
  };
  if (const int code = CheckDiskSpace(path, n * kBytesPerPoint + (withHeader ? kHeaderBytes : 0)); code != kFileOk)
    return done(static_cast<int16_t>(code));
  std::string text;
  if (withHeader) {
    sWfmHeaderBlock h;
    s->BuildWfmHeader(h, range);
    WriteHeader(text, *s, h, range == 2 ? 1 : 0, start, points);
    text += "Data:\r\n";
  }
  if (kind == 5 || kind == 6) WriteHistogramText(*s, first, last, format, text);
  else WriteWaveformRecordText(*s, first, last, format, text);
  if (!plat::vfs::ReplaceFileContents(path, text)) return done(kTextExportFailed);
  return done(kTextExportOk);
}
