/*
 * Writes signals as text, either one record or several side by side in columns. A request is
 * checked first, then the acquisition is paused, the source is resolved to a signal with valid
 * data and IndexRange turns range, start and points into indices. The whole text, header rows and
 * data lines, is built in memory and reaches the disk only through WriteWhole, so a record that
 * cannot be read leaves the target file alone. In a column export the first usable signal sets the
 * time axis, and the others are read at the matching indices.
 */
#include "files/wfm_text_export.h"

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/units.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "files/files_neighbours.h"
#include "files/save_preparation.h"
#include "files/wfm_ascii_writers.h"
#include "platform/os/clock.h"
#include "platform/os/vfs.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kWfmTextExportMessageSaving = 20;
constexpr int32_t kWfmTextExportMessageCannotSave = 54;
constexpr int32_t kWfmTextExportProgressBar = 0;
constexpr int32_t kWfmTextExportProgressRemove = 1;
constexpr int32_t kWfmTextExportKindVersus = 4;
constexpr int32_t kLabelWidth = 20;
constexpr uint64_t kBytesPerPoint = 20;
constexpr uint64_t kBytesPerValue = 10;  // of a column export
constexpr int32_t kColumnSource = 55;    // every displayed signal, one column each
constexpr int32_t kFirstFunctionColumn = 44;
constexpr int32_t kFunctionColumns = 8;
constexpr int32_t kFirstDigital = 4;       // digital channels 4-19
constexpr int32_t kAllDigitalSource = 4;   // as a group: both pods
constexpr int32_t kWfmTextExportPod1Source = 11;  // as a group: pod 1
constexpr int32_t kReadActivityControl = 97;     // (41, 97): read the activity monitor
constexpr int32_t kCaptureActivityControl = 86;  // (41, 86): the digital chip's activity word
constexpr DWORD kActivitySettleMs = 25;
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
  // An id that names no group is tried alone. Because 4, 11 and 19 name groups, source 11 returns
  // the first of signals 4 to 11 that has data, which need not be signal 11.
  int32_t from = source, to = source;
  if (source == 4) from = 4, to = 19;
  else if (source == 11) from = 4, to = 11;
  else if (source == 19) from = 12, to = 19;
  for (int32_t id = from; id <= to; ++id)
    if (cScopeSignal* s = g_pSignalMgr->Signal(id); HasData(s)) return s;
  return nullptr;
}

void Row(std::string& out, const char* label, const std::string& value) {
  // The label with its colon is padded to 20 characters: "Revision:" is 9 long and gets 11 spaces.
  // The buffer leaves room for 27, so a longer label would be cut.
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

// One header row: its label in a single-signal file, in a column file, and its value.
struct sHeaderRow {
  const char* label;
  const char* columnLabel;
  std::string value;
  bool yRow;
};

// ExportColumns pairs the rows of its signals by position, so the list must keep the same rows in
// the same order for every signal. window is 0 or 1 and picks the horizontal record; start and
// points are printed as handed in, so points shows -1 when all were asked for.
std::vector<sHeaderRow> HeaderRows(const cScopeSignal& s, const sWfmHeaderBlock& h, int32_t window, int32_t start,
                                   int32_t points) {
  const sWfmHorizontalRecord& x = h.horizontal[window];
  const char* model = cInstrumentInfo::ModelNameFromId(h.sourceModel);
  const sTimeStamp& t = h.recordStamp;
  // A month outside 1 to 12 gives an empty name and no read outside the table. Day 5, month 3 and
  // years 64 come out as "5 March 2024".
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "";
  char date[48], time[16];
  std::snprintf(date, sizeof date, "%d %s %d", t.day, month, kYearBase + t.years);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
  return {
      {"Revision", "Revision", "0", false},
      {"Type", "Type", KindName(h.kind), false},
      {"Start", "Start", Int(start), false},
      {"Points", "Points", Int(points), false},
      {"Count", "Count", Int(s.GetCompletionCount(kContextCurrent)), false},
      {"XDispRange", "XDispRange", Number(x.span, kRangeDigits), false},
      {"XDispOrg", "XDispOrg", Number(x.start, kValueDigits), false},
      {"XInc", "XInc", Number(x.interval, kValueDigits), false},
      {"XOrg", "XOrg", Number(x.firstX, kValueDigits), false},
      {"XUnits", "Units", UnitsText(x.units), false},
      {"YDispRange", "YDispRange", Number(h.verticalRange, kRangeDigits), true},
      {"YDispOrg", "YDispOrg", Number(h.verticalCentre, kValueDigits), true},
      {"YInc", "YInc", Number(h.verticalIncrement, kValueDigits), true},
      {"YOrg", "YOrg", Number(h.verticalOffset, kValueDigits), true},
      {"YUnits", "Units", UnitsText(h.verticalUnits), true},
      {"Frame", "Frame", std::string(model ? model : "") + ":" + g_InstrumentInfo.GetSerialNumber(), false},
      {"Date", "Date", date, false},
      {"Time", "Time", time, false},
      {"Max Bandwidth", "Max Bandwidth", Number(h.bandwidthMax, kRangeDigits), false},
      {"Min Bandwidth", "Min Bandwidth", Int(static_cast<long long>(h.bandwidthMin)), false},
  };
}

// The digital channels a digital export stands for: both pods for the group id 4, one pod for its
// group id (11, 19) or for one of its channels.
struct sDigitalGroup {
  const char* name;
  int32_t firstChannel;  // 0-15
  int32_t count;         // 8 or 16
};
sDigitalGroup DigitalGroupOf(int32_t source) {
  // Source 4 is tested first because it also lies in the pod 1 span of 4 to 11. What matches
  // neither test is taken as pod 2, so the function expects a digital source.
  if (source == kAllDigitalSource) return {"All Digital (D15-D0)", 0, 16};
  if (source == kWfmTextExportPod1Source || (source >= kFirstDigital && source < kFirstDigital + 8))
    return {"Digital Pod 1", 0, 8};
  return {"Digital Pod 2", 8, 8};
}

// Channel bits as binary digits, the highest channel first.
std::string Bits(uint32_t bits, const sDigitalGroup& g) {
  std::string text;
  // With bits 0x0105, pod 1 gives "00000101" and pod 2, channels 15 down to 8, gives "00000001".
  for (int32_t c = g.firstChannel + g.count - 1; c >= g.firstChannel; --c)
    text += (bits >> c & 1u) ? '1' : '0';
  return text;
}

// The pods' activity now: a channel is active when the monitor saw it both low (bit c) and high
// (bit 16 + c) since the read was asked for.
uint32_t ReadDigitalActivity() {
  FilesNeighbours().SelectDigitalActivityAccess();
  PressControlById(kGroupMemCtlDebug, kReadActivityControl);
  // The wait between the two presses gives the monitor 25 ms in which to see a channel at both
  // levels, so a slow signal may show as inactive.
  plat::Sleep(kActivitySettleMs);
  PressControlById(kGroupMemCtlDebug, kReadActivityControl);
  const auto word = static_cast<uint32_t>(GetControlInt(kGroupMemCtlDebug, kCaptureActivityControl));
  // For the word 0x00030005 the low half marks channels 0 and 2, the high half channels 0 and 1,
  // and only channel 0 was seen at both levels.
  return (word & 0xFFFFu) & (word >> 16);
}

uint32_t DisplayedDigitalChannels() {
  uint32_t bits = 0;
  for (int32_t c = 0; c < 16; ++c)
    if (IsSignalDisplayed(kFirstDigital + c)) bits |= 1u << c;
  return bits;
}

void WriteHeader(std::string& out, const cScopeSignal& s, const sWfmHeaderBlock& h, int32_t window, int32_t start,
                 int32_t points, int32_t source) {
  // Digital kinds get no Y rows but three rows of their own; reading the activity presses controls
  // and waits, so it happens only for them.
  const bool digital = h.kind == 2 || h.kind == 3;
  for (const sHeaderRow& r : HeaderRows(s, h, window, start, points))
    if (!(r.yRow && digital)) Row(out, r.label, r.value);
  if (!digital) return;
  const sDigitalGroup g = DigitalGroupOf(source);
  Row(out, "Digital Source", g.name);
  Row(out, "Digital Activity", Bits(ReadDigitalActivity(), g));
  Row(out, "Digital Enabled", Bits(DisplayedDigitalChannels(), g));
}

// A record whose points cannot be had: nothing is written, and the sessions hear of it.
int16_t NoRecord() {
  FilesNeighbours().ReportEvent(kTextExportNoData);
  return kTextExportNoData;
}

// The file replaced by the text in one step; a failure leaves the target as it was and is shown
// (or, without messages, reported to the sessions) as the system error's message with the name.
int16_t WriteWhole(std::string_view path, const std::string& text, bool show) {
  if (plat::vfs::ReplaceFileContents(path, text)) return kTextExportOk;
  // The error is fetched directly after the failed write, since a later system call could replace
  // it.
  const int32_t message = MapWin32Error(plat::GetLastError());
  if (show)
    ShowUserMessageWith(message, std::string(path).c_str(), -1);
  else
    FilesNeighbours().ReportEvent(message);
  return kTextExportFailed;
}

// The exported indices of a signal: the record or the shown part of window r, `start` points
// skipped, at most `points` (-1 all). False for an empty range.
bool IndexRange(const cScopeSignal& s, int32_t range, int32_t start, int32_t points, int32_t& first,
                int32_t& last) {
  first = 0;
  last = s.GetLastIndex(kContextCurrent);
  if (range != 0) {
    const cWindowSig* ws = s.GetWindowSig(range - 1);
    if (ws == nullptr || ws->ShownPointCount() <= 0) return false;
    // With 50 points shown from index 100 the span is 100 to 149; start 10 and points 20 then
    // narrow it to 110 to 129.
    first = ws->FirstShown();
    last = first + ws->ShownPointCount() - 1;
  }
  // The sums in the tests are made in 64 bits, so a large start or points cannot overflow them;
  // once this test has passed, the addition below fits, as its result is no greater than last.
  if (int64_t{first} + start > last) return false;
  first += start;
  if (points != -1 && int64_t{first} + points - 1 < last) last = first + points - 1;
  return true;
}

// The signals a column export takes, in id order: the displayed channels, one entry for the
// shown digital channels (4 both pods, 11 pod 1, 19 pod 2), memories and functions.
std::vector<int32_t> DisplayedSources() {
  std::vector<int32_t> ids;
  for (int32_t id = 0; id < 4; ++id)
    if (IsSignalDisplayed(id)) ids.push_back(id);
  bool pod1 = false, pod2 = false;
  for (int32_t id = 4; id < 20; ++id)
    if (IsSignalDisplayed(id)) (id < 12 ? pod1 : pod2) = true;
  // Signals 6 and 14 shown together become the single entry 4, signal 6 alone becomes 11 and
  // signal 14 alone becomes 19.
  if (pod1 || pod2) ids.push_back(pod1 && pod2 ? 4 : pod1 ? 11 : 19);
  for (int32_t id = kFirstMemory; id < kFirstFunctionColumn + kFunctionColumns; ++id)
    if (IsSignalDisplayed(id)) ids.push_back(id);
  return ids;
}

// The sources side by side, one column each over the first one's span.
int16_t ExportColumns(const std::vector<int32_t>& ids, int32_t range, bool withHeader, int32_t format,
                      std::string_view path, bool show, int32_t start, int32_t points) {
  std::vector<cScopeSignal*> kept;
  for (int32_t id : ids) {
    cScopeSignal* s = ResolveSource(id);
    if (s == nullptr) continue;
    // Left out are X-versus-Y signals, the kinds 5 and 6 that the single export writes as bin
    // counts, and signals whose horizontal unit is not seconds, since one time column serves all.
    const int32_t kind = s->GetKind(kContextCurrent);
    if (kind == kWfmTextExportKindVersus || kind == 5 || kind == 6) continue;
    if (s->GetHorizontalUnits(kContextCurrent).firstUnit != kUnitSecond) continue;
    kept.push_back(s);
  }
  if (kept.empty()) {
    FilesNeighbours().ReportEvent(kTextExportNoData);
    return kTextExportNoData;
  }
  // The first kept signal sets the number of lines and their times, so the order of the ids
  // decides the reference.
  const cScopeSignal& ref = *kept.front();
  const cSavePreparation prepared(ref, range);
  int32_t first = 0, last = 0;
  if (!IndexRange(ref, range, start, points, first, last)) return kTextExportBadRange;
  const int32_t n = last - first + 1;
  const double refInterval = ref.GetSampleInterval(kContextCurrent);
  const double refOrigin = ref.GetSampleOrigin(kContextCurrent);
  const double xFirst = first * refInterval + refOrigin;
  const double xLast = last * refInterval + refOrigin;
  std::vector<sTextColumn> columns;
  std::vector<const cScopeSignal*> signals;
  // The reference is put in without any test, so columns holds at least one entry and rows.front()
  // below exists. signals grows in step with it to keep the names over their values.
  for (const cScopeSignal* s : kept) {
    sTextColumn c;
    c.signal = s;
    if (s == &ref) {
      c.startIndex = first;
      c.endIndex = last;
    } else {
      const double interval = s->GetSampleInterval(kContextCurrent);
      const double origin = s->GetSampleOrigin(kContextCurrent);
      // Written this way round the test also drops a NaN interval, and the divisions below need an
      // interval above 0.
      if (!(interval > 0)) continue;
      // Times are turned into this signal's indices, held within its record. For reference times 0
      // to 999 ns, an interval of 2 ns and an origin of -100 ns, from is 50 and to is 549.5, so
      // endIndex is 549; a 1 ns reference gives ratio 0.5.
      const double from = std::max(0.0, (xFirst - origin) / interval);
      const double to = std::min<double>((xLast - origin) / interval, s->GetLastIndex(kContextCurrent));
      // A signal whose span comes down to a single whole index or none gets no column.
      if (static_cast<int64_t>(from) >= static_cast<int64_t>(to)) continue;
      c.startIndex = from;
      c.endIndex = static_cast<int32_t>(to);
      c.ratio = refInterval / interval;
    }
    columns.push_back(c);
    signals.push_back(s);
  }
  if (show) ShowProgressMessage(kWfmTextExportMessageSaving, kWfmTextExportProgressBar);
  // From here on every return goes through done, or the progress bar would stay up.
  auto done = [show](int16_t result) {
    if (show) ShowProgressMessage(kWfmTextExportMessageSaving, kWfmTextExportProgressRemove);
    return result;
  };
  // Formats 2 and 3 have a time value on each line: 1000 points of 3 signals make 4000 values,
  // estimated at 40000 bytes, or 40560 with the header.
  const uint64_t values = uint64_t{static_cast<uint32_t>(n)} * (columns.size() + (format == kTextFormatTxt ? 0 : 1));
  if (const int code = CheckDiskSpace(path, values * kBytesPerValue + (withHeader ? kHeaderBytes : 0)); code != kFileOk)
    return done(static_cast<int16_t>(code));
  std::string text;
  if (withHeader) {
    const char* separator = format == kTextFormatCsv ? "," : "\t";
    std::string names;
    // Each name follows a separator, so the first cell stays empty over the row labels.
    for (const cScopeSignal* s : signals) names += std::string(separator) + s->GetLabel(kContextCurrent);
    text += names + "\r\n";
    std::vector<std::vector<sHeaderRow>> rows;
    for (const cScopeSignal* s : signals) {
      sWfmHeaderBlock h;
      s->BuildWfmHeader(h, range);
      rows.push_back(HeaderRows(*s, h, range == 2 ? 1 : 0, start, points));
    }
    for (size_t r = 0; r < rows.front().size(); ++r) {
      std::string value;
      for (const auto& column : rows) value += separator + column[r].value;
      Row(text, rows.front()[r].columnLabel, value);
    }
    // The names are repeated directly above the data, headed by the time column, which format 1
    // lacks.
    if (format != kTextFormatTxt) text += "Time Pts:" + names + "\r\n";
  }
  if (!WriteWaveformColumnsText(ref, first, n, columns, format, text)) return done(NoRecord());
  return done(WriteWhole(path, text, show));
}

// The request's start, points, format and range are ones an export takes.
bool ValidExportRequest(int32_t range, int32_t format, int32_t start, int32_t points) {
  // A start of -1 means from the beginning and points of -1 means all; 0 is refused for both.
  return (start == -1 || start >= 1) && (points == -1 || points >= 1) && format >= kTextFormatTxt &&
         format <= kTextFormatTsv && range >= 0 && range <= 2;
}

}  // namespace

int16_t ExportWaveformsText(int32_t range, const std::vector<int32_t>& sources, bool withHeader, int32_t format,
                            std::string_view path, bool show, int32_t start, int32_t points) {
  if (sources.empty()) return kTextExportNoSource;
  if (!ValidExportRequest(range, format, start, points)) return kTextExportBadRange;
  PauseAcquisition();
  return ExportColumns(sources, range, withHeader, format, path, show, start == -1 ? 0 : start, points);
}

int16_t ExportWaveformText(int32_t range, int32_t source, bool withHeader, int32_t format, std::string_view path,
                           bool show, int32_t start, int32_t points) {
  if (source == -1) return kTextExportNoSource;
  if (!ValidExportRequest(range, format, start, points)) return kTextExportBadRange;
  // IndexRange adds start as it is, so -1 must become 0; points stays -1, which it takes as all.
  if (start == -1) start = 0;
  PauseAcquisition();
  if (source == kColumnSource) {
    const std::vector<int32_t> ids = DisplayedSources();
    // Shown digital channels count as one entry, so a display with nothing but digital signals
    // ends here.
    if (ids.size() < 2) return kTextExportNoSource;
    return ExportColumns(ids, range, withHeader, format, path, show, start, points);
  }
  cScopeSignal* s = ResolveSource(source);
  if (s == nullptr) {
    FilesNeighbours().ReportEvent(kTextExportNoData);
    return kTextExportNoData;
  }
  const int32_t kind = s->GetKind(kContextCurrent);
  if (kind == kWfmTextExportKindVersus) {
    if (show)
      ShowUserMessage(kWfmTextExportMessageCannotSave);
    else FilesNeighbours().ReportEvent(kTextExportNoData);
    return kTextExportFailed;
  }
  const cSavePreparation prepared(*s, range);
  int32_t first = 0, last = 0;
  if (!IndexRange(*s, range, start, points, first, last)) return kTextExportBadRange;
  const int64_t n = int64_t{last} - first + 1;

  if (show) ShowProgressMessage(kWfmTextExportMessageSaving, kWfmTextExportProgressBar);
  auto done = [show](int16_t result) {
    if (show) ShowProgressMessage(kWfmTextExportMessageSaving, kWfmTextExportProgressRemove);
    return result;
  };
  if (const int code = CheckDiskSpace(path, n * kBytesPerPoint + (withHeader ? kHeaderBytes : 0)); code != kFileOk)
    return done(static_cast<int16_t>(code));
  std::string text;
  if (withHeader) {
    sWfmHeaderBlock h;
    s->BuildWfmHeader(h, range);
    WriteHeader(text, *s, h, range == 2 ? 1 : 0, start, points, source);
    text += "Data:\r\n";
  }
  // Both writers add to the text, so the header rows already in it stay in front; kinds 5 and 6
  // hold bin counts and go out as whole numbers.
  const bool taken = kind == 5 || kind == 6 ? WriteHistogramText(*s, first, last, format, text)
                                             : WriteWaveformRecordText(*s, first, last, format, text);
  if (!taken) return done(NoRecord());
  return done(WriteWhole(path, text, show));
}
