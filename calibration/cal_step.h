// The calibration step base. Every calibration step of every board family derives from cCal: it
// has a name, up to kMaxValues named constants with running statistics over the passing runs, a
// binding to its four result cells in the manager's calibration status block, one operation that
// runs it and stores the result (RunStep), and the routines that write its report into a text
// window. cCalUtil is the base of the utility steps that carry no constants.
//
// Results: kCalPassed, kCalFailed (also "not calibrated"), kCalAborted.
//
// The current calibration log window (CalLogPrintf writes there) is text window 2 unless a run
// names another one or none.
#pragma once
#include <cfloat>
#include <cstdint>
#include <deque>

struct sTextWin;

constexpr int32_t kCalPassed = 0;
constexpr int32_t kCalFailed = 1;
constexpr int32_t kCalAborted = 3;

class cCal {
 public:
  static constexpr int32_t kMaxValues = 1200;
  static constexpr int32_t kNameBytes = 24;  // 23 characters and the terminator
  static constexpr int32_t kChannels = 4;

  explicit cCal(const char* name) : cCal(0, name) {}
  cCal(int32_t valueCount, const char* name);
  virtual ~cCal() = default;
  cCal(const cCal&) = delete;
  cCal& operator=(const cCal&) = delete;

  // Performs the step for channel 0-3, or -1 for a step that is not per channel: kCalPassed,
  // kCalFailed or kCalAborted.
  virtual int32_t Run(int32_t channel) = 0;
  // Runs the step once with fresh statistics, stores its result (as RunStep) and writes the
  // report into `window`.
  virtual int32_t PrintReport(sTextWin* window, int32_t channel, int32_t allChannels);
  // Sets the channel's cell (cell 0 for a channel outside 0-3) to kCalFailed when bound.
  virtual void MarkUncal(int32_t channel);
  // Puts the channel's default constants into the family's calibration block.
  virtual void SetDefaults(int32_t /*channel*/) {}
  // Names the constants from index `first` on (SetValueName).
  virtual void NameValues(int32_t first) = 0;
  // Records the constants from the block into the statistics from index `first` on.
  virtual void RecordValues(int32_t first) = 0;

  // Resets the statistics and takes a new name; the address just past the name's terminator in
  // `name` (for walking a packed list of names).
  const char* Rename(const char* name);
  void ResetStatistics();
  // Stores constant `index`; when the last run passed it also enters the statistics. An index
  // outside 0..kMaxValues-1 stores nothing.
  void RecordValue(int32_t index, double value);
  // Names constant `index` (cut at 23 characters); the address just past the terminator in
  // `name`. An index outside the table names nothing.
  const char* SetValueName(int32_t index, const char* name);

  // The manager's way of running a listed step: `skip` gives kCalPassed without Run. The result
  // goes to all four cells with `allChannels`, else to the channel's cell (cell 0 for a channel
  // outside 0-3), when the step is bound.
  int32_t RunStep(int32_t channel, int32_t allChannels, int32_t skip);
  // Stores `result` into the bound cells as RunStep does.
  void StoreResult(int32_t channel, int32_t allChannels, int32_t result);

  int32_t GetStatus() const { return cells_ ? cells_[0] : 0; }
  int32_t GetChannelStatus(int32_t channel) const;
  const char* GetName() const { return name_; }
  int32_t GetValueCount() const { return valueCount_; }
  int32_t GetPassCount() const { return passCount_; }
  void SetPassCount(int32_t n) { passCount_ = n; }
  uint32_t GetProgressExclusion() const { return progressExclusion_; }
  void SetProgressExclusion(uint32_t on) { progressExclusion_ = on; }
  void BindStatus(int32_t* cells) { cells_ = cells; }
  bool IsBound() const { return cells_ != nullptr; }
  int32_t AddSeconds(int32_t seconds);
  uint32_t GetTotalSeconds() const { return totalSeconds_; }
  int32_t GetLastPassed() const { return lastPassed_; }
  void SetLastPassed(int32_t passed) { lastPassed_ = passed; }
  double GetValue(int32_t index) const;
  const char* GetValueName(int32_t index) const;

  // ---- the report

  // Formats `value` into a field of width - 1 characters, right-aligned (width asterisks when the
  // text does not fit), at (row, column), followed by `trailing` when given. Style 2: width - 2
  // digits; style 18: eight hexadecimal digits of the value truncated to an integer; others:
  // width - 6 digits.
  static void FormatField(sTextWin* window, int32_t width, int32_t row, int32_t column, float value,
                          float resolution, int32_t style, const char* trailing);
  void PrintValues(sTextWin* window);
  void PrintValueNames(sTextWin* window, int32_t withHeader);
  void PrintStatistics(sTextWin* window, int32_t atHeader);
  void PrintSummary(sTextWin* window, const char* text, int32_t runs);

  // The number of steps of the debug run under way: the rows above the statistics header.
  static void SetStepsInRun(int32_t n);
  static int32_t GetStepsInRun();

 private:
  int32_t* cells_ = nullptr;
  uint32_t progressExclusion_ = 0;
  int32_t valueCount_ = 0;
  int32_t passCount_ = 0;
  // One constant's current value and statistics. The tables grow to the highest index written
  // (a step names and records a few of the kMaxValues it may hold, and many steps never run):
  // an entry not there reads as a reset one, a name not there as "". Growing at the end keeps
  // the names handed out where they are.
  struct sValue {
    double value = 0.0;
    double sum = 0.0;
    double sumOfSquares = 0.0;
    double maximum = -DBL_MAX;
    double minimum = DBL_MAX;
  };
  struct sValueName {
    char text[kNameBytes] = {};
  };
  const sValue& ValueAt(int32_t index) const;
  const char* NameAt(int32_t index) const;

  std::deque<sValue> values_;
  std::deque<sValueName> valueNames_;
  char name_[kNameBytes] = {};
  int32_t lastPassed_ = 0;
  uint32_t totalSeconds_ = 0;
};

class cCalUtil : public cCal {
 public:
  // Both make text window 2 the current calibration log window.
  cCalUtil();
  cCalUtil(int32_t valueCount, const char* name);
  int32_t Run(int32_t /*channel*/) override { return kCalFailed; }
  void SetDefaults(int32_t /*channel*/) override {}
  void NameValues(int32_t /*first*/) override {}
  void RecordValues(int32_t /*first*/) override {}
};

// ---- the calibration log

// Makes `window` the current calibration log window (null: none).
void SetCalLogWindow(sTextWin* window);
// Makes text window 2 the current calibration log window (the start-up state).
void UseCalLogTextWin2();
// The current calibration log window, or null.
sTextWin* GetCalLogWindow();
// Text window 2 (the calibration log), or null before the text windows exist: the long
// "Full debug" window over the waveform area (20,000 rows of 85 characters), panel 8.
constexpr int32_t kCalLogTextPanel = 8;
sTextWin* CalLogTextWin2();
// With the flag set, gives the calibration log window its large buffers (characters and
// attributes, 1,720,000 bytes each) unless it has them; true when it got them now.
bool EnableCalLogBuffer(int32_t flag);

// Formats into 256 bytes (longer output is cut to 255 characters) and writes it as one line to
// the current calibration log window; nothing without one. The length of the line (at most
// 255), or a negative number when the format fails.
int32_t CalLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text of `value` (style 18: FormatHex8 of the value truncated to an integer; others: 7
// engineering digits at `resolution` in `style`) and `text`, through a format with two %s.
void CalLogValue(const char* format, float value, float resolution, int32_t style,
                 const char* text);
// The value's text (as CalLogValue) into `buffer` (kNumberTextSize bytes).
char* FormatCalValue(float value, float resolution, int32_t style, char* buffer);

// Text routines on a given window.
void PrintValueAndText(sTextWin* window, float value, float resolution, int32_t style,
                       const char* text);
void PrintLineAndBlank(sTextWin* window, const char* text);
void PrintText(sTextWin* window, const char* text);
void PrintLine(sTextWin* window, const char* text);
