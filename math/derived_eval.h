// The evaluation of derived signals: when a signal has been analysed, the definitions that take
// it as a source are brought up to date (validate, then the routine of the operand mode), or their
// derived signal is emptied when its sources are not ready or not acceptable. Then the run limits
// are kept and the derived signal is analysed, which runs its own dependents: chains of functions
// are evaluated depth first on the analyzer thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/signal_set.h"
#include "core/units.h"

struct sDerivedDef;

// The per-edge results of a slot's measurement as the trend function reads them: one value, one
// status (4 or more: no result) and one sample position per edge.
struct sTrendResults {
  const float* values = nullptr;
  const uint8_t* status = nullptr;
  const int32_t* positions = nullptr;
  int32_t count = 0;
  int32_t source = -1;         // the signal the results were measured on
  bool changed = false;        // the measurement was set up anew since the last reading
  sUnits units{};              // the result units
  int32_t readoutExponent = -12;
};

// The jitter settings the library eye of the database's eye mode reads (the factory values until
// the jitter analysis answers).
struct sEyeLibrarySettings {
  int32_t analyseUnitIntervals = 3500;  // unit intervals of the record analysed
  int32_t showUnitIntervals = 250;      // unit intervals around the middle shown in the eye
  double bitRate = 2.5e9;               // bits per second
  int32_t interpolation = 3;            // 3: none
  int32_t interpolationFactor = 1;
  double minimumAmplitude = 0.1;        // volts
  double sampleThreshold = 0.0;         // the crossing search's two thresholds
  double crossingValue = 0.0;
  int32_t crossingMethod = 1;
  double firstBandwidth = 0.0;          // the crossing filter
  double secondBandwidth = 0.0;
  double filterOrder = 0.0;
  double filterType = 0.0;
  int32_t clockRecoveryMethod = 2;
  int32_t normalizeMethod = 0;
  double lowerLimit = -1.0;  // the eye window's limits, unit intervals
  double upperLimit = 1.0;
  int32_t selection = 3;     // 1 the bits that pass, 2 those that fail, 3 every bit
  int32_t complianceUnitIntervals = 3750;  // the compliance eye's span
  uint32_t componentMask = 0x1F;           // the compliance eye's components drawn (bit a component)
};

// What the evaluation needs of the modules above it: the acquisition's run state and stop, the
// display's window flags and roll mode, the clock, the posting of system actions and the run-until
// message. The defaults: no roll mode, one window, the free-running cycle, the steady clock and
// the core's posting and messages.
class cDatabaseSignal;
class cDerivedEvalNeighbours {
 public:
  virtual ~cDerivedEvalNeighbours() = default;
  // The display's window flags (bit 1: the second window is shown).
  virtual uint32_t DisplayWindowFlags() { return 0; }
  // Roll mode is on and acquisition runs.
  virtual bool RollModeRunning() { return false; }
  // The acquisition runs the digitize cycle (a run limit then stops it at once).
  virtual bool DigitizeCycleInUse() { return false; }
  virtual void StopAcquisition() {}
  virtual void SetAcquisitionRunning() {}
  virtual bool AcquisitionRunning() { return false; }
  virtual void PauseAcquisition() {}
  // Whole seconds of a monotonic clock.
  virtual int64_t NowSeconds();
  virtual void PostAction(int32_t code);
  virtual void ShowMessageWith(int32_t number, const char* text);
  // The message action of a reached run limit (0 histogram, 1 mask test, 2 none): the histogram
  // and mask-test settings decide; `plain` is the action without either of them configured.
  virtual int32_t RunLimitAction(uint32_t /*limitBit*/, int32_t plain) { return plain; }
  // Whether a signal is shown in some window (histogram and database sources).
  virtual bool IsSignalDisplayed(int32_t /*signal*/) { return false; }
  // The ensemble-count measurement (type 20) an averaging function keeps on itself: one
  // reference added or dropped.
  virtual void AddEnsembleCount(int32_t /*signal*/) {}
  virtual void RemoveEnsembleCount(int32_t /*signal*/) {}
  // A measurement function's reference on the measurement in slot 0-4: while one is held the
  // measurement keeps its per-edge values for the trend. One reference added or dropped.
  virtual void RefMeasurementInstance(int32_t /*slot*/, bool /*add*/) {}
  // The number of interleaved converter slices of the acquisition. The default is right until a
  // family reports slices: none does.
  virtual int32_t InterleavedSliceCount() { return 1; }
  // The edge times (seconds) of the clock recovered on a source; false when there is none.
  // `changed`: the recovery has new edges since it was last read.
  virtual bool RecoveredClockEdges(int32_t /*source*/, const double** /*times*/, int32_t* /*count*/,
                                   bool* /*changed*/) {
    return false;
  }
  // The per-edge results of the measurement in a measurement slot (its jitter-mode arrays),
  // drawn by the measurement trend function; false when the slot holds no measurement.
  virtual bool MeasurementTrendResults(int32_t /*slot*/, sTrendResults* /*out*/) { return false; }
  // Holds (true) or lets go (false) the long-operation notice, user message 170.
  virtual void HoldBusyNotice(bool hold);
  // Nanoseconds of the monotonic clock that times long computations.
  virtual uint64_t NowNs();
  // The acquisition's deepest memory (sizes the FFT engine; 33,554,432 on every family).
  virtual int32_t MaxMemoryDepth() { return 33554432; }
  // Entries of the measurement engine's event list (a long one shows the busy notice while a
  // sparse record's spectrum is taken).
  // The default is right: the measurement engine keeps no event list, so none is long.
  virtual int32_t MeasurementEventCount() { return 0; }
  // Milliseconds of a monotonic clock (the colour-grade decay).
  virtual int64_t NowMilliseconds();
  // The accumulating definitions' status line: row 0 of the status text window, unless the mask
  // test suppresses it.
  virtual bool StatusLineSuppressed() { return false; }
  virtual void WriteStatusLine(const char* /*text*/) {}
  // The colour-grade decay: whether it is on, its percentage and period (ms); and the decay of
  // every cell of the database by a factor.
  virtual bool ColourGradeDecay(int32_t* /*percent*/, int32_t* /*periodMs*/) { return false; }
  virtual void DecayDatabase(double /*factor*/) {}
  // The colour-grade database: one source's drawn points added to the cells (the measurement
  // engine's accumulation through the source's display iterator); the points added, *largest
  // following the largest cell. None without the engine.
  virtual int32_t AccumulateSourceHits(int32_t /*source*/, uint32_t* /*largest*/) { return 0; }
  // Equivalent-time acquisition is selected (a channel is ready only once its record completed).
  // The default is right for the families built: none acquires in equivalent time.
  virtual bool EquivalentTimeAcquisition() { return false; }
  // The acquisition status reports the equivalent-time record completed; and the acquisition
  // ended there (the accumulate-only database of an alignment has what it waits for).
  // The default is right without equivalent time (above).
  virtual bool AcquisitionCompleted() { return false; }
  // The default is right without equivalent time (above).
  virtual void EndEquivalentTimeAcquisition() {}
  // Eye mode of the database: each source folded once per recovered clock edge; the edge
  // selection (1 edges that pass the selection test, 2 edges that fail it, 3 all) and the test
  // itself, given the previous and this edge time.
  virtual bool EyeModeOn() { return false; }
  // The default is right: the fold runs outside library mode only, where every edge is taken.
  virtual int32_t EyeEdgeSelection() { return 3; }
  // The default is right: with every edge taken (above) no edge is tested.
  virtual bool EdgePassesSelection(double /*previous*/, double /*time*/) { return true; }
  // The jitter analysis of the source runs in library mode: the eye is the jitter library's
  // diagram of the source's record instead of its trace drawn once per clock edge; with the
  // compliance eye on it is the compliance test's eye.
  virtual bool EyeLibraryMode(int32_t /*source*/) { return false; }
  virtual bool ComplianceEyeOn() { return false; }
  virtual sEyeLibrarySettings EyeLibrarySettings() { return {}; }
  // Recomputes a source's x window after its horizontal position moved (eye folding).
  virtual void RefreshSourceWindow(int32_t /*source*/) {}
  // The mask test is running: eye folding also finds the edges whose trace meets its regions.
  virtual bool MaskTestActive() { return false; }
  // The mask test's regions in the database's cells, brought up to date before the database
  // counts (`restarted`: the cells were cleared for a new grid).
  virtual void UpdateMaskRegions(cDatabaseSignal& /*database*/, bool /*restarted*/) {}
  // A record counted into the database hit a mask region (a failed waveform).
  virtual void MaskRecordFailed() {}
  // The database's counters moved while the mask test runs (its results read them).
  virtual void MaskCountsChanged() {}
};
cDerivedEvalNeighbours& DerivedEvalNeighbours();
void InstallDerivedEvalNeighbours(std::unique_ptr<cDerivedEvalNeighbours> impl);

// System actions the evaluation posts.
constexpr int32_t kActionApplyAutoScales = 407;
constexpr int32_t kActionRunLimitReached = 414;

// Evaluation status.
constexpr int32_t kEvalWaiting = 2;
constexpr int32_t kEvalRefused = 5;
constexpr int32_t kEvalThrottled = -1;

// Evaluates every definition in the dependents row of `source` (and the definitions that list it
// as an extra source); 0 when some evaluation returned 0, else 2.
int32_t RunDependents(int32_t source, int32_t newData, int32_t force, int32_t twoWindows);
int32_t EvaluateDerived(sDerivedDef& d, int32_t source, int32_t extra, int32_t newData,
                        int32_t force);
int32_t ApplyOperator(sDerivedDef& d, uint32_t accumulate, int32_t force);
int32_t CheckRunLimits(sDerivedDef& d, uint32_t accumulate, int32_t force, int32_t result);
// Whether roll mode keeps `d` from being evaluated (null: whether any definition would be).
bool IsRollModeSkipped(sDerivedDef* d);
// Shows the run-until message once the acquisition was stopped by a run limit (GUI thread).
void RunLimitReached();
// The after-acquisition hook of the accumulating displays (the histogram's): the hook answer that
// ends the cycle once after a run limit flagged a stop (and the flag cleared), else 2.
int32_t RunLimitStopHook();

// The state words of the evaluation.
struct sDerivedEvalState {
  sSignalSet autoScaleReports{16};
  sSignalSet runLimitReached{16};
  int32_t runLimitAction = 2;  // 0 histogram, 1 mask test, 2 none
  int32_t runLimitStop = 0;
  int64_t lastAnalysis[16] = {};
  int64_t decayTick = -1;  // ms of the last colour-grade decay; -1 until the first use
};

// The "Mask: " status line of a definition's run-limit counters ("" when it counts nothing).
void FormatRunLimitStatus(const sDerivedDef& d, int64_t nowSeconds, char* text, size_t size);
extern sDerivedEvalState g_DerivedEval;

// Whether the signal, followed through existing definitions, rests only on stored waveforms.
bool DefinitionRestsOnlyOnMemories(int32_t signal);
// Same name as the settings use for a function's sources.
inline bool DependsOnlyOnMemories(int32_t signal) { return DefinitionRestsOnlyOnMemories(signal); }
// The signals 0-54 that may feed `kind` now.
void GetAllowedSources(int32_t kind, sSignalSet* out);
