// The jitter and eye library the serial data measurements call by name: resampling a record,
// threshold crossings with a width filter, a bit clock recovered from the crossings as a
// least-squares bit grid, the time interval error of every crossing against that grid with its
// mean as the offset, and the compliance statistics of one eye. Stands on the standard library
// alone.
//
// Every entry returns a status: 0 or above on success, negative on failure (kQuaverTooFewPoints
// when the input holds too few samples or crossings, kQuaverBadArgument for a value that is not
// usable). Results that outlive a call are handed out through handles, each released by
// QUAVER_HANDLE_FREE; QuaverOpenHandles counts the handles not yet released. The library keeps no
// other state: calls on different handles may run on different threads.
#pragma once
#include <cstdint>
#include <deque>

using tQuaverHandle = int64_t;
constexpr tQuaverHandle kQuaverNoHandle = 0;

constexpr int32_t kQuaverTooFewPoints = static_cast<int32_t>(0x80000004u);
constexpr int32_t kQuaverBadArgument = static_cast<int32_t>(0x80000001u);
constexpr int32_t kQuaverNoHandleError = static_cast<int32_t>(0x80000002u);

// Interpolation methods: kQuaverNoInterpolation hands the record back unchanged; any other
// method from 1 to kQuaverMostInterpolation resamples linearly with that many points a sample.
constexpr int32_t kQuaverNoInterpolation = 3;
constexpr int32_t kQuaverMostInterpolation = 16;

// A sampled record: `count` samples `interval` seconds apart. `values` is read, never kept.
struct sQuaverRecord {
  int32_t count = 0;
  int32_t word = 0;
  double interval = 0.0;
  const double* values = nullptr;
};

// The width filter of the crossing search, in samples (0: no limit) and volts (0 and 0: none).
struct sQuaverWidthFilter {
  double minWidth = 0.0;
  double maxWidth = 0.0;
  double minLimit = 0.0;
  double maxLimit = 0.0;
};

// The time interval errors of crossings first..last against a bit grid: one value a crossing, in
// samples, each against the grid through crossing `first`.
struct sQuaverJitter {
  int32_t first = 0;
  int32_t count = 0;
  const double* values = nullptr;
  double unitInterval = 0.0;  // samples
};

// Resamples in.values[start..end] with `method`; the result (and its sample interval) lives in
// *out until *handle is freed.
int32_t QUAVER_INTERPOLATE_POINTS(int32_t method, const sQuaverRecord& in, int32_t points,
                                  int32_t start, int32_t end, int32_t trim, sQuaverRecord* out,
                                  tQuaverHandle* handle);

// The crossings of `crossingValue` in record.values[start..end] (positions in samples, fractional,
// increasing): a crossing counts once `pointsAbove` samples in a row lie more than
// `sampleThreshold` beyond the value on its far side; one that follows the previous crossing by
// less than filter.minWidth samples is a glitch and removes both. The positions live in
// *positions until *handle is freed.
int32_t QUAVER_FIND_CROSSOVERS_FILT(int32_t method, const sQuaverRecord& record,
                                    double sampleThreshold, double crossingValue,
                                    int32_t pointsAbove, const sQuaverWidthFilter& filter,
                                    int32_t start, int32_t end, int32_t* count,
                                    const double** positions, tQuaverHandle* handle);

// The unit interval (seconds) of the bit grid fitted through positions[first..last], each
// crossing numbered by the bits since the previous one at the nominal bit period (seconds).
int32_t QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(int32_t method, int32_t count,
                                             const double* positions, int32_t reserved,
                                             double interval, double bitPeriod, int32_t first,
                                             int32_t last, double* unitInterval);

// The time interval error of positions[first..last] against a grid of `unitInterval` seconds
// through positions[first].
int32_t QUAVER_JITTER_VALUES(int32_t count, const double* positions, int32_t reserved,
                             int32_t first, int32_t last, double unitInterval, double interval,
                             const sQuaverJitter** result, tQuaverHandle* handle);

// The offset (samples) that moves the grid through positions[first] onto the crossings: the
// mean of the errors first..last (method 0; every other method the median).
int32_t QUAVER_NORMALIZED_JITTER_OFFSET(int32_t method, const sQuaverJitter* jitter, int32_t first,
                                        int32_t last, double* offset);

// ---- One eye diagram

// The points of an eye diagram: x in unit intervals (the crossings of the bit grid at whole
// numbers), y in the record's unit.
struct sQuaverEyePoints {
  int32_t count = 0;
  const double* x = nullptr;
  const double* y = nullptr;
};

// Eye modes of QUAVER_SINGLE_DIAGRAM: every bit, the bits that fail the eye's tests, those that
// pass (this library judges no bit: every mode gives every bit).
constexpr int32_t kQuaverEyeAllBits = 1;
constexpr int32_t kQuaverEyeFailingBits = 2;
constexpr int32_t kQuaverEyePassingBits = 3;

// The samples record.values[first..last] folded onto the bit grid of `unitInterval` seconds
// whose crossings lie at the first of positions[] at or after sample `first`, moved by -`shift`
// samples (the caller passes the negated offset of QUAVER_NORMALIZED_JITTER_OFFSET). A sample
// appears once for every whole shift that puts its x within -lower (included) .. upper + 1 unit
// intervals.
// The points live in *points until *handle is freed.
int32_t QUAVER_SINGLE_DIAGRAM(int32_t eyeMode, const sQuaverRecord& record, int32_t count,
                              const double* positions, double unitInterval, int32_t unitWord,
                              int32_t first, int32_t last, double shift, double lower,
                              double upper, const sQuaverEyePoints** points,
                              tQuaverHandle* handle);

// ---- The compliance eye

// The record analysed: `count` samples, `values` volts, `interval` seconds; `tag` is the caller's.
struct sQuaverWaveform {
  int32_t count = 0;
  const double* values = nullptr;
  double interval = 0.0;
  int32_t tag = 0;
};

constexpr int32_t kQuaverEyeGroupValues = 14;
struct sQuaverEyeGroup {
  int16_t kind = 6;
  double values[kQuaverEyeGroupValues] = {0.6,  -0.6,   0.3,    0.5, 0.5,     0.7,     0.5,
                                          0.5,  0.0,    0.0875, 0.0875, 0.0, -0.0875, -0.0875};
};
constexpr int32_t kQuaverReportWords = 7;

// The analysis settings, in the order the caller hands them.
struct sQuaverAnalysis {
  double bitPeriod = 0.0;  // seconds
  int32_t jitterNormalizeMethod = 0;
  double eyeWidthShare = 0.25;
  double eyeHeightShare = 0.25;
  int32_t interpMethod = kQuaverNoInterpolation;
  int32_t interpPoints = 0;
  int32_t clockRecoveryMethod = 2;
  int32_t clockRecoveryUi = 3500;
  int32_t jitterAnalysisUi = 250;
  int32_t ambiguousIntervalMethod = 0;
  double jitterLimit = 0.0;
  double minClockValue = 0.0;
  double maxClockValue = 0.0;
  double clockIncrement = 0.0;
  int16_t jitterSumQueueLength = 0;
  int16_t unitIntervalQueueLength = 0;
  double minWidth = 0.0;  // samples
  double maxWidth = 0.0;  // samples
  double minLimit = 0.0;
  double maxLimit = 0.0;
  int32_t preFilterMethod = 0;
  int32_t eyeFailCriteria = 0;
  int32_t complianceUi = 3750;
  int32_t clockRecoveryAdvanceUi = 100;
  uint8_t enabled = 1;
  sQuaverEyeGroup groups[2];
  int16_t reports[kQuaverReportWords] = {1, 1, 1, 1, 1, 1, 1};
};

// The components of the compliance eye: the bits that change level (transition bits), those
// that repeat the level before them (de-emphasised bits); the others stay empty.
constexpr int32_t kQuaverEyeComponents = 5;
constexpr int32_t kQuaverTransitionBits = 0, kQuaverRepeatedBits = 1;

// What the caller reads: the TIE statistics in samples and the crossings they came from
// (the two counts: rising and falling); and the eye of the compliance span, living until the
// handle is freed: per component the traces of its bits, each from half a unit interval before
// the bit to half a unit interval after it (x in unit intervals, the bit from 0 to 1; one trace
// follows the other, so x falls back where a new bit starts), one flag a record sample (1: the
// sample belongs to a bit the eye fails; this library judges none) and the recovered unit
// interval (seconds).
struct sQuaverComplianceResult {
  double minimum = 0.0;
  double maximum = 0.0;
  double mean = 0.0;
  int32_t counts[2] = {0, 0};
  sQuaverEyePoints components[kQuaverEyeComponents];
  const uint8_t* flags = nullptr;
  double unitInterval = 0.0;
};

struct sQuaverComplianceOptions {
  int16_t captureVoltageMarginInfo = 0;
  int16_t captureUpperLowerInfoSeparate = 0;
  int16_t keepRunningMinMax = 0;
  double fractionUnitIntervalIncrementForUiBins = 0.1;
};

// The TIE statistics of the crossings of 0 V over the compliance span (complianceUi bits from
// the record's start) against the clock recovered from the first clockRecoveryUi bits. The two
// areas are the caller's, unused here. *handle gets a handle to free in every case.
int32_t QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(int32_t reserved, sQuaverWaveform waveform,
                                             sQuaverAnalysis analysis,
                                             sQuaverComplianceResult* result,
                                             const sQuaverComplianceOptions* options, void* area1,
                                             void* area2, tQuaverHandle* handle);

// Releases a handle (kQuaverNoHandle is ignored); kQuaverNoHandleError for one not open.
int32_t QUAVER_HANDLE_FREE(tQuaverHandle handle);
int32_t QuaverOpenHandles();

// The handles of a caller's run of calls, each freed when the holder goes.
class cQuaverHandles {
 public:
  cQuaverHandles() = default;
  ~cQuaverHandles();
  cQuaverHandles(const cQuaverHandles&) = delete;
  cQuaverHandles& operator=(const cQuaverHandles&) = delete;
  // A place for the next call's handle (it stays where it is while the holder lives).
  tQuaverHandle* Next();

 private:
  std::deque<tQuaverHandle> held_;
};
