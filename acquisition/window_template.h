// The acquisition window template: turns the acquisition and timebase settings into the hardware
// window of one acquisition (record length, sample positions, decimation, timing). The base binds
// what the computation reads, keeps its fourteen output words and offers the helpers the loops and
// cycles use; the board family's subclass computes (acquisition/hs/hs_window_template.h).
//
// Shared state every acquisition reads lives here too: the two window records (one per waveform
// window) and the per-source timing table.
#pragma once
#include <climits>
#include <cstdint>

class cAcqSmplRate;
class cAcqHwVars;

// The settings the window template works from (the horizontal apply's request).
struct sWindowRequest {
  int32_t samplingMode;     // 1 real time, 0 equivalent time
  int32_t deepStop;         // a deep stop is armed
  int32_t rollMode;
  int32_t triggerMode1;     // trigger control 3/0 equal to 1
  int32_t depthMode;        // 1 automatic, 0 manual, 2 under communication
  int32_t automatic;        // the sample rate is chosen automatically
  int32_t reference;        // 0 left, 1 centre, 2 right
  int32_t averagingMode;
  int32_t decimationMode;
  int32_t enhancedBandwidth;  // the enhanced-bandwidth mode is not "standard"
  // The sample rates of the current decimation and averaging modes (none: no rate is chosen).
  const cAcqSmplRate* rateTable = nullptr;
};

constexpr int32_t kWindowSources = 6;
constexpr int32_t kWindowChips = 6;

// How a chip reduces what it stores for one window.
struct sDecimationEntry {
  int32_t enabled = 0;
  int32_t mode = 0;
  int32_t interval = 1;
  uint8_t ditherAmount = 0;
  int32_t processingMode = 0;
  int32_t averagingEnable = 0;
};

// The window record of one waveform window: what the loops read of the window the template
// computed.
struct sWindowRecord {
  double timeOffset[kWindowSources] = {};
  double outputInterval[kWindowSources] = {};
  double delay[kWindowSources] = {};
  int32_t recordPoints[kWindowSources] = {};
  int32_t recordLength[kWindowSources] = {};
  int32_t loopKind = 1;  // 0 explicitly sampled (equivalent time), 1 implicitly (real time)
  int32_t etStep[kWindowSources] = {};
  uint16_t etStepFraction[kWindowSources] = {};
  double hwInterval[kWindowSources] = {};
  double coarsePeriod[kWindowSources] = {};
  int32_t paired[kWindowSources] = {};
  int32_t segmentCounter[2] = {};
  double recordTime = 0;  // seconds the record spans (the auto-trigger time-out)
  int32_t segmentWord[kWindowChips] = {};
  sDecimationEntry decimation[kWindowChips];
  int32_t windowMode = 0;  // 0 or 2: memory-controller path; other: the converters' path
  int32_t preTriggerLimited = 0;
  int32_t rollFlag = 0;  // the window is acquired in roll mode
  int32_t decimationFactor[kWindowSources] = {};
  double rollLimit = 0;
};

// Window mode 0 or 2: the samples come through the memory-controller chips.
inline bool IsMemCtlPath(int32_t windowMode) { return windowMode == 0 || windowMode == 2; }

// Per-source timing of the two windows: rows 0-5 (sources) x column 0 (current) / 1 (committed).
class cSourceTimingTable {
 public:
  double Interval(int32_t row, int32_t col) const { return interval_[Cell(row, col)]; }
  double Time2(int32_t row, int32_t col) const { return time2_[Cell(row, col)]; }
  int32_t LastIndex(int32_t row, int32_t col) const { return last_[Cell(row, col)]; }
  int32_t FirstIndex(int32_t row, int32_t col) const { return first_[Cell(row, col)]; }
  void SetInterval(int32_t row, int32_t col, double v) { interval_[Cell(row, col)] = v; }
  void SetTime2(int32_t row, int32_t col, double v) { time2_[Cell(row, col)] = v; }
  void SetLastIndex(int32_t row, int32_t col, int32_t v) { last_[Cell(row, col)] = v; }
  void SetFirstIndex(int32_t row, int32_t col, int32_t v) { first_[Cell(row, col)] = v; }
  // Column 0 into column 1 for every row of the four tables.
  void Commit();

 private:
  // A cell outside the table reads and writes a spare cell.
  static int32_t Cell(int32_t row, int32_t col) {
    return row >= 0 && row < kWindowSources && (col == 0 || col == 1) ? row * 2 + col
                                                                        : 2 * kWindowSources;
  }
  double interval_[2 * kWindowSources + 1] = {};
  double time2_[2 * kWindowSources + 1] = {};
  int32_t last_[2 * kWindowSources + 1] = {};
  int32_t first_[2 * kWindowSources + 1] = {};
};

// The settings words the base reads (the family points them at its settings records; a null
// pointer reads 0).
struct sTemplateSettings {
  const int32_t* globalOverride = nullptr;  // fixed-record mode off whatever else is set
  const int32_t* disable = nullptr;         // settings record 3: disable word
  const int32_t* fixedRecord = nullptr;     // settings record 2: fixed-record flag
  const int32_t* record5First = nullptr;    // settings record 5: first word and sub-mode
  const int32_t* record5SubMode = nullptr;
  const int32_t* record3First = nullptr;    // settings record 3: first word
};

// One entry of the acquisition-set table: the 16-bit first and last point.
struct sAcqSetEntry {
  int16_t first = 0;
  int16_t last = 0;
};

constexpr int32_t kTemplateOutputs = 15;

class cWindowTemplate {
 public:
  cWindowTemplate(cSourceTimingTable* timing = nullptr, cAcqHwVars* vars = nullptr,
                  const sTemplateSettings& settings = {}, const sAcqSetEntry* acqSets = nullptr,
                  int32_t acqSetCount = 0);
  virtual ~cWindowTemplate();
  // The window record of window 0 (main) or 1 (zoom); null for any other index.
  sWindowRecord* GetWindowRecord(int32_t window) {
    return window == 0 || window == 1 ? &records_[window] : nullptr;
  }
  const sWindowRecord& SavedWindowRecord() const { return saved_; }
  // Computes the acquisition window of `window` (0 main, 1 zoom) and writes the depth and rate
  // the hardware will use, and a maximum depth (left at INT32_MAX when there is none). True when
  // the per-source refresh controls must be marked. The base, for a board without a family of
  // its own: in the automatic rate mode the highest rate of the request's table at which the
  // depth still covers the window's span (the signal manager's span of the window); nothing else
  // changes.
  virtual bool Configure(int32_t& window, const sWindowRequest& request, int32_t* depth,
                         float* rate, int32_t* maxDepth, int32_t reserved);
  virtual const void* GetDebugRecord() const;

  // Arguments 1-6 -> words 1-6, 7-9 -> 8-10, 10 -> 7, 11-14 -> 11-14.
  void SetOutputs(const intptr_t args[14]);
  intptr_t Output(int32_t word) const {
    return word >= 0 && word < kTemplateOutputs ? outputs_[word] : 0;
  }
  bool IsFixedRecordMode() const;
  // Points of the acquisition-set entry that output word 1 selects (0 outside the table).
  int32_t GetEntryPointCount() const;
  // Saves window record 0, commits the timing table's current column.
  void CommitTiming();
  // CommitTiming, then reports the window-1 start and span of the saved window.
  void CommitAndReportTiming();
  cSourceTimingTable* Timing() const { return timing_; }

 protected:
  cSourceTimingTable* timing_;
  cAcqHwVars* vars_;
  sTemplateSettings settings_;
  const sAcqSetEntry* acqSets_;
  int32_t acqSetCount_;
  intptr_t outputs_[kTemplateOutputs] = {};
  sWindowRecord records_[2];
  sWindowRecord saved_;
  // The time window of the last computation (seconds from the trigger), and its saved copy.
  double start_ = 0, end_ = 0;
  double savedStart_ = 0, savedEnd_ = 0;
};

// Live window templates.
int32_t WindowTemplateCount();

extern cWindowTemplate* g_pWindowTemplate;
