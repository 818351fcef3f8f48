// The Kandor window template: turns the acquisition, timebase and trigger settings into one
// acquisition window -- real time or equivalent time, each kind's decimation type and sample
// rate, the record length, where the record starts and ends relative to the trigger, how every
// memory-controller chip is programmed (decimation interval, post-trigger counter, pre-trigger
// timer, segments, dither seeds, reducer entries) and which time origin, interval and length
// every source gets. The work that differs between real time and equivalent time is the cycles'
// (kandor_acq_cycle.h).
//
// Nothing is refused: counts are limited (record lengths to 16 .. 268435456 points, depths to the
// cycle's memory limit, the post-trigger counter to 40 bits) and times clamped into what the
// chip's memory holds. Equivalent time is not available with paired channels: Configure then
// leaves the window as it was.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/window_template.h"

class cHSChip;
class cHSChipSet;
class cSignalMgr;

namespace Kandor {

class cKandorAcqCycle;
class cKandorAcqSmplRate;

constexpr int32_t kKandorKinds = 2;
constexpr int32_t kMinRecordPoints = 16;
constexpr int32_t kMaxRecordPoints = 268435456;
constexpr uint64_t kCounterAllOnes = (uint64_t{1} << 40) - 1;
// The path delays of the analog and digital sources before their skew (seconds).
constexpr double kAnalogPathDelay = 3.4e-8;
constexpr double kDigitalPathDelay = 3.4e-8 - 8.22e-8;
constexpr double kAdcBasePeriod = 5e-10;
// The real-time hardware-averaging filter's delay: three output intervals less 1/32.
constexpr double kHwAveragingLead = 2.96875;

inline int32_t KandorSourceKind(int32_t source) { return source >= 4 && source <= 39 ? 1 : 0; }

// What the template reads of the board and the settings. The defaults answer from the live
// board: the chips the application installed, the family's hardware variables, the model's
// pairing and the neighbours' math and jitter settings.
class cKandorWindowBoard {
 public:
  virtual ~cKandorWindowBoard() = default;
  virtual cHSChipSet* Chips();
  virtual bool Paired();
  // The memory of a kind (samples): the muxing configuration's for analog, half a chip's for
  // digital.
  virtual int64_t MemorySize(int32_t kind);
  // The deepest record of a kind with averaging on or off, and of equivalent time.
  virtual int32_t MaxDepth(int32_t kind, int32_t averaging);
  virtual int32_t EtMaxDepth();
  // The analog source's muxing setting (2: it passes its offset and buffer to its partner).
  virtual int32_t MuxSetting(int32_t /*source*/) { return 0; }
  virtual float Skew(int32_t /*source*/) { return 0.0f; }
  virtual bool AnyMathOn();
  virtual bool JitterModeOn();
  virtual bool SmoothingOff() { return false; }
  // The reference signal's span and position of a window (seconds).
  virtual double ReferenceSpan(int32_t window);
  virtual double ReferencePosition(int32_t window);
  // The source's data lie on the partner input of its chip.
  virtual bool DataOnPartner(int32_t source);
};

struct sKandorKindState {
  int32_t divisor = 1;
  int32_t segments = 1;
  int32_t rateIndex = 0;
  double interval = 0;
  int32_t granularity = 1;
  cKandorAcqSmplRate* rate = nullptr;
  int32_t length = 0;
  double outInterval = 0;
  double stepWhole = 1.0, stepFraction = 0;
  int32_t longest = 0;
  int32_t decimationType = 1;
  int32_t pingPong = 0;
};

struct sKandorSourceState {
  double timeOffset = 0, coarseTime = 0, fineTime = 0, delay = 0;
  int32_t coarseCount = 0, fineCount = 0;
  double adcBase = kAdcBasePeriod;
  double recordStart = 0;  // the result table's start time
  int32_t marginPoints = 0;
};

// The fourteen inputs of a computation.
struct sKandorInputs {
  int32_t window = 0;
  int32_t samplingMode = 1;
  int32_t deepStop = 0;
  int32_t roll = 0;
  int32_t sweep = 0;
  int32_t depthMode = 1;
  int32_t automatic = 1;
  int32_t m = 1;
  int32_t reference = 1;
  int32_t averaging = 0;
  int32_t decimationMode = 0;
  int32_t depth = 0;     // the user's memory depth in, the record length out
  float rate = 0;        // the user's rate in, the chosen rate out
  int32_t maxDepth = 0x7FFFFFFF;
};

class cKandorWindowTemplate : public cWindowTemplate {
 public:
  // board: null for the live board's view.
  explicit cKandorWindowTemplate(cSourceTimingTable* timing = nullptr,
                                 cKandorWindowBoard* board = nullptr);
  ~cKandorWindowTemplate() override;

  // The fourteen inputs from the horizontal apply's request.
  bool Configure(int32_t& window, const sWindowRequest& request, int32_t* depth, float* rate,
                 int32_t* maxDepth, int32_t reserved) override;
  // The computation with the inputs stored; 0 always.
  int32_t Compute(sKandorInputs& in);

  // ---- the state the cycles share
  sKandorInputs in;
  sWindowRecord* wr = nullptr;
  sKandorKindState kind[kKandorKinds];
  sKandorSourceState src[kWindowSources];
  double minTimeOffset = 0;
  double start = 0, end = 0, span = 0, startPlusOffset = 0;
  double screenSpan = 0, screenStart = 0, displayInterval = 0;
  int32_t pointsOnScreen = 1000;
  double marginTime = 0;
  double recordStart = 0, recordEnd = 0, triggerToEnd = 0;
  double rangeStart = 0, rangeEnd = 0;
  int32_t hwAveraging = 0;
  cKandorAcqCycle* cycle = nullptr;

  cKandorAcqCycle* RealTime() const { return rt_.get(); }
  cKandorAcqCycle* EquivalentTime() const { return et_.get(); }
  cKandorWindowBoard& Board() const { return *board_; }
  void SetAcqSources(uint32_t mask) { sources_ = mask; }
  uint32_t AcqSources() const { return sources_; }
  bool HasSource(int32_t s) const { return s >= 0 && s < kWindowSources && (sources_ >> s & 1); }
  bool HasDigital() const { return HasSource(4) || HasSource(5); }
  // The chip of a source's data (null without one) and of a slot.
  cHSChip* ChipOfSource(int32_t source) const;
  cHSChip* ChipAt(int32_t slot) const;
  // Samples per memory word of a decimation type.
  static int32_t TypeGranularity(int32_t type);
  // Whether a chip holds two interleaved halves (its memory's ADC base period is 1 ns).
  static bool SlowChip(const cHSChip* chip);

  // Steps (the tests call some on their own).
  void SetSourceTimeOffsets();
  void ComputeScreenStep();
  int32_t MemoryDepth();
  void ChooseSampleRate(int32_t k);
  double RateInterval(int32_t k, int32_t a);
  void ComputeRecordLength(int32_t k);
  void SplitDelays();
  void ProgramDecimationTypes();
  void ProgramDecimationIntervals();
  void ProgramTriggerTimers();
  void ProgramChannelSets();
  void ProgramDitherSeeds();
  void ProgramPreTriggerTimer();
  void StoreMarginPoints();
  void StoreReadoutLengths();
  void ClampSourceWindow(int32_t s);
  int32_t PointCount(int32_t s);
  void StoreSourceTimeOffset(int32_t s);
  void ProgramSegmentSizes();
  // The 40-bit post-trigger count of a delay (seconds) at `unit` seconds per count.
  static uint64_t CounterOf(double delay, double unit);
  // Memory points of a kind: memory / granularity / divisor - 515.
  int64_t UsablePoints(int32_t k, int32_t a) const;

 private:
  std::unique_ptr<cKandorWindowBoard> ownBoard_;
  cKandorWindowBoard* board_;
  std::unique_ptr<cKandorAcqCycle> rt_, et_;
  std::unique_ptr<cKandorAcqSmplRate> rates_[kKandorKinds];
  uint32_t sources_ = 0x0F;
};

// The family's template (null while the board has none).
extern cKandorWindowTemplate* gKandorWindowTemplate;

}  // namespace Kandor
