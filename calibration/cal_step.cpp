/*
 * Holds what the calibration steps have in common: running a step, storing its result per channel,
 * collecting statistics of its values over repeated runs, and printing them as tables in a text
 * window. A derived step supplies Run, and its values arrive through RecordValue. The pass flag
 * and pass count must be set before the values are recorded, since they decide what enters the
 * statistics and what divides them. The second half routes the calibration log. The log target and
 * the number of steps in a run are process-wide state shared by the steps.
 */
#include "calibration/cal_step.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/number_format.h"
#include "display/text_win.h"

namespace {

constexpr int32_t kLogLineBytes = 256;
constexpr int32_t kHexStyle = 18;
constexpr int32_t kFieldDigitsStyle = 2;
constexpr int32_t kLogValueDigits = 7;

// Report layout: value column, statistics columns and field width of the report tables.
constexpr int32_t kValueWidth = 11;
constexpr float kValueResolution = 1e-15f;
constexpr int32_t kValueStyle = 4;
// The columns lie 12 apart, matching the bars of kStatisticsHeader. A fitting field of width 11
// writes 10 characters, so one at column 21 ends at 30, clear of the next at 33.
constexpr int32_t kCurrentColumn = 21;
constexpr int32_t kMeanColumn = 33;
constexpr int32_t kStdDevColumn = 45;
constexpr int32_t kMinColumn = 57;
constexpr int32_t kMaxColumn = 69;
constexpr int32_t kSummaryWidth = 6;
constexpr int32_t kPassedColumn = 35;
constexpr int32_t kRunsColumn = 50;
constexpr int32_t kSecondsColumn = 67;

constexpr const char kStatisticsHeader[] =
    "Name                 |  Current  |    Mean   |   StdDev  |    Min    |    Max   ";

// Which window the calibration log goes to: text window 2, one named by a run, or none.
enum class eLogTarget { kTextWin2, kWindow };
// Kept apart from the window pointer so that a null window can mean "no log" instead of falling
// back to text window 2.
eLogTarget g_logTarget = eLogTarget::kTextWin2;
sTextWin* g_logWindow = nullptr;

int32_t g_stepsInRun = 0;

// Copies at most kNameBytes - 1 characters; the address just past the source's terminator.
const char* CopyName(char* dst, const char* src) {
  if (!src) {
    dst[0] = '\0';
    return nullptr;
  }
  // The return value uses the full source length even when the copy is cut, so a caller walking
  // names stored end to end still lands on the next one.
  const size_t n = std::strlen(src);
  const size_t kept = n < cCal::kNameBytes - 1 ? n : cCal::kNameBytes - 1;
  std::memcpy(dst, src, kept);
  dst[kept] = '\0';
  return src + n + 1;
}

bool IsChannel(int32_t channel) { return channel >= 0 && channel < cCal::kChannels; }
bool IsValueIndex(int32_t index) { return index >= 0 && index < cCal::kMaxValues; }

}  // namespace

cCal::cCal(int32_t valueCount, const char* name) {
  valueCount_ = valueCount < 0 ? 0 : (valueCount > kMaxValues ? kMaxValues : valueCount);
  ResetStatistics();
  CopyName(name_, name);
  progressExclusion_ = 0;
}

const char* cCal::Rename(const char* name) {
  ResetStatistics();
  progressExclusion_ = 0;
  return CopyName(name_, name);
}

void cCal::ResetStatistics() {
  // The value names and lastPassed_ survive a reset, so a caller that needs the flag cleared does
  // it separately.
  passCount_ = 0;
  totalSeconds_ = 0;
  values_.clear();
}

const cCal::sValue& cCal::ValueAt(int32_t index) const {
  // Stands in for values not recorded since the last reset, which lets the tables print
  // valueCount_ rows however few were recorded.
  static const sValue kReset;
  return index >= 0 && static_cast<size_t>(index) < values_.size() ? values_[index] : kReset;
}

const char* cCal::NameAt(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < valueNames_.size() ? valueNames_[index].text
                                                                         : "";
}

void cCal::RecordValue(int32_t index, double value) {
  if (!IsValueIndex(index)) return;
  // Storage grows on demand; indexes skipped over get default values. Growing can move the array,
  // so a reference from ValueAt must not be held across this call.
  if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1);
  sValue& v = values_[index];
  v.value = value;
  // A failed run updates the current value but not the extremes or sums. The sums thus cover
  // passed runs, matching passCount_, by which PrintStatistics divides them.
  if (!lastPassed_) return;
  if (value > v.maximum) v.maximum = value;
  if (value < v.minimum) v.minimum = value;
  v.sum += value;
  v.sumOfSquares += value * value;
}

const char* cCal::SetValueName(int32_t index, const char* name) {
  // A rejected index still returns the address past the name, so a walk over a list of names keeps
  // its place.
  if (!IsValueIndex(index)) return name ? name + std::strlen(name) + 1 : nullptr;
  if (static_cast<size_t>(index) >= valueNames_.size())
    valueNames_.resize(static_cast<size_t>(index) + 1);
  return CopyName(valueNames_[index].text, name);
}

double cCal::GetValue(int32_t index) const { return ValueAt(index).value; }

const char* cCal::GetValueName(int32_t index) const {
  return NameAt(index);
}

void cCal::StoreResult(int32_t channel, int32_t allChannels, int32_t result) {
  if (!cells_) return;
  // allChannels takes precedence over channel. Otherwise a channel out of range, such as -1, goes
  // to cell 0.
  if (allChannels) {
    for (int32_t c = 0; c < kChannels; ++c) cells_[c] = result;
  } else {
    cells_[IsChannel(channel) ? channel : 0] = result;
  }
}

int32_t cCal::RunStep(int32_t channel, int32_t allChannels, int32_t skip) {
  // A skipped step is stored as passed without Run being called.
  const int32_t result = skip ? kCalPassed : Run(channel);
  StoreResult(channel, allChannels, result);
  return result;
}

void cCal::MarkUncal(int32_t channel) {
  if (cells_) cells_[IsChannel(channel) ? channel : 0] = kCalFailed;
}

int32_t cCal::GetChannelStatus(int32_t channel) const {
  // Unlike the writers above, this does not redirect a channel out of range to cell 0; it returns
  // 0, as it does for a step without cells.
  return cells_ && IsChannel(channel) ? cells_[channel] : 0;
}

int32_t cCal::AddSeconds(int32_t seconds) {
  totalSeconds_ += static_cast<uint32_t>(seconds);
  // Returns the seconds just added, not the total.
  return seconds;
}

int32_t cCal::PrintReport(sTextWin* window, int32_t channel, int32_t allChannels) {
  passCount_ = 0;
  ResetStatistics();
  NameValues(0);
  // The flag is raised again only after a pass and before RecordValues, so a failed run shows its
  // current values without entering the statistics.
  lastPassed_ = 0;
  const int32_t result = Run(channel);
  StoreResult(channel, allChannels, result);
  if (result == kCalPassed) {
    lastPassed_ = 1;
    ++passCount_;
  }
  RecordValues(0);
  WriteTextWin(window, name_);
  if (result == kCalPassed) {
    WriteTextWin(window, " ");
    // Any result other than a pass, a cancel included, takes the FAILED branch, which also names
    // the channel counted from 1: channel 2 prints "Chan 3".
    WriteTextWinLine(window, "++++++++++ PASSED++++++++++ ");
  } else {
    char line[32];
    std::snprintf(line, sizeof line, " Chan %1d ", channel + 1);
    WriteTextWinLine(window, line);
    WriteTextWinLine(window, "---------- FAILED---------- ");
  }
  PrintValues(window);
  return result;
}

void cCal::FormatField(sTextWin* window, int32_t width, int32_t row, int32_t column, float value,
                       float resolution, int32_t style, const char* trailing) {
  if (width < 1) width = 1;
  char text[kNumberTextSize];
  if (style == kHexStyle) {
    // The step through int64_t makes negative values well defined: -1 becomes 0xFFFFFFFF, whereas
    // converting a negative float straight to uint32_t is undefined.
    FormatHex8(static_cast<uint32_t>(static_cast<int64_t>(value)), text, sizeof text);
  } else {
    const int32_t digits = style == kFieldDigitsStyle ? width - 2 : width - 6;
    FormatEngineeringFloat(value, text, sizeof text, digits, resolution, style);
  }
  char field[kNumberTextSize + 2];
  // Text is right-aligned in width - 1 characters: with width 6, "12" gets three blanks in front.
  // Text of 6 characters no longer fits and is replaced by six asterisks, so a cut number is not
  // mistaken for a real one.
  const size_t room = static_cast<size_t>(width - 1);
  const size_t length = std::strlen(text);
  if (length > room || room >= sizeof field) {
    const size_t stars = static_cast<size_t>(width) < sizeof field ? width : sizeof field - 1;
    std::memset(field, '*', stars);
    field[stars] = '\0';
  } else {
    std::memset(field, ' ', room - length);
    std::memcpy(field + (room - length), text, length + 1);
  }
  SetTextWinCursor(window, row, column);
  WriteTextWin(window, field);
  if (trailing) WriteTextWin(window, trailing);
}

void cCal::PrintValues(sTextWin* window) {
  for (int32_t i = 0; i < valueCount_; ++i) {
    // Taken before writing, because FormatField places the cursor itself and the next row is set
    // from this one.
    const int32_t row = GetTextWinCursorRow(window);
    WriteTextWin(window, "   ");
    WriteTextWin(window, NameAt(i));
    FormatField(window, kValueWidth, row, kCurrentColumn, static_cast<float>(ValueAt(i).value),
                kValueResolution, kValueStyle, nullptr);
    SetTextWinCursor(window, row + 1, 0);
  }
}

void cCal::PrintValueNames(sTextWin* window, int32_t withHeader) {
  if (withHeader) {
    // The rows above the header are left for one summary line per step. With three steps the
    // header goes to row 4 and the names start at row 5; later steps, called without a header,
    // continue at the cursor.
    SetTextWinCursor(window, g_stepsInRun + 1, 0);
    WriteTextWinLine(window, kStatisticsHeader);
  }
  for (int32_t i = 0; i < valueCount_; ++i) WriteTextWinLine(window, NameAt(i));
}

void cCal::PrintStatistics(sTextWin* window, int32_t atHeader) {
  // Starts on the row of the first name below the header, or where the previous step stopped.
  // Steps must therefore be printed in the same order as their names, or the figures land beside
  // the wrong ones.
  int32_t row = atHeader ? g_stepsInRun + 2 : GetTextWinCursorRow(window);
  SetTextWinCursor(window, row, 1);
  const double n = passCount_;
  for (int32_t i = 0; i < valueCount_; ++i, ++row) {
    auto field = [&](int32_t column, double v) {
      FormatField(window, kValueWidth, row, column, static_cast<float>(v), kValueResolution,
                  kValueStyle, nullptr);
    };
    const sValue& v = ValueAt(i);
    field(kCurrentColumn, v.value);
    // With one pass n - 1 would be zero, and with none there is no mean, so just the current value
    // is shown.
    if (passCount_ <= 1) continue;
    field(kMeanColumn, v.sum / n);
    // Sample variance from the running sums: for 1, 2 and 3 the sum is 6 and the squares add to
    // 14, giving (14 - 12) / 2 = 1.
    const double variance = (v.sumOfSquares - v.sum * v.sum / n) / (n - 1.0);
    // Rounding can push the variance of nearly equal values slightly below zero, where sqrt would
    // give NaN; such a result is printed as it is.
    field(kStdDevColumn, variance > 0.0 ? std::sqrt(variance) : variance);
    field(kMinColumn, v.minimum);
    field(kMaxColumn, v.maximum);
  }
  SetTextWinCursor(window, row, 1);
}

void cCal::PrintSummary(sTextWin* window, const char* text, int32_t runs) {
  const int32_t row = GetTextWinCursorRow(window);
  SetTextWinCursor(window, row, 0);
  WriteTextWin(window, name_);
  WriteTextWin(window, text ? text : "");
  FormatField(window, kSummaryWidth, row, kPassedColumn, static_cast<float>(passCount_), 1.0f,
              kFieldDigitsStyle, " PASSED ");
  FormatField(window, kSummaryWidth, row, kRunsColumn, static_cast<float>(runs), 1.0f,
              kFieldDigitsStyle, " RUNS");
  // Average duration of a run, with zero runs giving 0 instead of a division by zero.
  const double seconds = runs != 0 ? static_cast<double>(totalSeconds_) / runs : 0.0;
  FormatField(window, kSummaryWidth, row, kSecondsColumn, static_cast<float>(seconds), 1.0f,
              kFieldDigitsStyle, " SECS");
  SetTextWinCursor(window, row + 1, 1);
}

void cCal::SetStepsInRun(int32_t n) { g_stepsInRun = n; }
int32_t cCal::GetStepsInRun() { return g_stepsInRun; }

cCalUtil::cCalUtil() : cCalUtil(0, "Cal Util") {}

cCalUtil::cCalUtil(int32_t valueCount, const char* name) : cCal(valueCount, name) {
  // Constructing one of these redirects the log for the whole process, undoing an earlier
  // SetCalLogWindow.
  UseCalLogTextWin2();
}

// ---- the calibration log

void SetCalLogWindow(sTextWin* window) {
  g_logTarget = eLogTarget::kWindow;
  g_logWindow = window;
}

void UseCalLogTextWin2() {
  g_logTarget = eLogTarget::kTextWin2;
  g_logWindow = nullptr;
}

sTextWin* CalLogTextWin2() { return g_TextPanels[kCalLogTextPanel]; }

bool EnableCalLogBuffer(int32_t flag) {
  return flag != 0 && MakeTextWinCells(CalLogTextWin2());
}

sTextWin* GetCalLogWindow() {
  // Looked up on each call, so a change of the panel's entry takes effect with the next log line.
  return g_logTarget == eLogTarget::kTextWin2 ? CalLogTextWin2() : g_logWindow;
}

int32_t CalLogPrintf(const char* format, ...) {
  char line[kLogLineBytes];
  va_list args;
  va_start(args, format);
  const int32_t n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return n;
  if (sTextWin* window = GetCalLogWindow()) WriteTextWinLine(window, line);
  // Counts the characters kept, at most 255, where vsnprintf would report the uncut length. The
  // count is returned even if no window takes the line.
  return static_cast<int32_t>(std::strlen(line));
}

char* FormatCalValue(float value, float resolution, int32_t style, char* buffer) {
  // The buffer must hold kNumberTextSize bytes, as that size is passed on without being checked
  // against the caller's array.
  if (style == kHexStyle)
    return FormatHex8(static_cast<uint32_t>(static_cast<int64_t>(value)), buffer, kNumberTextSize);
  return FormatEngineeringFloat(value, buffer, kNumberTextSize, kLogValueDigits, resolution, style);
}

void CalLogValue(const char* format, float value, float resolution, int32_t style,
                 const char* text) {
  char valueText[kNumberTextSize];
  FormatCalValue(value, resolution, style, valueText);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format must take two strings, the formatted value first and the text second. The compiler
  // cannot check this for a format known only at run time, hence the silenced warning.
  CalLogPrintf(format, valueText, text ? text : "");
#pragma GCC diagnostic pop
}

void PrintValueAndText(sTextWin* window, float value, float resolution, int32_t style,
                       const char* text) {
  char valueText[kNumberTextSize];
  WriteTextWin(window, FormatCalValue(value, resolution, style, valueText));
  WriteTextWinLine(window, text ? text : "");
}

void PrintLineAndBlank(sTextWin* window, const char* text) {
  WriteTextWinLine(window, text ? text : "");
  WriteTextWinLine(window, "");
}

void PrintText(sTextWin* window, const char* text) { WriteTextWin(window, text); }

void PrintLine(sTextWin* window, const char* text) { WriteTextWinLine(window, text ? text : ""); }
