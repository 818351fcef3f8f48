// The spectral peaks of an FFT magnitude function: "FFT freq" and "FFT mag" (the frequency and
// the magnitude of peak 1) and their deltas between peak 1 and peak 2. The peak finder walks the
// FFT record's shown samples display column by display column with a hysteresis and counts peaks
// from the left: a column counts one peak at most (its highest that rose above the running
// reference), and only a peak that reaches the level counts. A flat top reports its leftmost
// sample. The peak numbers and the level come from the instance's parameters (first type word,
// mode word and first type value, as the FFT peak types' prepare hook puts them).
//
// Statuses: 0; 29 every failure of the peak finder (a hysteresis larger than the format's code
// range, a level outside the displayable range or not finite, fewer than three shown samples, the
// samples exhausted before the peak, no peak at all, a peak number below 1, no usable record).
#pragma once
#include <cstdint>
#include <memory>

struct sMeasInstance;

constexpr int32_t kFftPeakFailed = 29;
// The hysteresis: 3 vertical units when the function's FFT hysteresis word is set, else 10
// codes.
constexpr double kFftHysteresisUnits = 3.0;
constexpr double kFftHysteresisCodes = 10.0;

// What the peak finder needs of the math functions: whether the FFT hysteresis word of the
// function behind a signal is set.
class cFftPeakNeighbours {
 public:
  virtual ~cFftPeakNeighbours() = default;
  // The default is right: no setting of the math functions writes the hysteresis word, so it
  // stays clear (10 codes) on every function.
  virtual bool FftHysteresisSet(int32_t /*source*/) { return false; }
};
cFftPeakNeighbours& FftPeakNeighbours();                                  // never null
void InstallFftPeakNeighbours(std::unique_ptr<cFftPeakNeighbours> impl);  // null: defaults

// The record the finder walks: its 16-bit codes, the shown samples and the columns per sample of
// its window, its vertical scale and the format's smallest and largest code.
struct sFftPeakRecord {
  const int16_t* codes = nullptr;
  int32_t count = 0;
  int32_t firstShown = 0;
  int32_t lastShown = 0;
  double pixelsPerSample = 0.0;
  double increment = 0.0;
  double offset = 0.0;
  int32_t smallestCode = 0;
  int32_t largestCode = 0;
  bool hysteresisSet = false;
};
struct sFftPeak {
  int32_t status = kFftPeakFailed;
  int32_t index = 0;
  int32_t code = 0;
};
// Peak n (from 1) of the record whose maximum reaches `level` (vertical units).
sFftPeak FindFftPeakIn(const sFftPeakRecord& record, int32_t n, double level);
// The same on a signal's current record and window.
sFftPeak FindFftPeak(int32_t source, int32_t n, double level);

int32_t ComputeFftFrequency(sMeasInstance* i, int32_t* status, double* value,
                            uint32_t newData);  // 64
int32_t ComputeFftMagnitude(sMeasInstance* i, int32_t* status, double* value,
                            uint32_t newData);  // 65
int32_t ComputeFftDeltaFrequency(sMeasInstance* i, int32_t* status, double* value,
                                 uint32_t newData);  // 66
int32_t ComputeFftDeltaMagnitude(sMeasInstance* i, int32_t* status, double* value,
                                 uint32_t newData);  // 67
